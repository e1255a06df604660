#pragma once
// A video player component: a source (a file relative to the asset root, or an http(s)
// address) that is prepared, played, paused, stopped and sought, with its picture shown on a
// raw image. The player keeps the play state and clock (time advances with frame time while
// it plays); the scene's VideoService supplies the media. In frame step 3 it takes in the
// backend's results and takes over the due picture (its pixels, without a copy) into a
// texture it owns, which its target raw image shows. A player whose object is hidden stops.
// A medium that fails while it plays (a stream whose server stopped) is prepared again every
// kRetrySeconds while the player is still asked to play, and goes on from where it was once
// the source answers again. Main thread only.
#include "engine/media/VideoBackend.h"
#include "engine/scene/Component.h"
#include "engine/ui/Ui.h"

#include <memory>
#include <string>
#include <vector>

namespace eng {

class VideoPlayer final : public Component {
    MV_OBJECT(VideoPlayer)
public:
    VideoPlayer();
    ~VideoPlayer() override;

    std::string source;             // a file relative to the asset root, or an address
    bool loop = false;
    RawImage* targetImage = nullptr; // shows the picture; may change at any time

    // Prepares in the background; a prepared or preparing player is left as it is. Without
    // a source, or without a video service, nothing happens.
    void prepare();
    bool isPrepared() const { return m_prepared; }
    // Plays from the current time, or from the start when it stopped at its end; an unprepared
    // player is prepared first and plays once it is prepared. A hidden (inactive) player is only prepared: hiding stops a player, and
    // one asked to play while hidden would sound where no one sees it.
    void play();
    // Stops the clock; the time stays.
    void pause();
    // Ends playback: time 0, unprepared (the media is released).
    void stop();
    // Prepared, asked to play and not at the end.
    bool isPlaying() const { return m_prepared && m_wantPlay; }

    double time() const { return m_time; }
    // Seeks at once, within 0 to the length once that is known.
    void setTime(double seconds);
    double length() const { return m_length; }

    // The play position of the picture in the player's texture (-1 before the first one).
    double pictureTime() const { return m_pictureTime; }

    void setDirectAudioMute(int track, bool muted);
    bool getDirectAudioMute(int track) const;

    // The source as the backend sees it: addresses as they are, a scene's file where the
    // asset source locates it (empty when it refuses the name).
    std::string location() const;

protected:
    void activeChanged(bool active) override;

private:
    void platformUpdate();
    void advance(double dt);
    void present(VideoFrame& frame);

    std::unique_ptr<VideoMedia> m_media;
    std::string m_mediaLocation;
    bool m_prepared = false;
    bool m_wantPlay = false;
    double m_time = 0;
    double m_length = 0;
    double m_pictureTime = -1;
    std::vector<bool> m_muted;
    Texture* m_texture = nullptr; // a scene asset, so it lives as long as what shows it
    // The step-3 update holds this, so a player that goes away is skipped rather than called.
    std::shared_ptr<VideoPlayer*> m_self;
    bool m_ticking = false;
    // Lost while playing: prepared again at m_retryAt (scene time) while play is wanted.
    bool m_lost = false;
    double m_retryAt = 0;

public:
    static constexpr double kRetrySeconds = 2;
};

} // namespace eng
