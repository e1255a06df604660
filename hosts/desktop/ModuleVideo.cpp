/*
 * Lets videos be opened while a worker thread is still making the real service. open() goes
 * straight to the settled service once the load has ended; before that it returns a PendingMedia,
 * which keeps the requests and replays them on the first modifying call that finds the load over.
 * The worker fills m_service or m_error and only then publishes m_state, so the other side must
 * see the load settled before it reads them. A failed load settles too, and media then come from
 * the fallback.
 */
#include "hosts/desktop/ModuleVideo.h"

#include "hosts/desktop/Modules.h"

#include <optional>
#include <vector>

namespace runner {

namespace {

// A medium opened before the module was there: what it was asked, handed on to the real
// medium once there is one.
class PendingMedia final : public eng::VideoMedia {
public:
    PendingMedia(ModuleVideo& owner, std::string location) : m_owner(owner), m_location(std::move(location)) {}

    void prepare(double now) override
    {
        if (take())
            return m_real->prepare(now);
        m_prepareAt = now;
    }
    void update(double now) override
    {
        if (take())
            m_real->update(now);
    }
    eng::MediaStatus status() const override
    {
        // Being const, this cannot call take(): the status stays Preparing after the load has
        // ended until another call, such as update(), makes the real medium.
        if (m_real)
            return m_real->status();
        return m_prepareAt ? eng::MediaStatus::Preparing : eng::MediaStatus::Idle;
    }
    double length() const override { return m_real ? m_real->length() : 0; }
    void seek(double seconds) override
    {
        if (take())
            return m_real->seek(seconds);
        m_seek = seconds;
    }
    eng::VideoFrame* frameAt(double t) override { return take() ? m_real->frameAt(t) : nullptr; }
    void setTrackMuted(int track, bool muted) override
    {
        if (take())
            return m_real->setTrackMuted(track, muted);
        // Each call is kept in order, so the last one for a track wins on replay; for prepare and
        // seek only the latest value is kept.
        m_muted.emplace_back(track, muted);
    }

private:
    // The real medium, made (and told what this one was asked) once the load has ended.
    bool take()
    {
        if (m_real)
            return true;
        if (!m_owner.settled())
            return false;
        // Mutes are replayed before prepare, and the seek last. prepare gets the time it was asked
        // at, not the time of the replay.
        m_real = m_owner.settledService().open(m_location);
        for (const auto& [track, muted] : m_muted)
            m_real->setTrackMuted(track, muted);
        if (m_prepareAt)
            m_real->prepare(*m_prepareAt);
        if (m_seek)
            m_real->seek(*m_seek);
        return true;
    }

    // Used until take() succeeds, so the service must outlive a medium that is still pending.
    ModuleVideo& m_owner;
    const std::string m_location;
    std::unique_ptr<eng::VideoMedia> m_real;
    std::optional<double> m_prepareAt, m_seek;
    std::vector<std::pair<int, bool>> m_muted;
};

} // namespace

ModuleVideo::ModuleVideo(eng::VideoService& fallback, Load load) : m_fallback(fallback), m_load(std::move(load)) {}

ModuleVideo::~ModuleVideo()
{
    // The worker writes to this object's members, and destroying a thread that is still joinable
    // would end the program.
    if (m_worker.joinable())
        m_worker.join();
}

void ModuleVideo::startLoading()
{
    std::call_once(m_started, [this] {
        m_worker = std::thread([this] {
            std::string error;
            m_service = m_load(error);
            if (!m_service)
                m_error = error.empty() ? "the video decoder could not be made" : error;
            // Stored last, with release order: whoever reads it with acquire also sees m_service
            // and m_error complete.
            m_state.store(m_service ? State::Loaded : State::Failed, std::memory_order_release);
        });
    });
}

void ModuleVideo::waitSettled()
{
    startLoading();
    // After one join the thread is no longer joinable, so a further call returns at once.
    if (m_worker.joinable())
        m_worker.join();
}

std::string ModuleVideo::takeFailure()
{
    if (m_state.load(std::memory_order_acquire) != State::Failed || m_errorTaken)
        return {};
    m_errorTaken = true;
    return m_error;
}

std::unique_ptr<eng::VideoMedia> ModuleVideo::open(const std::string& location)
{
    if (settled())
        return settledService().open(location);
    return std::make_unique<PendingMedia>(*this, location);
}

std::unique_ptr<eng::VideoService> loadFfmpegModule(eng::VideoAudioSink* sink, const std::string& caFile, std::string& error)
{
    using Entry = eng::VideoService* (*)(eng::VideoAudioSink*, const char*);
    const std::filesystem::path file = modulePath("mv_ffmpeg");
    auto entry = reinterpret_cast<Entry>(openModule(file, kFfmpegEntry, error));
    if (!entry)
        return nullptr;
    std::unique_ptr<eng::VideoService> service(entry(sink, caFile.c_str()));
    if (!service)
        error = file.string() + ": the module made no video service";
    return service;
}

} // namespace runner
