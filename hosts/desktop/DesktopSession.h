#pragma once
// One session of the desktop app: its host's services put together (real ones, or for a
// recording a scenario's where real ones would not repeat), the app's session on them, the
// simulated room or a real camera as the AR camera, and the loop that drives the session a
// frame at a time from a driver (the window, paced in real time, or an input script). The
// start is in DesktopStart.cpp; the AR world and the loading that waits for no frame in
// DesktopWorld.cpp. Main thread only.
#include "hosts/desktop/DesktopRun.h"
#include "engine/core/BackgroundWork.h"
#include "engine/core/Text.h"
#include "engine/net/HttpClient.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "platform/curl/CurlHttpClient.h"
#include "platform/desktop/DesktopFiles.h"
#include "platform/desktop/DesktopSystem.h"
#include "platform/desktop/FileStore.h"
#include "platform/desktop/FolderLock.h"
#include "platform/desktop/FolderAssets.h"
#include "platform/desktop/FolderGallery.h"
#include "platform/desktop/SystemClock.h"
#include "platform/png/PngCodec.h"
#include "glue/room/RoomPicture.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlInput.h"
#include "platform/sdl/SdlRenderer.h"
#include "platform/sim/RecordingGallery.h"
#include "platform/sim/SimArWorld.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/SimInput.h"
#include "platform/sim/SimRoom.h"
#include "platform/sim/SimVideo.h"
#include "session/AppSession.h"
#include "session/Session.h"
#include "harness/ContentServer.h"
#include "hosts/desktop/DesktopDriver.h"
#include "hosts/desktop/DesktopScript.h"
#include "hosts/desktop/ModuleVideo.h"
#include "hosts/desktop/WatchedVideo.h"
#include "session/DataRoot.h"
#include "harness/RecordingStore.h"
#include "harness/ScriptedNetwork.h"
#include "harness/SessionRecorder.h"
#include "session/VisionKit.h"
#include "hosts/desktop/DesktopServices.h"

#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace runner {

// The libraries the window loads on workers, from this frame on. Loaded from the first frame
// on, they held frame 4 up by 30-40 ms (once 190 ms): most likely the renderer's helper
// threads, started in the first frames, waited for the dynamic loader's lock. From the
// tenth frame (about 0.17 s) on, no frame waits for them.
inline constexpr std::uint64_t kLoadAfterFrames = 10;
// A real frame that came later than this counts as this long.
inline constexpr double kLongestFrame = 0.1;
// Frames recorded alike in a row before a screen counts as still (whatever animates changes them).
inline constexpr int kStillFrames = 30;
// How often the network's reachability is looked at, in frames.
inline constexpr std::uint64_t kNetworkProbeFrames = 30;
// A recording waits this long between frames for HTTP answers (see watchRequests).
inline constexpr std::chrono::milliseconds kRecordingSettleBound{50};
// How long a notice stays over the picture.
inline constexpr double kNoticeSeconds = 4;

class DesktopSession final : private FrameHook {
public:
    DesktopSession(const DesktopRunOptions& o, std::ostream& out, std::ostream& err);
    ~DesktopSession();

    // The window, before anything else, so that a missing display is found at once.
    bool openWindow(std::string& error);

    eng::sdl::SdlRenderer& window() { return *m_renderer; }

    // The simulated room is what the camera sees until a real camera's pictures take its
    // place. A capture while the camera moves cannot use the room's picture made ahead;
    // shared out, the phone-sized room costs the capture about a quarter of its time alone.
    void handRoom();
    int run(DesktopDriver& driver);

private:
    // 0 when the app has started; 1 when a service cannot start, 2 for a malformed scene or
    // an unreadable store.
    int start(DesktopDriver& driver);
    int openDevice(eng::Services& s);
    int startRecording(eng::Services& s);
    int startLive(eng::Services& s, DesktopDriver& driver);
    int loadApp(const eng::Services& s);
    std::string scenePath() const { return m_o.scenePath.empty() ? defaultScenePath() : m_o.scenePath; }

