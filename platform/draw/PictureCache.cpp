/*
 * Serves pictures from a map keyed by source, part used, target size and tint; a miss decodes the
 * file if needed and scales it. Pictures enter that map from `scaled` on the spot, from the
 * short-lived threads of `preload`, and from one lasting helper thread fed by `prepare`. The
 * helper and the main thread meet only in the job queue, the key being made and the finished list,
 * all under m_lock; the maps are changed by the main thread alone. Entries are stamped with
 * m_frame, which endFrame advances after dropping old ones, while endRound closes each round of
 * `prepare` calls.
 */
#include "platform/draw/PictureCache.h"

#include "platform/draw/PictureDecode.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace eng::draw {

std::unique_ptr<Picture> PictureCache::decodeFile(const std::string& name, std::string& error) const
{
    std::optional<std::vector<std::uint8_t>> bytes = m_reader->read(name, error);
    return bytes ? decodePicture(*bytes, error) : nullptr;
}

// Works in three stages: the tasks are planned here, the threads read and scale into their own
// tasks, and after the join the results are put into the maps here. No lock is needed as long as
// the threads leave the maps alone.
void PictureCache::preload(const std::vector<Wanted>& wanted)
{
    // One task a file: read it when it has not been, then make the sizes wanted of it.
    struct Task {
        const std::string* file;
        const Picture* known = nullptr; // read before
        std::vector<const Wanted*> sizes;
        std::unique_ptr<Picture> read;
        std::vector<std::pair<Key, Picture>> made;
    };
    std::vector<Task> tasks;
    std::size_t work = 0;
    for (const Wanted& w : wanted) {
        if (w.source->texture || w.source->file.empty())
            continue;
        const std::string& path = w.source->file;
        auto known = m_files.find(path);
        if (known != m_files.end() && !known->second)
            continue; // unreadable, said once
        auto task = std::find_if(tasks.begin(), tasks.end(), [&](const Task& t) { return *t.file == path; });
        if (task == tasks.end()) {
            Task fresh{};
            fresh.file = &path;
            task = tasks.insert(tasks.end(), std::move(fresh));
            if (known != m_files.end())
                task->known = known->second.get();
            else
                ++work;
        }
        if (w.width > 0 && w.height > 0) {
            Key key;
            Texels t;
            // A key holds the part clamped to the picture's size, so it can only be built once the
            // file is decoded. For a file not yet read, repeated sizes are caught later, in `run`.
            if (task->known && keyOf(*w.source, w.width, w.height, w.tint, key, t) && (m_scaled.count(key) || m_asked.count(key)))
                continue;
            task->sizes.push_back(&w);
            ++work;
        }
    }
    // Files to read and sizes to make both count: one unread file wanted at one size is 2 and goes
    // on, one decoded file wanted at one size is 1 and is left to `scaled`.
    if (work < 2)
        return; // one is made where it is needed, as fast
    // Runs on several threads at once, so it writes to its own task only, and the reader must bear
    // simultaneous reads.
    auto run = [this](Task& task) {
        const Picture* p = task.known;
        if (!p) {
            std::string ignored; // said where it is drawn
            task.read = decodeFile(*task.file, ignored);
            p = task.read.get();
        }
        if (!p)
            return;
        Texels t;
        t.argb = p->pixels.data();
        t.width = p->width;
        t.height = p->height;
        t.opaque = p->opaque;
        for (const Wanted* w : task.sizes) {
            Key key;
            if (!keyFor(*w->source, t, w->width, w->height, w->tint, key))
                continue;
            // Two wishes can come down to the same key, as when their rects clamp to the same
            // texels; the picture is then made once.
            if (std::any_of(task.made.begin(), task.made.end(), [&](const auto& m) { return !(m.first < key) && !(key < m.first); }))
                continue;
            Picture scaled = scalePicture(t, key.x, key.y, key.w, key.h, key.dw, key.dh, w->tint);
            task.made.emplace_back(std::move(key), std::move(scaled));
        }
    };
    // The shared counter hands out each index once, so no two threads ever work on the same task.
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i; (i = next++) < tasks.size();)
            run(tasks[i]);
    };
    // The calling thread counts as one, so 5 tasks on 4 cores start 3 helpers.
    // hardware_concurrency may return 0 when it cannot tell, hence the floor of 1.
    const std::size_t threads = std::min<std::size_t>({tasks.size(), std::max(1u, std::thread::hardware_concurrency()), 8});
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < threads; ++i)
        helpers.emplace_back(worker);
    worker();
    for (std::thread& t : helpers)
        t.join();
    // Only what was read: a file that failed is tried again, and named, where it is drawn.
    for (Task& task : tasks) {
        if (task.read)
            m_files.emplace(*task.file, std::move(task.read));
        for (auto& [key, picture] : task.made)
            if (!m_scaled.count(key) && !m_asked.count(key)) {
                // The size is added before the move, which empties the picture. m_bytes must match
                // the pictures in m_scaled, or the budget in endFrame goes wrong.
                m_bytes += picture.bytes();
                Entry& e = m_scaled[key];
                e.picture = std::move(picture);
                e.used = m_frame;
            }
    }
}

