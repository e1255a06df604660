/*
 * Paints recorded frames into RGB pictures on one worker thread. start() copies the list and the
 * textures it shows, queues a Job and returns a Pending that holds the same Job; work() paints the
 * jobs in order and signals each as finished. The lock in Shared guards the queue, the stop flag
 * and the errors, while each Job has its own lock for its result. Assets are passed by pointer and
 * not copied, so they must stay valid until the job is painted.
 */
#include "platform/draw/CapturePainter.h"

#include "engine/ui/Ui.h"
#include "platform/draw/AssetReader.h"
#include "platform/draw/FramePainter.h"
#include "platform/draw/PictureCache.h"
#include "platform/draw/TextCache.h"

#include <algorithm>
#include <utility>

namespace eng::draw {

// `of` is only compared as an address, never read through, so the texture it names may be gone by
// then.
struct CapturePainter::Copy {
    const Texture* of = nullptr;
    Texture texture;
};

struct CapturePainter::Job {
    DrawList list;
    const AssetSource* assets = nullptr;
    std::vector<std::shared_ptr<Copy>> copies; // the textures the list shows now points at

    // Guards the result fields below. The fields above need no lock: start() fills them before the
    // job is queued, and after that only the worker touches them.
    std::mutex lock;
    std::condition_variable done;
    bool finished = false, ok = false;
    Texture picture;
};

struct CapturePainter::Shared {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::shared_ptr<Job>> jobs;
    bool stop = false;
    std::vector<std::string> errors;
};

class CapturePainter::Pending final : public PendingCapture {
public:
    explicit Pending(std::shared_ptr<Job> job) : m_job(std::move(job)) {}
    bool ready() override
    {
        std::lock_guard<std::mutex> hold(m_job->lock);
        return m_job->finished;
    }
    bool take(Texture& out) override
    {
        Job& j = *m_job;
        std::unique_lock<std::mutex> hold(j.lock);
        j.done.wait(hold, [&] { return j.finished; });
        if (!j.ok)
            return false;
        // The pixels are moved out below, so a second take() returns false.
        j.ok = false;
        out.width = j.picture.width;
        out.height = j.picture.height;
        out.channels = 3;
        out.pixels = std::move(j.picture.pixels);
        out.changed();
        return true;
    }

private:
    std::shared_ptr<Job> m_job;
};

CapturePainter::CapturePainter(std::string font, std::unique_ptr<CameraBackground> camera)
    : m_shared(std::make_shared<Shared>()), m_camera(std::move(camera)), m_font(std::move(font))
{
    // Started in the body, when the members that work() reads are already built.
    m_thread = std::thread([this] { work(); });
}

CapturePainter::~CapturePainter()
{
    {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep.
        m_shared->stop = true;
    }
    m_shared->wake.notify_all();
    m_thread.join();
}

std::vector<std::string> CapturePainter::takeErrors()
{
    std::lock_guard<std::mutex> hold(m_shared->lock);
    return std::exchange(m_shared->errors, {});
}

std::unique_ptr<PendingCapture> CapturePainter::start(const DrawList& list, const AssetSource* assets)
{
    auto job = std::make_shared<Job>();
    job->list = list;
    job->assets = assets;
    for (DrawCommand& c : job->list.commands) {
        const Texture* t = c.source.texture;
        if (!t)
            continue;
        auto same = [t](const std::shared_ptr<Copy>& k) { return k->of == t; };
        std::shared_ptr<Copy> copy;
        // Commands that show the same texture share one copy. A use count of 1 means that m_copies
        // alone holds an old copy; a job still queued or being painted holds it too, and then a
        // new Copy is made, so that pixels the worker reads are not overwritten.
        if (auto it = std::find_if(job->copies.begin(), job->copies.end(), same); it != job->copies.end())
            copy = *it;
        // The copy an earlier capture made, when no capture still being painted reads it.
        else if (auto old = std::find_if(m_copies.begin(), m_copies.end(), same); old != m_copies.end() && old->use_count() == 1)
            copy = *old;
        else
            copy = std::make_shared<Copy>();
        // A new Copy has a null `of` and is always filled; a reused one is refilled only when the
        // texture's version has moved on.
        if (copy->of != t || copy->texture.version != t->version) {
            copy->of = t;
            copy->texture.width = t->width;
            copy->texture.height = t->height;
            copy->texture.channels = t->channels;
            copy->texture.pixels.assign(t->pixels.begin(), t->pixels.end());
            copy->texture.version = t->version; // the same pixels: the same pictures made of them
        }
        if (std::find(job->copies.begin(), job->copies.end(), copy) == job->copies.end())
            job->copies.push_back(copy);
        c.source.texture = &copy->texture;
    }
    // Must come before the job is queued, because the worker clears job->copies once it has
    // painted. Copies this capture does not show are let go here.
    m_copies = job->copies;
    {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        m_shared->jobs.push_back(job);
    }
    m_shared->wake.notify_one();
    return std::make_unique<Pending>(std::move(job));
}

void CapturePainter::work()
{
    // Everything the painting touches lives on this thread.
    Shared& shared = *m_shared;
    auto fail = [&shared](const std::string& why) {
        std::lock_guard<std::mutex> hold(shared.lock);
        // The same error is kept once until takeErrors() empties the list, so a picture missing
        // from many captures does not flood it.
        if (std::find(shared.errors.begin(), shared.errors.end(), why) == shared.errors.end())
            shared.errors.push_back(why);
    };
    AssetReader reader;
    PictureCache pictures(fail, &reader);
    TextCache texts([&reader, this](std::string& error) { return reader.read(m_font, error); }, fail);
    // A few screens' worth: a photo is seldom the only one taken of its screen.
    pictures.keepFrames = 30;
    texts.keepFrames = 30;
    NoCamera black;
    FramePainter painter(pictures, texts, m_camera ? *m_camera : static_cast<CameraBackground&>(black));
    std::vector<std::uint32_t> full;
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> hold(shared.lock);
            shared.wake.wait(hold, [&] { return shared.stop || !shared.jobs.empty(); });
            if (shared.jobs.empty())
                return; // stopped, every capture asked for made
            job = std::move(shared.jobs.front());
            shared.jobs.pop_front();
        }
        const int w = job->list.width, h = job->list.height;
        Texture picture;
        // A list without a positive size still runs through to `finished`, so take() returns false
        // instead of waiting for ever.
        const bool ok = w > 0 && h > 0;
        if (ok) {
            // Set before painting, since the font and the pictures are read through this reader,
            // and each job may bring other assets.
            reader.set(job->assets);
            full.resize(std::size_t(w) * std::size_t(h));
            painter.paint(job->list, {full.data(), w, h, w});
            picture.width = w;
            picture.height = h;
            picture.channels = 3;
            // Three bytes a pixel with no row padding: 1920 x 1080 takes 6,220,800 bytes.
            picture.pixels.resize(std::size_t(w) * std::size_t(h) * 3);
            toRgbBottomUp(full.data(), w, picture.pixels.data(), w, h);
        }
        job->copies.clear(); // read no more: the main thread may reuse them
        {
            std::lock_guard<std::mutex> hold(job->lock);
            job->picture = std::move(picture);
            job->ok = ok;
            // Set under the same lock as the picture and `ok`, so whoever sees it true also sees
            // both of them complete.
            job->finished = true;
        }
        job->done.notify_all();
    }
}

} // namespace eng::draw