    // The window must not freeze while a request stalls, so the frames wait for answers only
    // briefly; an answer that came frames later than a replay would release it becomes a
    // `content PATH delay` around the frame of its request, which the recorder holds back
    // until then.
    void watchRequests();

    bool realCamera() const { return !m_o.settings.camera.empty() || !m_o.settings.cameraFile.empty(); }

    // The tracker looking at the room, from the vision module's `kit`. Without the module the
    // room's own reports stand in, as with --ar oracle. False when the scene gives the
    // tracker nothing to look for (said on the error stream).
    bool roomTracker(VisionKit* kit);

    // The window's tracker, made away from the main thread (reading its pictures and learning
    // them takes a few frames' time): first the module, then the tracker. A failure is said
    // and the room's own reports stand in, as with --ar oracle.
    void visionLoading();
    void loadLibraries();

    // A scripted or recorded session waits for every picture's result, so that it runs the
    // same every time; the window never waits for the tracker.
    PictureWait pictureWait() const { return !m_o.inputScript.empty() || m_recording ? PictureWait::EveryPicture : PictureWait::Never; }

    // The decoder, from its module, which is loaded once the first frame is on the screen.
    std::unique_ptr<ModuleVideo> decoder();

    // The webcam or the clip, opened (and its first picture had) before anything else starts.
    bool openCamera(std::string& error);
    // STEM.camera.mkv beside the recording STEM.EXT.
    static std::filesystem::path clipBeside(const std::string& recording)
    {
        const std::filesystem::path script(recording);
        return script.parent_path() / (script.stem().string() + ".camera.mkv");
    }

    // A camera that stopped giving pictures is said once, on the error stream and over the
    // picture; the app goes on with the last one.
    void cameraNotice();

    // The frame's time as a replay will see it: whole steps of 1 ms that keep the sum of
    // the frame times at the real time passed. `waited`: the part of realDt the driver chose
    // to wait (DesktopDriver::waited).
    double frameTime(double realDt, double waited);
    // How long from now nothing would change without input: the window's frame unchanged for
    // a while and nothing of the app's or the host's due before then; 0 when a frame is wanted.
    double stillFor();
    void applyControls(const ControlInput& c, double dt);

    // The AR camera's pose as written (and as replayed), when it changed.
    void cameraLine();

    // What the camera sees of the room this frame, and the network as it is now.
    void world(double dt);
    void network();

    // What the tracker found in the pictures of the room, reported (and recorded) as the
    // AR framework's image reports; the next picture is taken while image tracking is on.
    void visionReports();

    // The window's pointer and back key as scenario commands, which the app then gets from
    // them (only the first touch: a scenario has one pointer).
    void recordInput(eng::InputSource& live);

    // A recorded session's frames run on a scenario's services, in the order of a scenario
    // run's frames, so that its replay sees the same.
    void beforeFrame(const FrameTime& t) override;
    void afterFrame(const FrameTime&) override;

    // The help when asked for, and a notice (a picture not saved) for a few seconds.
    void showOverlay();
    // A notice over the picture for a few seconds (its line on standard error is said where
    // the failure is found).
    void notice(const std::string& text);
    // The content server's answers and the decoder's media: a failure a user would care
    // about is said once on standard error and over the picture (the app shows a failed
    // switch document as a closed show, and a lost stream as a still picture).
    void contentAnswer(const std::string& url, const eng::HttpResponse& r);
    void videoFailed(const std::string& location, VideoFailure how);
    eng::VideoService* watched(eng::VideoService& decoder);
    void endOfFrame();
    // A recording or a store write that failed: said once, on standard error and on screen.
    void writesNotice();
    bool screenshot(const std::string& file);