const Picture* PictureCache::file(const std::string& path)
{
    auto it = m_files.find(path);
    if (it != m_files.end())
        return it->second.get();
    std::string error;
    std::unique_ptr<Picture> p = decodeFile(path, error);
    // A null is stored for a failed file too, so the next call finds it and the failure is
    // reported once. For a name without a slash, npos + 1 wraps to 0 and the whole name is shown.
    if (!p)
        m_fail("cannot load the picture " + path.substr(path.find_last_of('/') + 1) + ": " + error);
    return m_files.emplace(path, std::move(p)).first->second.get();
}

Texels PictureCache::texels(const Source& s)
{
    Texels t;
    if (s.texture) {
        const Texture& tex = *s.texture;
        const int channels = tex.channels == 4 ? 4 : 3;
        // The product is taken in size_t, where large sides do not overflow an int. A texture with
        // fewer bytes than its size calls for yields the empty Texels, so nothing reads past its
        // end.
        if (tex.width <= 0 || tex.height <= 0 || tex.pixels.size() < std::size_t(tex.width) * std::size_t(tex.height) * std::size_t(channels))
            return t;
        t.raw = tex.pixels.data();
        t.channels = channels;
        t.width = tex.width;
        t.height = tex.height;
        t.opaque = channels == 3;
        return t;
    }
    if (s.file.empty())
        return t;
    if (const Picture* p = file(s.file)) {
        t.argb = p->pixels.data();
        t.width = p->width;
        t.height = p->height;
        t.opaque = p->opaque;
    }
    return t;
}

bool PictureCache::part(const Source& s, const Texels& t, int& x, int& y, int& w, int& h)
{
    // The rect's origin is bottom-left in both kinds; the texels are addressed top-down.
    const int x0 = std::clamp(int(s.rect.x), 0, t.width);
    const int y0 = std::clamp(int(s.rect.y), 0, t.height);
    const int x1 = std::clamp(int(std::lround(s.rect.x + s.rect.w)), x0, t.width);
    const int y1 = std::clamp(int(std::lround(s.rect.y + s.rect.h)), y0, t.height);
    x = x0;
    w = x1 - x0;
    h = y1 - y0;
    y = t.height - y1;
    return w > 0 && h > 0;
}

bool PictureCache::opaque(const Source& s)
{
    const Texels t = texels(s);
    return t.valid() && t.opaque;
}

PictureCache::~PictureCache()
{
    {
        // Set under the lock so that the helper cannot miss it between testing its condition and
        // falling asleep. It finishes the picture in hand and leaves the queued ones; the join
        // keeps the decoded files alive until then.
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_helper.joinable())
        m_helper.join();
}

