/*
 * Plays sound clips and streamed samples through one SDL device. Callers change the voices and
 * stream queues under m_mutex, and SDL's audio thread mixes from them in the callback under the
 * same lock. After a long silence rest() closes the device, and wake() has a helper thread open it
 * again, so the caller does not wait for that. m_deviceMutex covers opening and resting; where
 * both locks are held, it is taken before m_mutex.
 */
#include "platform/sdl/SdlAudio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

namespace eng::sdl {

namespace {

// Whether the machine has anything to play sound on. Asking SDL on one that has not makes
// the sound libraries print pages of errors of their own; this asks nothing.
bool soundPossible()
{
    // A driver named by the environment is taken at its word, even on a machine without sound
    // hardware.
    if (const char* driver = std::getenv("SDL_AUDIODRIVER"); driver && *driver)
        return true;
    if (const char* pulse = std::getenv("PULSE_SERVER"); pulse && *pulse)
        return true;
    std::error_code ec;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::filesystem::path r(runtime);
        if (std::filesystem::exists(r / "pulse" / "native", ec) || std::filesystem::exists(r / "pipewire-0", ec))
            return true;
    }
    return std::filesystem::is_directory("/dev/snd", ec) && !std::filesystem::is_empty("/dev/snd", ec);
}

} // namespace

SdlAudio::SdlAudio(const AssetSource* assets) : m_assets(assets) {}

// The opener goes first, as it uses this object and may still set m_device. Closing the device
// then waits for a running callback, so mix() is over before the members go.
SdlAudio::~SdlAudio()
{
    if (m_opener.joinable())
        m_opener.join();
    if (m_device)
        SDL_CloseAudioDevice(m_device);
    if (m_initialised)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::open(std::string& error)
{
    if (m_device)
        return true;
    if (!soundPossible()) {
        error = "no sound device on this machine";
        return false;
    }
    if (!m_initialised) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = std::string("no audio: ") + SDL_GetError();
            return false;
        }
        m_initialised = true;
    }
    std::lock_guard device(m_deviceMutex);
    return openDevice(error);
}

bool SdlAudio::openDevice(std::string& error)
{
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = kChannels;
    want.samples = 1024;
    want.callback = &SdlAudio::callback;
    want.userdata = this;
    // No changes allowed: SDL converts to whatever the device really takes.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!m_device) {
        error = std::string("no audio device: ") + SDL_GetError();
        return false;
    }
    // SDL opens a device paused; the callback starts running here.
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

// Reads both maps, so the caller must hold m_mutex. Entries without voices and empty queues count
// as silence.
bool SdlAudio::silent() const
{
    for (const auto& entry : m_sources)
        if (entry.second.hasMain || !entry.second.oneShots.empty())
            return false;
    for (const auto& entry : m_streams)
        if (!entry.second.empty())
            return false;
    return true;
}

// Counts calls in a row with nothing to play; a single call that finds sound sets the count back
// to 0.
void SdlAudio::rest()
{
    {
        std::lock_guard lock(m_mutex);
        m_silentFrames = silent() ? m_silentFrames + 1 : 0;
    }
    if (m_silentFrames < kRestAfterFrames)
        return;
    // An opener may hold this lock for as long as the device takes to open. Rather than wait, this
    // call gives up, and a later one tries again.
    std::unique_lock device(m_deviceMutex, std::try_to_lock);
    if (!device || m_resting.load())
        return;
    {
        // A sound that came since is heard: the device stays.
        std::lock_guard lock(m_mutex);
        if (!silent())
            return;
        // Set before the device closes: a wake() that sees it waits for m_deviceMutex, then starts
        // the reopening.
        m_resting = true;
    }
    // m_mutex is released by now, and has to be: closing waits for the callback, which may itself
    // be waiting for m_mutex in mix().
    if (m_device) // else an opener not yet started: it has nothing to open now
        SDL_CloseAudioDevice(m_device);
    m_device = 0;
}

