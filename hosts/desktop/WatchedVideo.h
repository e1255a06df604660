#pragma once
// The video service as the desktop session hands it to the app, telling the session when a
// medium fails: a stream that stalls or whose server went away (after it had played), or a
// source that never opened. The player tries a lost stream again every few seconds, so each
// failure is told once: a location is told again only after it has played since. Owned by
// the desktop session; main thread only, as every VideoService.
#include "engine/media/VideoBackend.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace runner {

enum class VideoFailure {
    Lost,      // it had played, then failed (stalled, or its server stopped answering)
    NotOpened, // it never got as far as its first picture
};

class WatchedVideo final : public eng::VideoService {
public:
    using Failed = std::function<void(const std::string& location, VideoFailure how)>;
    WatchedVideo(eng::VideoService& real, Failed failed) : m_real(real), m_failed(std::move(failed)) {}

    std::unique_ptr<eng::VideoMedia> open(const std::string& location) override;

private:
    class Media;
    void changed(const std::string& location, eng::MediaStatus now, bool played);

    eng::VideoService& m_real;
    Failed m_failed;
    std::set<std::string> m_told; // failed and not played since
};

} // namespace runner