bool PictureCache::keyOf(const Source& s, int w, int h, Rgba8 tint, Key& key, Texels& t)
{
    if (w <= 0 || h <= 0)
        return false;
    t = texels(s);
    return keyFor(s, t, w, h, tint, key);
}

bool PictureCache::keyFor(const Source& s, const Texels& t, int w, int h, Rgba8 tint, Key& key)
{
    int x = 0, y = 0, pw = 0, ph = 0;
    if (w <= 0 || h <= 0 || !t.valid() || !part(s, t, x, y, pw, ph))
        return false;
    const std::uint32_t tintKey = std::uint32_t(tint.r) << 24 | std::uint32_t(tint.g) << 16 | std::uint32_t(tint.b) << 8 | tint.a;
    // Fields that do not apply are blanked, the file for a texture and the version for a file, so
    // equal requests give equal keys.
    key = Key{s.texture ? std::string() : s.file, s.texture, s.texture ? s.version : 0, x, y, pw, ph, w, h, tintKey};
    return true;
}

void PictureCache::adopt(Key key, Picture picture)
{
    // Erased first, because the key is moved into the map next.
    m_asked.erase(key);
    auto [it, added] = m_scaled.try_emplace(std::move(key));
    if (added) {
        it->second.picture = std::move(picture);
        m_bytes += it->second.picture.bytes();
    }
    it->second.used = m_frame;
}

void PictureCache::takeFinished()
{
    // A finished picture's key stays in m_asked until it is taken in, so an empty set means none
    // is waiting and the lock can be spared.
    if (m_asked.empty())
        return;
    std::vector<std::pair<Key, Picture>> made;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        made.swap(m_made);
    }
    for (auto& [key, picture] : made)
        adopt(std::move(key), std::move(picture));
}

std::size_t PictureCache::preparing()
{
    takeFinished();
    return m_asked.size();
}

void PictureCache::prepare(const Source& s, int w, int h, Rgba8 tint)
{
    if (s.texture)
        return;
    Key key;
    Texels t;
    if (!keyOf(s, w, h, tint, key, t))
        return;
    if (auto it = m_scaled.find(key); it != m_scaled.end()) {
        it->second.used = m_frame;
        return;
    }
    auto& [round, rounds] = m_streaks[key];
    if (round == m_round)
        return;
    // Asked for in rounds 5, 6 and 7, the count goes 1, 2, 3 and the job is queued in round 7; a
    // gap starts it again at 1. Further calls within a round have already returned above.
    rounds = round + 1 == m_round ? rounds + 1 : 1;
    round = m_round;
    if (rounds < 3 || !m_asked.insert(key).second)
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The job's texels point into the decoded file, which m_files never drops, so they outlast
        // the job.
        m_jobs.push_back({std::move(key), t, tint});
    }
    if (!m_helper.joinable())
        m_helper = std::thread([this] { work(); });
    m_wake.notify_one();
}

void PictureCache::endRound()
{
    // Keys not asked for in this round lose their streak, which also keeps the map from growing
    // with each size an animation passes.
    for (auto it = m_streaks.begin(); it != m_streaks.end();)
        it = it->second.first == m_round ? std::next(it) : m_streaks.erase(it);
    ++m_round;
}

void PictureCache::work()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
        if (m_stop)
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Set before the lock is released, so that a key asked for is found in the queue, here or
        // in m_made, and `scaled` can tell whether to wait.
        m_making = job.key;
        lock.unlock();
        const Key& k = job.key;
        Picture p = scalePicture(job.texels, k.x, k.y, k.w, k.h, k.dw, k.dh, job.tint);
        lock.lock();
        m_making.reset();
        m_made.emplace_back(std::move(job.key), std::move(p));
        m_madeOne.notify_all();
    }
}