void SdlAudio::wake()
{
    if (!m_resting.load())
        return;
    std::thread done; // an earlier opener, finished: rest() closes only an open device
    {
        std::lock_guard device(m_deviceMutex);
        // Another caller may have started the opener while this one waited for the lock.
        if (!m_resting.load())
            return;
        m_resting = false;
        // Assigning to a std::thread that is still joinable ends the program, so the old one is
        // moved out first. It is joined after m_deviceMutex is released, since an opener still
        // waiting for that lock could otherwise never finish.
        done = std::move(m_opener);
        m_opener = std::thread([this] {
            {
                std::lock_guard again(m_deviceMutex);
                // By the time the opener gets the lock, a device may be open already or rest() may
                // have run again; either way there is nothing to open.
                if (!m_device && !m_resting.load()) {
                    std::string error;
                    if (!openDevice(error)) {
                        std::lock_guard lock(m_mutex);
                        m_error = error;
                    }
                }
            }
            // SDL keeps per-thread data (its error text) for a thread it did not start, freed
            // only when asked: without this each reopening would leave it behind.
            SDL_TLSCleanup();
        });
    }
    if (done.joinable())
        done.join();
}

void SdlAudio::setAssets(const AssetSource* assets)
{
    m_assets = assets;
    // Voices still playing share ownership of their clips, so emptying the cache does not cut them
    // off.
    m_clips.clear(); // the same names may be other sounds there
}

// Gives the clip converted to the device's format, or null. The cache is used without a lock, so
// load() and setAssets() must not run at the same time.
std::shared_ptr<const SdlAudio::Clip> SdlAudio::load(const std::string& path)
{
    auto it = m_clips.find(path);
    if (it != m_clips.end())
        return it->second;
    std::shared_ptr<Clip> clip;
    SDL_AudioSpec spec{};
    std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    std::string error;
    std::optional<std::vector<std::uint8_t>> bytes;
    if (!m_assets)
        error = "cannot load the sound " + path + ": no assets";
    else if (!(bytes = m_assets->read(path, kMaxAssetBytes, error)))
        error = "cannot load the sound " + path + ": " + error;
    else if (SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), int(bytes->size())); !rw || !SDL_LoadWAV_RW(rw, 1, &spec, &data, &length)) {
        error = "cannot load the sound " + path + ": " + SDL_GetError();
    } else {
        SDL_AudioCVT cvt;
        if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, kChannels, kRate) < 0) {
            error = "cannot convert the sound " + path + ": " + SDL_GetError();
        } else {
            // SDL converts in place and needs room for its largest intermediate step: 1000 bytes
            // with a len_mult of 4 take 4000.
            std::vector<std::uint8_t> buffer(std::size_t(length) * std::size_t(std::max(1, cvt.len_mult)));
            std::memcpy(buffer.data(), data, length);
            cvt.buf = buffer.data();
            cvt.len = int(length);
            if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) {
                error = "cannot convert the sound " + path + ": " + SDL_GetError();
            } else {
                const std::size_t bytes = cvt.needed ? std::size_t(cvt.len_cvt) : std::size_t(length);
                clip = std::make_shared<Clip>();
                // Rounds down to whole frames: with two channels, 10 bytes are 5 samples, of which
                // 4 are kept. Otherwise a looping clip would swap its channels at each wrap.
                clip->samples.resize(bytes / sizeof(std::int16_t) / kChannels * kChannels);
                std::memcpy(clip->samples.data(), buffer.data(), clip->samples.size() * sizeof(std::int16_t));
            }
        }
        SDL_FreeWAV(data);
    }
    if (!error.empty()) {
        std::lock_guard lock(m_mutex);
        m_error = error;
    }
    // A clip that cannot be loaded stays silent; it is not tried again every time.
    m_clips[path] = clip;
    return clip;
}

// Loading and waking come before the lock, since both may take m_mutex themselves and it is not
// recursive. A main clip replaces the one playing and starts from the beginning; one-shots overlap
// and do not loop.
void SdlAudio::play(const AudioSource& source, const AudioClip& clip, bool oneShot)
{
    std::shared_ptr<const Clip> c = load(clip.path);
    if (c)
        wake();
    std::lock_guard lock(m_mutex);
    Source& s = m_sources[&source];
    s.volume = source.volume;
    if (!c)
        return;
    if (oneShot) {
        s.oneShots.push_back({c, 0, false});
    } else {
        s.hasMain = true;
        s.main = {c, 0, source.loop};
    }
}

