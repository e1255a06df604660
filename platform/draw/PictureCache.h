#pragma once
// The pictures the renderer draws, kept ready to draw: picture files read and decoded once
// (premultiplied), and every picture scaled once to the size it is drawn at, its tint baked
// in, so that drawing it again is a plain copy or blend. A run-time texture's scaled
// pictures are made again only when its version changes (a new video picture), and only the
// newest version is kept. Pictures not drawn for a while go, and the oldest go first when the
// cache grows past its budget. Owned by the renderer; main thread only (its helper thread
// scales prepared pictures from decoded files and touches nothing else).
#include "platform/draw/AssetReader.h"
#include "platform/draw/DrawList.h"
#include "platform/draw/Raster.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace eng::draw {

class PictureCache {
public:
    // Files are read through `reader` (kept by the caller); without one, none can be.
    explicit PictureCache(std::function<void(const std::string&)> fail, const AssetReader* reader = nullptr)
        : m_reader(reader ? reader : &m_ownReader), m_fail(std::move(fail))
    {
    }
    ~PictureCache();
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    // The file (an asset's name) decoded; null when it cannot be read (said once, through `fail`).
    const Picture* file(const std::string& path);
    // Files read, and pictures scaled as `scaled` makes them, side by side (a new screen's
    // pictures at once); a zero size: the file only.
    struct Wanted {
        const Source* source;
        int width = 0, height = 0;
        Rgba8 tint;
    };
    void preload(const std::vector<Wanted>& wanted);
    // The whole source, to draw triangles from; invalid when there is none.
    Texels texels(const Source& s);
    // The source's part (its rect) scaled to w x h, its colour multiplied by `tint`; null
    // when the source cannot be read.
    const Picture* scaled(const Source& s, int w, int h, Rgba8 tint);
    // The source's part has no transparent pixel (false when it cannot be read).
    bool opaque(const Source& s);
    // The picture `scaled` would make, wanted soon (a capture's full size while the window
    // draws small): once it has been asked for in three rounds in a row (so that a picture
    // whose size is animated is not made at every size it passes), made on a helper thread
    // and taken in by a later frame, or by the `scaled` that needs it (waiting at most for the
    // one picture being made). Files only: their pixels never change, unlike a run-time
    // texture's. Kept while it is asked for.
    void prepare(const Source& s, int w, int h, Rgba8 tint);
    // Ends a round of `prepare` calls (one a frame).
    void endRound();
    // Pictures asked for by `prepare` and not yet taken in.
    std::size_t preparing();

    // After each drawn frame: drops what has not been drawn for a while.
    void endFrame();
    std::size_t bytes() const { return m_bytes; }

    std::size_t budgetBytes = std::size_t(192) << 20;
    std::uint64_t keepFrames = 600; // about ten seconds of frames

    // The part of the source used, in its texels, top-down.
    static bool part(const Source& s, const Texels& t, int& x, int& y, int& w, int& h);

private:

    struct Key {
        std::string file;
        const Texture* texture;
        std::uint64_t version;
        int x, y, w, h, dw, dh;
        std::uint32_t tint;
        auto tie() const { return std::tie(file, texture, version, x, y, w, h, dw, dh, tint); }
        bool operator<(const Key& o) const { return tie() < o.tie(); }
    };
    struct Entry {
        Picture picture;
        std::uint64_t used = 0;
    };

    struct Job {
        Key key;
        Texels texels;
        Rgba8 tint;
    };
    bool keyOf(const Source& s, int w, int h, Rgba8 tint, Key& key, Texels& t);
    static bool keyFor(const Source& s, const Texels& t, int w, int h, Rgba8 tint, Key& key);
    void adopt(Key key, Picture picture);
    void takeFinished();
    void work();
    // Any thread: reads and decodes, touching nothing of the cache.
    std::unique_ptr<Picture> decodeFile(const std::string& name, std::string& error) const;

    // The helper thread's share: jobs waiting, the one being made, pictures made. Under m_lock.
    std::mutex m_lock;
    std::condition_variable m_wake, m_madeOne;
    std::deque<Job> m_jobs;
    std::optional<Key> m_making;
    std::vector<std::pair<Key, Picture>> m_made;
    bool m_stop = false;
    std::set<Key> m_asked; // main thread: asked for and not yet taken in
    std::map<Key, std::pair<std::uint64_t, int>> m_streaks; // main thread: the last round asked, rounds in a row
    std::uint64_t m_round = 1;
    std::thread m_helper;

    AssetReader m_ownReader;
    const AssetReader* m_reader;
    std::function<void(const std::string&)> m_fail;
    std::map<std::string, std::unique_ptr<Picture>> m_files; // null: unreadable
    std::map<Key, Entry> m_scaled;
    std::vector<Picture> m_spares; // run-time textures' pictures no longer drawn, their memory kept
    std::size_t m_bytes = 0;
    std::uint64_t m_frame = 1;
};

} // namespace eng::draw