// The pointer stays good while the map grows, but endFrame, or a call for another version of the
// same texture, may erase its picture.
const Picture* PictureCache::scaled(const Source& s, int w, int h, Rgba8 tint)
{
    Key key;
    Texels t;
    if (!keyOf(s, w, h, tint, key, t))
        return nullptr;
    const int x = key.x, y = key.y, pw = key.w, ph = key.h;
    takeFinished();
    auto it = m_scaled.find(key);
    if (it == m_scaled.end() && m_asked.count(key)) {
        // Asked for ahead: made here if the helper has not started it, else waited for.
        bool waited = false;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            auto job = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const Job& j) { return !(j.key < key) && !(key < j.key); });
            if (job != m_jobs.end()) {
                // Taken out of the queue, so the helper will not make it as well; the lookup below
                // then misses and it is scaled here.
                m_jobs.erase(job);
            } else {
                m_madeOne.wait(lock, [&] { return !m_making || m_making->tie() != key.tie(); });
                waited = true;
            }
        }
        if (waited)
            takeFinished();
        m_asked.erase(key);
        it = m_scaled.find(key);
    }
    if (it == m_scaled.end()) {
        Picture reuse;
        if (s.texture) {
            // Older pictures of the same texture are not drawn again; one of this size lends
            // its memory to the new one.
            for (auto e = m_scaled.begin(); e != m_scaled.end();) {
                if (e->first.texture == s.texture && e->first.version != s.version) {
                    // Deducted while the picture still has its pixels. From here its memory is
                    // either reused or a spare, and spares are not counted in m_bytes.
                    m_bytes -= e->second.picture.bytes();
                    if (e->first.dw == w && e->first.dh == h && reuse.pixels.capacity() == 0) {
                        reuse = std::move(e->second.picture);
                    } else {
                        // Kept for the same texture's next picture at that size (a capture's
                        // full size, while the window's are made every frame).
                        m_spares.push_back(std::move(e->second.picture));
                        if (m_spares.size() > 2)
                            m_spares.erase(m_spares.begin());
                    }
                    e = m_scaled.erase(e);
                } else {
                    ++e;
                }
            }
            for (auto sp = m_spares.begin(); reuse.pixels.capacity() == 0 && sp != m_spares.end(); ++sp)
                if (sp->width == w && sp->height == h) {
                    reuse = std::move(*sp);
                    m_spares.erase(sp);
                    break;
                }
        }
        Entry entry;
        // Only a texture can bring memory in `reuse`; for a file it is empty.
        entry.picture = s.texture ? scaleMovingPicture(t, x, y, pw, ph, w, h, tint, std::move(reuse)) : scalePicture(t, x, y, pw, ph, w, h, tint, std::move(reuse));
        m_bytes += entry.picture.bytes();
        it = m_scaled.emplace(std::move(key), std::move(entry)).first;
    }
    it->second.used = m_frame;
    return &it->second.picture;
}

void PictureCache::endFrame()
{
    takeFinished();
    for (auto e = m_scaled.begin(); e != m_scaled.end();) {
        // A picture last used in frame 100 with keepFrames at 600 goes when m_frame is 701.
        if (e->second.used + keepFrames < m_frame) {
            m_bytes -= e->second.picture.bytes();
            e = m_scaled.erase(e);
        } else {
            ++e;
        }
    }
    if (m_bytes > budgetBytes) {
        std::vector<std::pair<std::uint64_t, const Key*>> order;
        for (const auto& [k, e] : m_scaled)
            order.emplace_back(e.used, &k);
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Key> drop;
        std::size_t bytes = m_bytes;
        // Oldest first, until the budget is met. Pictures used in this frame are spared, so a
        // frame that needs more than the budget leaves the cache above it.
        for (const auto& [used, k] : order) {
            if (bytes <= budgetBytes || used == m_frame)
                break;
            bytes -= m_scaled.at(*k).picture.bytes();
            drop.push_back(*k);
        }
        // The keys were copied because `order` points into the map's own nodes, which erasing
        // destroys.
        for (const Key& k : drop) {
            m_bytes -= m_scaled.at(k).picture.bytes();
            m_scaled.erase(k);
        }
    }
    ++m_frame;
}

} // namespace eng::draw
