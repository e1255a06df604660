#pragma once
// HTTP for runs in virtual time: every request really goes to the content server (over the
// loopback network, or in process where there are no sockets: ContentTransport), but its
// result reaches the app at a frame the script decides,
// so a run is the same every time. The frame driver lets the real requests finish between
// frames (settle, bounded in real time); update() in step 3 then releases each result in the
// first frame at least its delay after the frame of the request (delay 0: the next frame),
// in the order of those times, then of the requests, and records "http GET URL STATUS".
// Owned by the scenario runner; main thread only.
#include "engine/core/Effects.h"
#include "engine/net/HttpClient.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace runner {

class ContentTransport;

class SimulatedHttp final : public eng::HttpClient {
public:
    using DelayFn = std::function<double(std::string_view path)>;
    // Told of every request as it is made and as its result reaches the app (or is dropped),
    // for a recording that must say when a late answer came.
    struct Watch {
        std::function<void(std::uint64_t id)> requested;
        // `path` is the part after the routed base ("" when not routed); `waited` the frame
        // time from the request to its release; the frames are those of the request and of now.
        std::function<void(std::uint64_t id, std::string_view path, double waited, std::uint64_t requestFrame, std::uint64_t now)> released;
        // The same for a request whose result never reached the app; `waited` is the time
        // it had waited when it was dropped.
        std::function<void(std::uint64_t id, std::string_view path, double waited, std::uint64_t requestFrame, std::uint64_t now)> dropped;
        // Every answer as it reaches the app, for a recording that says the failures it sees.
        std::function<void(const std::string& url, const eng::HttpResponse& r)> answered;
    };

    SimulatedHttp(ContentTransport& real, const eng::Effects& effects) : m_real(real), m_effects(effects) {}

    // URLs that start with `appBase` are sent to `realBase` instead (the app sees a fixed
    // name for the content server whatever port it got); their path picks the delay.
    void setRoute(std::string appBase, std::string realBase);
    void setDelays(DelayFn delays) { m_delays = std::move(delays); }
    void setWatch(Watch watch) { m_watch = std::move(watch); }
    // The virtual time and number of the frame that runs next (or ran last).
    void setNow(double time, std::uint64_t frame);

    void get(std::string url, eng::HttpCompletion done) override;
    void update() override;

    // Between frames: waits for the real requests (at most `bound`) and takes their results.
    // False when some did not finish in time; they are not waited for again and are released
    // once their answers come.
    bool settle(std::chrono::milliseconds bound);
    // The app closed: results still on their way are dropped.
    void dropAll();
    std::size_t pendingCount() const { return m_pending.size(); }

private:
    struct Pending {
        std::string url;
        double due = 0;
        std::uint64_t frame = 0;
        eng::HttpCompletion done;
        std::optional<eng::HttpResponse> response;
        bool late = false; // its answer did not come within one settle bound
        std::string path;
        double requestedAt = 0;
    };

    ContentTransport& m_real;
    const eng::Effects& m_effects;
    std::string m_appBase;
    std::string m_realBase;
    DelayFn m_delays;
    Watch m_watch;
    double m_now = 0;
    std::uint64_t m_frame = 0;
    std::uint64_t m_nextId = 1;
    std::map<std::uint64_t, Pending> m_pending;
};

} // namespace runner
