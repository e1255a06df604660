#pragma once
// The desktop's services as the app sees them where they differ from the real ones: the host
// system (its effects, the network as last looked at), HTTP with each request an effect, and
// a recorded session's video (simulated timing, real pictures). Owned by the desktop session;
// main thread only.
#include "engine/core/Effects.h"
#include "engine/media/VideoBackend.h"
#include "engine/net/HttpClient.h"
#include "engine/scene/Scene.h"
#include "platform/desktop/DesktopSystem.h"

#include <functional>
#include <memory>
#include <string>

namespace runner {

// The host system as the app sees it on the desktop: pages open in the browser and quitting
// ends the loop, both also effects; the network's reachability as last looked at, so that it
// changes only between frames (and a recording can say when).
class HostSystem final : public eng::SystemServices {
public:
    HostSystem(eng::desktop::DesktopSystem& real, const eng::Effects& effects) : m_real(real), m_effects(effects) {}
    // A page is said opened only when its opener started; one that fails later is said on
    // standard error and on screen (DesktopSystem::onOpenFailure), as the trace cannot take
    // it back.
    void openUrl(const std::string& url) override
    {
        if (m_real.openPage(url))
            m_effects.emit("open " + url);
    }
    void quit() override
    {
        m_effects.emit("quit");
        m_real.quit();
    }
    bool networkReachable() const override { return m_reachable; }

    bool probe() const { return m_real.networkReachable(); }
    void setReachable(bool r) { m_reachable = r; }
    bool quitRequested() const { return m_real.quitRequested(); }
    void reap() { m_real.reapOpeners(); }

private:
    eng::desktop::DesktopSystem& m_real;
    const eng::Effects& m_effects;
    bool m_reachable = true;
};

// HTTP straight over the network, results as they come; each finished request an effect,
// and each answer shown to `answered` (the app shows a failed document as a closed show, so
// without it an untrusted certificate or a refused connection would go unsaid).
class TracedHttp final : public eng::HttpClient {
public:
    using Answered = std::function<void(const std::string& url, const eng::HttpResponse& r)>;
    TracedHttp(eng::HttpClient& real, const eng::Effects& effects, Answered answered = {})
        : m_real(real), m_effects(effects), m_answered(std::move(answered))
    {
    }
    void get(std::string url, eng::HttpCompletion done) override
    {
        m_real.get(url, [this, url, done = std::move(done)](const eng::HttpResponse& r) {
            m_effects.emit("http GET " + url + " " + (r.transportError() ? std::string("error") : std::to_string(r.status)));
            if (m_answered)
                m_answered(url, r);
            done(r);
        });
    }
    void update() override { m_real.update(); }

private:
    eng::HttpClient& m_real;
    const eng::Effects& m_effects;
    Answered m_answered;
};

// The video of a recorded session: the timing of a simulated player (which is all a replay
// has, so both see the same), the pictures and sound of a real one.
class TimedVideo final : public eng::VideoService {
public:
    using Locate = std::function<std::string(const std::string&)>;
    TimedVideo(eng::VideoService& timing, eng::VideoService& pictures, Locate locate)
        : m_timing(timing), m_pictures(pictures), m_locate(std::move(locate))
    {
    }

    std::unique_ptr<eng::VideoMedia> open(const std::string& location) override
    {
        return std::make_unique<Media>(m_timing.open(location), m_pictures.open(m_locate(location)));
    }

private:
    class Media final : public eng::VideoMedia {
    public:
        Media(std::unique_ptr<eng::VideoMedia> timing, std::unique_ptr<eng::VideoMedia> pictures)
            : m_timing(std::move(timing)), m_pictures(std::move(pictures))
        {
        }
        void prepare(double now) override
        {
            m_timing->prepare(now);
            m_pictures->prepare(now);
        }
        void update(double now) override
        {
            m_timing->update(now);
            m_pictures->update(now);
        }
        eng::MediaStatus status() const override { return m_timing->status(); }
        double length() const override { return m_timing->length(); }
        void seek(double seconds) override
        {
            m_timing->seek(seconds);
            m_pictures->seek(seconds);
        }
        eng::VideoFrame* frameAt(double t) override { return m_pictures->frameAt(t); }
        void setTrackMuted(int track, bool muted) override
        {
            m_timing->setTrackMuted(track, muted);
            m_pictures->setTrackMuted(track, muted);
        }

    private:
        std::unique_ptr<eng::VideoMedia> m_timing, m_pictures;
    };

    eng::VideoService& m_timing;
    eng::VideoService& m_pictures;
    Locate m_locate;
};

} // namespace runner