    // Whether a picture asked for was not written: it failed, or the session ended first
    // (each such one is named on the error stream).
    bool screenshotsMissed();
    bool videoAvailable(const std::string& location) const;
    void traceEffect(std::string_view e);
    void flushTrace();
    const DesktopRunOptions& m_o;
    std::ostream& m_out;
    std::ostream& m_err;
    const bool m_recording;
    eng::Effects m_effects;
    eng::Log m_log;
    eng::Log m_platformLog;
    std::unique_ptr<eng::desktop::FolderLock> m_folderLock;
    std::unique_ptr<eng::desktop::FolderLock> m_storeLock; // where a linked store leads, when elsewhere
    std::unique_ptr<eng::desktop::FileStore> m_fileStore;
    std::set<std::string> m_httpFailures; // said already
    std::string m_storeNoticed;           // the store's write failure last shown
    bool m_picturesLost = false; // a gallery picture that could not be written: the exit status is 1
    std::unique_ptr<RecordingStore> m_store;
    eng::desktop::SystemClock m_systemClock;
    sim::SimClock m_simClock;
    std::unique_ptr<eng::desktop::DesktopSystem> m_desktopSystem;
    std::unique_ptr<HostSystem> m_system;
    eng::png::PngEncoder m_png;
    eng::desktop::DesktopFiles m_files;
    std::unique_ptr<eng::desktop::FolderAssets> m_assets; // the scene's files; outlives all that reads them
    eng::BackgroundWork m_background;
    std::unique_ptr<eng::desktop::FolderGallery> m_folderGallery;
    std::unique_ptr<sim::RecordingGallery> m_gallery;
    std::unique_ptr<glue::RoomPicture> m_room;
    std::unique_ptr<eng::sdl::SdlRenderer> m_renderer;
    bool m_window = false;
    // The sound outlives the video service, whose decoders write into it until they end.
    std::unique_ptr<eng::sdl::SdlAudio> m_audio;
    std::unique_ptr<ScriptedNetwork> m_network; // a recording's
    std::unique_ptr<ContentServer> m_server;    // otherwise, unless outside
    std::unique_ptr<eng::curl::CurlHttpClient> m_curl;
    std::unique_ptr<TracedHttp> m_http;
    sim::SimVideoService m_simVideo;
    std::unique_ptr<ModuleVideo> m_video; // the decoder
    std::unique_ptr<WatchedVideo> m_watchedVideo; // the decoder's media, their failures said
    std::unique_ptr<TimedVideo> m_timedVideo;
    sim::SimInput m_recordedInput;
    sim::RoomSensor m_sensor;
    sim::CameraView m_view;
    CameraRig m_rig;
    SessionRecorder m_recorder;
    VisionKit* m_kit = nullptr;
    std::unique_ptr<OpenCamera> m_camera; // a real camera until the tracker takes it
    std::string m_clipName;               // a recording's camera pictures, beside its script
    std::unique_ptr<ImageTracker> m_vision; // image tracking from the room's (or the camera's) pictures
    bool m_visionWanted = false;            // --ar vision, until the tracker is there (or cannot be)
    std::string m_visionError;
    std::future<VisionKit*> m_visionLoad;   // the window's, on a worker
    struct MadeTracker {
        std::unique_ptr<ImageTracker> tracker;
        std::string error;
    };
    std::future<MadeTracker> m_visionMade; // ... then its tracker
    bool m_cameraFailed = false;
    Session m_session; // last: the app goes first

    double m_realTime = 0;
    double m_dt = 1.0 / 60.0;
    std::string m_dtText;
    std::string m_cameraText;
    std::string m_pointerText;
    bool m_pointerHeld = false;
    bool m_backHeld = false;
    bool m_help = false;
    std::string m_notice;
    double m_noticeUntil = 0;
    std::vector<bool> m_screenshotTried = std::vector<bool>(m_o.screenshots.size());
    bool m_screenshotFailed = false;
    std::map<std::uint64_t, SessionRecorder::Mark> m_heldRequests;
    bool m_traced = false;
};

} // namespace runner