void SdlAudio::stop(const AudioSource& source)
{
    std::lock_guard lock(m_mutex);
    auto it = m_sources.find(&source);
    // One-shots already started play on to their end.
    if (it != m_sources.end())
        it->second.hasMain = false;
}

void SdlAudio::setVolume(const AudioSource& source, float volume)
{
    std::lock_guard lock(m_mutex);
    m_sources[&source].volume = volume;
}

void SdlAudio::stopAll()
{
    std::lock_guard lock(m_mutex);
    // Streams are left alone; flush() drops those one at a time.
    m_sources.clear();
}

void SdlAudio::write(const void* source, int, double, const std::int16_t* samples, std::size_t frames)
{
    wake();
    std::lock_guard lock(m_mutex);
    std::deque<std::int16_t>& q = m_streams[source];
    q.insert(q.end(), samples, samples + frames * kChannels);
    // Past the cap the oldest samples go, so a stream that nobody is draining, as while the device
    // opens, stays bounded and near the present.
    const std::size_t cap = kMaxQueuedFrames * kChannels;
    if (q.size() > cap)
        q.erase(q.begin(), q.begin() + std::ptrdiff_t(q.size() - cap));
}

void SdlAudio::flush(const void* source)
{
    std::lock_guard lock(m_mutex);
    m_streams.erase(source);
}

void SdlAudio::mix(std::int16_t* out, std::size_t frames)
{
    const std::size_t n = frames * kChannels;
    std::lock_guard lock(m_mutex);
    // Sums are 32 bits wide so that loud voices do not wrap: 30000 + 10000 stays 40000 until the
    // final clamp makes it 32767. Starting from zeros also gives silence when nothing plays.
    m_accumulator.assign(n, 0);
    auto addVoice = [&](Voice& v, float volume) {
        // false: the voice has ended.
        const std::vector<std::int16_t>& src = v.clip->samples;
        // Without this, a looping clip with no samples would go back to 0 and read past its end.
        if (src.empty())
            return false;
        const float k = std::clamp(volume, 0.0f, 1.0f);
        for (std::size_t i = 0; i < n; ++i) {
            if (v.at >= src.size()) {
                if (!v.loop)
                    return false;
                v.at = 0;
            }
            m_accumulator[i] += std::int32_t(std::lround(float(src[v.at++]) * k));
        }
        // A voice that ends exactly with this buffer is reported now, not one callback later.
        return v.at < src.size() || v.loop;
    };
    for (auto& entry : m_sources) {
        auto& s = entry.second; // a plain reference: clang 14 cannot capture a structured binding
        if (s.hasMain && !addVoice(s.main, s.volume))
            s.hasMain = false;
        // Mixes the one-shots and removes the ended ones in one pass.
        std::erase_if(s.oneShots, [&](Voice& v) { return !addVoice(v, s.volume); });
    }
    for (auto& [key, q] : m_streams) {
        // A stream with too few samples leaves the rest of the buffer to the other sounds, or
        // silent.
        const std::size_t take = std::min(n, q.size());
        for (std::size_t i = 0; i < take; ++i)
            m_accumulator[i] += q[i];
        q.erase(q.begin(), q.begin() + std::ptrdiff_t(take));
    }
    for (std::size_t i = 0; i < n; ++i)
        out[i] = std::int16_t(std::clamp<std::int32_t>(m_accumulator[i], -32768, 32767));
}

std::string SdlAudio::lastError() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void SdlAudio::callback(void* self, std::uint8_t* stream, int bytes)
{
    // SDL counts in bytes: 4096 of them are 1024 frames with two channels.
    static_cast<SdlAudio*>(self)->mix(reinterpret_cast<std::int16_t*>(stream), std::size_t(bytes) / sizeof(std::int16_t) / kChannels);
}

} // namespace eng::sdl
