/*
 * Draws a recorded frame into a target of any size, and uses still frames to get full-size results
 * ready. A paint finds the last command that hides all before it, has the needed pictures read
 * side by side, notes which later rectangles are opaque, then draws in list order around them.
 * Camera pictures are kept by size and reused while shot, version and screen size match. After
 * each frame, afterFrame may warm the picture and text caches or start one camera picture on a
 * helper thread, which a later call collects.
 */
#include "platform/draw/FramePainter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>

namespace eng::draw {

namespace {

// Clamped first, so values outside 0 to 1 can't wrap round in the byte; 0.5 becomes 128.
std::uint8_t channel(float c) { return std::uint8_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); }

// The pixels a rectangle of screen pixels covers at scale (sx, sy): edges rounded, so that
// neighbouring rectangles meet without a gap or an overlap.
IRect pixelsOf(const Rect& r, float sx, float sy)
{
    // Both edges are rounded and the size is their difference. At half scale, x 3 and width 5 give
    // edges 2 and 4, and a neighbour starting at 8 also begins at 4. Rounding the width by itself
    // would give 3 and overlap it.
    const int x0 = int(std::lround(r.x * sx)), y0 = int(std::lround(r.y * sy));
    const int x1 = int(std::lround((r.x + r.w) * sx)), y1 = int(std::lround((r.y + r.h) * sy));
    return {x0, y0, x1 - x0, y1 - y0};
}

// Blank lines in the middle are kept, while a newline at the very end adds no line. Empty text
// gives one empty line, so the result has at least one entry.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    if (lines.empty())
        lines.emplace_back();
    return lines;
}

} // namespace

Rgba8 rgba8(Color c) { return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)}; }

// Vertex coordinates run over the source's rectangle and are mapped here onto the whole texture.
// For a part 32 wide at x 64 of a texture 256 wide, u0 is 0.25 and us 0.125, so u 0.5 becomes
// 0.3125. With no source, or one whose texels can't be had, the triangles are drawn in the plain
// colour.
void paintTriangles(const DrawList& list, const DrawCommand& c, const PixelView& t, float sx, float sy, PictureCache& pictures)
{
    Texels tex;
    float u0 = 0, v0 = 0, us = 1, vs = 1;
    if (!c.source.empty()) {
        tex = pictures.texels(c.source);
        int x = 0, y = 0, w = 0, h = 0;
        if (tex.valid() && PictureCache::part(c.source, tex, x, y, w, h)) {
            u0 = float(x) / float(tex.width);
            v0 = float(y) / float(tex.height);
            us = float(w) / float(tex.width);
            vs = float(h) / float(tex.height);
        } else {
            tex = {};
        }
    }
    const Rgba8 colour = rgba8(c.color);
    const Texels* texels = tex.valid() ? &tex : nullptr;
    auto vertex = [&](const DrawVertex& v) { return TriVertex{v.x * sx, v.y * sy, u0 + v.u * us, v0 + v.v * vs, v.w}; };
    // Both bounds are checked for a whole triangle, so one or two leftover vertices are ignored
    // and a range past the end of the list is cut short.
    for (std::size_t i = c.first; i + 3 <= c.first + c.count && i + 3 <= list.vertices.size(); i += 3)
        drawTriangle(t, vertex(list.vertices[i]), vertex(list.vertices[i + 1]), vertex(list.vertices[i + 2]), colour, texels, t.bounds());
}

// Decides whether everything before a command may be skipped, so a wrong yes would leave stale
// pixels in the target. Clear counts whatever its alpha, because paint fills it as opaque. For a
// picture, the cache is asked about opacity only after the cheaper tests pass. Triangles and text
// don't count, however large they are.
bool FramePainter::covers(const DrawList& list, const DrawCommand& c)
{
    const float W = float(list.width), H = float(list.height);
    auto whole = [&](const Rect& r) { return r.x <= 0 && r.y <= 0 && r.x + r.w >= W && r.y + r.h >= H; };
    switch (c.kind) {
    case DrawCommand::Kind::Clear:
    case DrawCommand::Kind::Camera:
        return true;
    case DrawCommand::Kind::Fill:
        return c.color.a >= 1 && whole(c.dst);
    case DrawCommand::Kind::Picture:
        return c.color.a >= 1 && c.shown >= 1 && whole(c.dst) && m_pictures.opaque(c.source);
    default:
        return false;
    }
}

// Walks from the top down. Whether a file's picture is opaque isn't known yet, so the walk goes on
// beneath one that may cover the screen, but from there collects only further candidates. From the
// top, an icon, full-screen A, another icon, full-screen B and a Clear give the first icon, A and
// B. The pointers are into the list, which must stay unchanged while they are used.
std::vector<const DrawCommand*> FramePainter::mayShow(const DrawList& list)
{
    const float W = float(list.width), H = float(list.height);
    std::vector<const DrawCommand*> shown;
    bool underOne = false; // under a picture that may cover the screen
    for (std::size_t i = list.commands.size(); i-- > 0;) {
        const DrawCommand& c = list.commands[i];
        const bool fromFile = (c.kind == DrawCommand::Kind::Picture || c.kind == DrawCommand::Kind::Triangles) && !c.source.texture;
        if (!fromFile) {
            // Everything below is hidden for certain, so the walk can end.
            if (covers(list, c)) // without reading any file
                break;
            continue;
        }
        const bool mayCover = c.kind == DrawCommand::Kind::Picture && c.color.a >= 1 && c.shown >= 1 && c.dst.x <= 0 && c.dst.y <= 0 &&
                              c.dst.x + c.dst.w >= W && c.dst.y + c.dst.h >= H;
        if (mayCover || !underOne)
            shown.push_back(&c);
        underOne = underOne || mayCover;
    }
    return shown;
}

// With sx at 0 no size is given and only the source is wanted. Otherwise size and tint have to be
// worked out just as paint does when it asks for the scaled picture, or the copy made here would
// not be the one it looks for.
void FramePainter::readAhead(const std::vector<const DrawCommand*>& commands, float sx, float sy)
{
    std::vector<PictureCache::Wanted> wanted;
    for (const DrawCommand* c : commands) {
        if ((c->kind != DrawCommand::Kind::Picture && c->kind != DrawCommand::Kind::Triangles) || c->source.texture)
            continue;
        PictureCache::Wanted w{};
        w.source = &c->source;
        if (c->kind == DrawCommand::Kind::Picture && sx > 0) {
            const IRect r = pixelsOf(c->dst, sx, sy);
            const Rgba8 colour = rgba8(c->color);
            w.width = r.w;
            w.height = r.h;
            // Alpha is left out of the tint and applied when drawing, so a fading picture can keep
            // using one scaled copy.
            w.tint = {colour.r, colour.g, colour.b, 255};
        }
        wanted.push_back(w);
    }
    m_pictures.preload(wanted);
}

std::size_t FramePainter::firstVisible(const DrawList& list)
{
    // Read side by side before any is looked at: the pictures that may cover the screen and
    // those drawn over the last of them.
    readAhead(mayShow(list), 0, 0);
    // Zero is also the answer when nothing covers the screen or the list is empty, so callers must
    // still compare it with the number of commands.
    for (std::size_t i = list.commands.size(); i-- > 0;)
        if (covers(list, list.commands[i]))
            return i;
    return 0;
}

// Finds the kept picture of this size, or makes room by dropping the one at the front once there
// are two. A new slot has its size but no pixels yet, and the caller must fill in the rest. The
// reference lasts only until the next call, which may move or erase slots.
FramePainter::CameraPicture& FramePainter::cameraSlot(int w, int h)
{
    for (CameraPicture& p : m_cameraPictures)
        if (p.picture.width == w && p.picture.height == h)
            return p;
    if (m_cameraPictures.size() >= 2)
        m_cameraPictures.erase(m_cameraPictures.begin());
    CameraPicture& slot = m_cameraPictures.emplace_back();
    slot.picture.width = w;
    slot.picture.height = h;
    return slot;
}

void FramePainter::takePending(bool wait)
{
    if (!m_pending.picture.valid())
        return;
    // A wait of zero only polls, so the per-frame calls don't block on the helper.
    if (!wait && m_pending.picture.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    // Taking the result leaves the future invalid, which is how the rest of the class sees that
    // the helper is free.
    Picture p = m_pending.picture.get();
    CameraPicture& slot = cameraSlot(p.width, p.height);
    slot.shot = m_pending.shot;
    slot.version = m_pending.version;
    slot.screenW = m_pending.screenW;
    slot.screenH = m_pending.screenH;
    slot.picture = std::move(p);
}

std::size_t FramePainter::preparing()
{
    // Collected first, so that a picture already finished isn't counted as still being made.
    takePending(false);
    return m_pictures.preparing() + (m_pending.picture.valid() ? 1 : 0);
}

// Each call is one round. A text line has to be asked for in three rounds running before it is
// made, so text that changes from frame to frame costs no full-size masks. Sizes are taken at
// scale 1, matching what paint asks for when the target is as large as the screen.
void FramePainter::prepareFull(const DrawList& list)
{
    constexpr int kMade = 1 << 20; // a line's rounds once it is made
    // Text lines are made here, on the main thread (fonts are not shared across threads),
    // a millisecond's worth a frame at most.
    const auto t0 = std::chrono::steady_clock::now();
    bool spent = false;
    for (std::size_t i = firstVisible(list); i < list.commands.size(); ++i) {
        const DrawCommand& c = list.commands[i];
        const Rgba8 colour = rgba8(c.color);
        if (c.kind == DrawCommand::Kind::Picture && !c.source.texture) {
            const IRect r = pixelsOf(c.dst, 1, 1);
            m_pictures.prepare(c.source, r.w, r.h, {colour.r, colour.g, colour.b, 255});
        } else if (c.kind == DrawCommand::Kind::Text && colour.a > 0) {
            const int px = std::max(1, int(std::lround(c.fontPixels)));
            for (std::string& line : splitLines(c.text)) {
                auto& [round, rounds] = m_textStreaks[{px, std::move(line)}];
                // The same line may occur several times in a frame; it counts once a round, or
                // repeats would lengthen its streak.
                if (round == m_textRound)
                    continue;
                // A new entry starts with round 0 and gets a count of 1. One seen in the previous
                // round goes up by one, and a line already made stays at or above kMade.
                rounds = round + 1 == m_textRound ? rounds + 1 : 1;
                round = m_textRound;
            }
        }
    }
    for (auto it = m_textStreaks.begin(); it != m_textStreaks.end();) {
        // A line not asked for in this round loses its streak, which also keeps the map to what
        // the current frame shows.
        if (it->second.first != m_textRound) {
            it = m_textStreaks.erase(it);
            continue;
        }
        // The time is looked at only after a line is made, so each round makes at least one
        // waiting line even if the loop above used up the millisecond. The others keep their
        // streaks and wait for the next round.
        if (it->second.second >= 3 && it->second.second < kMade && !spent) {
            m_texts.line(it->first.second, it->first.first);
            it->second.second = kMade;
            spent = std::chrono::steady_clock::now() - t0 > std::chrono::milliseconds(1);
        }
        ++it;
    }
    // Both rounds end together after all requests; leaving early would make the next call look
    // like part of this round.
    m_pictures.endRound();
    ++m_textRound;
}

// Does two independent jobs: prepares pictures and text after a paint at another size than the
// screen's, then considers a full-size camera picture, for which a helper camera is needed.
void FramePainter::afterFrame(const DrawList& list, int sameFrames)
{
    // Whatever a still screen shows has been asked for three times within its first frames,
    // and its text lines made within the few after.
    if (m_prepareFullSize && m_paintedSmall && sameFrames < 10)
        prepareFull(list);
    if (!m_helperCamera || !list.hasCamera)
        return;
    takePending(false);
    // A moved camera starts the count again and drops any waiting wish. A picture already under
    // way is left to finish, and its stored shot tells whether it is still of use.
    if (!(list.camera == m_stillShot)) {
        m_stillShot = list.camera;
        m_stillFrames = 0;
        m_aheadWanted = false;
        return;
    }
    // About 50 ms without a move: a capture of this shot is likelier than the next move. The
    // shot may have stood still long before the camera picture shows (a menu over it, then
    // a screen without one): asked again over the first frames of every new list, and once
    // the helper is free when it was busy with an older shot.
    m_stillFrames = std::min(m_stillFrames + 1, 1000);
    if (m_stillFrames < 3 || (sameFrames >= 3 && !m_aheadWanted))
        return;
    // One picture at a time, since there is a single helper camera. The wish is remembered so that
    // a later still frame can start it.
    if (m_pending.picture.valid()) {
        m_aheadWanted = true;
        return;
    }
    m_aheadWanted = false;
    const std::size_t first = firstVisible(list);
    bool shown = false;
    // A Camera command below the first visible one would be hidden, so it gives no reason to
    // paint.
    for (std::size_t i = first; i < list.commands.size(); ++i)
        shown = shown || list.commands[i].kind == DrawCommand::Kind::Camera;
    const int W = list.width, H = list.height;
    const std::uint64_t version = m_camera->version();
    for (const CameraPicture& p : m_cameraPictures)
        if (p.picture.width == W && p.picture.height == H && p.shot == list.camera && p.version == version && p.screenW == W && p.screenH == H)
            shown = false; // made already
    if (!shown)
        return;
    m_pending.shot = list.camera;
    m_pending.version = version;
    m_pending.screenW = W;
    m_pending.screenH = H;
    // The task holds a bare pointer to the helper camera, which must outlive it. A future from
    // std::async waits for its task when released, so the setters clear m_pending before replacing
    // the camera, and m_pending is declared after m_helperCamera in order to be destroyed first.
    m_pending.picture = std::async(std::launch::async, [camera = m_helperCamera.get(), shot = list.camera, W, H] {
        Picture p;
        p.width = W;
        p.height = H;
        p.opaque = true;
        p.pixels.resize(std::size_t(W) * std::size_t(H));
        camera->paint(shot, W, H, {p.pixels.data(), W, H, W});
        return p;
    });
}

// On a miss the whole target is painted, whatever the clip. That overwrites nothing needed,
// because a Camera command counts as covering and so can only be the first one drawn. If paint
// asks for several pieces, the first call fills the slot and the following ones draw from it.
void FramePainter::paintCamera(const DrawList& list, const PixelView& t, IRect clip)
{
    const std::uint64_t version = m_camera->version();
    // The picture being made ahead for this very shot and size: waited for, not made twice.
    if (m_pending.picture.valid() && m_pending.shot == list.camera && m_pending.version == version && m_pending.screenW == list.width &&
        m_pending.screenH == list.height && t.width == list.width && t.height == list.height)
        takePending(true);
    // Searched by hand because cameraSlot would create a slot, and perhaps drop another, before it
    // is known that one is needed.
    CameraPicture* slot = nullptr;
    for (CameraPicture& p : m_cameraPictures)
        if (p.picture.width == t.width && p.picture.height == t.height)
            slot = &p;
    if (slot && slot->shot == list.camera && slot->version == version && slot->screenW == list.width && slot->screenH == list.height) {
        drawPicture(t, slot->picture, 0, 0, 255, clip);
        return;
    }
    // Painted where it is drawn, then kept for the frames that follow with the same shot.
    m_camera->paint(list.camera, list.width, list.height, t);
    slot = &cameraSlot(t.width, t.height);
    slot->shot = list.camera;
    slot->version = version;
    slot->screenW = list.width;
    slot->screenH = list.height;
    slot->picture.width = t.width;
    slot->picture.height = t.height;
    slot->picture.opaque = true;
    slot->picture.pixels.resize(std::size_t(t.width) * std::size_t(t.height));
    // Copied before later commands draw over the target, and row by row because the target's rows
    // may lie further apart than its width.
    for (int y = 0; y < t.height; ++y)
        std::copy_n(t.row(y), t.width, slot->picture.pixels.data() + std::size_t(y) * std::size_t(t.width));
}

// The font size follows the vertical scale alone and is at least one pixel. The lines are centred
// as a block: in a rectangle at y 10, 100 high, three lines of 20 start at 30, 50 and 70. A block
// taller than its rectangle sticks out equally above and below, since masks are clipped to the
// target and not to the rectangle.
void FramePainter::paintText(const DrawCommand& c, const PixelView& t, float sx, float sy)
{
    const int px = std::max(1, int(std::lround(c.fontPixels * sy)));
    const int skip = m_texts.lineSkip(px);
    if (skip <= 0)
        return;
    const std::vector<std::string> lines = splitLines(c.text);
    const float left = c.dst.x * sx, width = c.dst.w * sx;
    float y = c.dst.y * sy + (c.dst.h * sy - float(skip) * float(lines.size())) / 2;
    const Rgba8 colour = rgba8(c.color);
    for (const std::string& line : lines) {
        if (const Mask* m = m_texts.line(line, px)) {
            float x = left + (width - float(m->width)) / 2;
            if (c.align == Text::Align::Left)
                x = left;
            else if (c.align == Text::Align::Right)
                x = left + width - float(m->width);
            drawMask(t, *m, int(std::lround(x)), int(std::lround(y)), colour, t.bounds());
        }
        // Moves on even when there was no mask, so an empty line keeps its space.
        y += float(skip);
    }
}

namespace {

// r without o: up to four rectangles (above, below, left, right of their overlap).
int subtract(const IRect& r, const IRect& o, IRect out[4])
{
    // The pieces don't overlap, so translucent drawing blends each pixel once. Taking 50 by 40 at
    // (20, 30) out of 100 by 100 leaves 100 by 30 above and below, 20 by 40 on the left and 30 by
    // 40 on the right. When o covers all of r the result is 0 pieces.
    const IRect i = intersect(r, o);
    if (i.empty()) {
        out[0] = r;
        return 1;
    }
    int n = 0;
    if (i.y > r.y)
        out[n++] = {r.x, r.y, r.w, i.y - r.y};
    if (i.y + i.h < r.y + r.h)
        out[n++] = {r.x, i.y + i.h, r.w, r.y + r.h - (i.y + i.h)};
    if (i.x > r.x)
        out[n++] = {r.x, i.y, i.x - r.x, i.h};
    if (i.x + i.w < r.x + r.w)
        out[n++] = {i.x + i.w, i.y, r.x + r.w - (i.x + i.w), i.h};
    return n;
}

} // namespace

// Order matters here: pictures are read before their opacity is asked, the opaque rectangles are
// known before anything is drawn, and commands are then drawn first to last so that later ones lie
// on top.
void FramePainter::paint(const DrawList& list, const PixelView& t)
{
    if (list.width <= 0 || list.height <= 0)
        return;
    const float sx = float(t.width) / float(list.width), sy = float(t.height) / float(list.height);
    m_paintedSmall = t.width != list.width || t.height != list.height;
    // A new screen's pictures are read and scaled side by side (the first frame's at once).
    readAhead(mayShow(list), sx, sy);
    const std::size_t first = firstVisible(list);
    {
        std::vector<const DrawCommand*> drawn;
        for (std::size_t i = first; i < list.commands.size(); ++i)
            drawn.push_back(&list.commands[i]);
        readAhead(drawn, sx, sy);
    }
    // Rectangles that later commands fill with opaque pixels: what is under them is not drawn
    // (a video over its panel over a full-screen fill draws each pixel about once).
    m_occluders.clear();
    // Starts after the first drawn command, because nothing drawn lies beneath that one.
    for (std::size_t i = first + 1; i < list.commands.size(); ++i) {
        const DrawCommand& c = list.commands[i];
        // Tested on the rounded byte that drawing uses, so an alpha of 0.999 becomes 255 and
        // counts as opaque.
        const bool opaque = rgba8(c.color).a == 255 &&
                            (c.kind == DrawCommand::Kind::Fill || (c.kind == DrawCommand::Kind::Picture && c.shown >= 1 && m_pictures.opaque(c.source)));
        if (opaque) {
            const IRect r = intersect(pixelsOf(c.dst, sx, sy), t.bounds());
            if (!r.empty())
                m_occluders.emplace_back(i, r);
        }
    }
    // The parts of `r` to draw for command i: all of it, or less the largest opaque rectangle
    // drawn over it later.
    IRect pieces[4];
    // Fills the shared pieces array and returns how many to draw, 0 when the command is wholly
    // hidden. The next call overwrites the array, so each loop must finish with it first. Taking
    // away just one rectangle keeps the count within four.
    auto visible = [&](std::size_t i, const IRect& r) {
        const IRect* best = nullptr;
        long bestArea = 0;
        for (const auto& [at, o] : m_occluders) {
            if (at <= i)
                continue;
            const IRect x = intersect(r, o);
            const long area = long(x.w) * long(x.h);
            if (area > bestArea) {
                bestArea = area;
                best = &o;
            }
        }
        // An overlap under an eighth isn't worth splitting for. For 8000 pixels, an overlap of 900
        // draws everything, while 1000 is cut out.
        if (!best || bestArea * 8 < long(r.w) * long(r.h)) {
            pieces[0] = r;
            return 1;
        }
        return subtract(r, *best, pieces);
    };
    for (std::size_t i = first; i < list.commands.size(); ++i) {
        const DrawCommand& c = list.commands[i];
        switch (c.kind) {
        case DrawCommand::Kind::Clear: {
            const Rgba8 colour = rgba8(c.color);
            for (int k = 0, n = visible(i, t.bounds()); k < n; ++k)
                fillRect(t, pieces[k], {colour.r, colour.g, colour.b, 255});
            break;
        }
        case DrawCommand::Kind::Camera:
            for (int k = 0, n = visible(i, t.bounds()); k < n; ++k)
                paintCamera(list, t, pieces[k]);
            break;
        case DrawCommand::Kind::Triangles:
            // Triangles and text don't use the opaque rectangles; they are drawn in full and
            // painted over later.
            paintTriangles(list, c, t, sx, sy, m_pictures);
            break;
        case DrawCommand::Kind::Fill: {
            const IRect r = intersect(pixelsOf(c.dst, sx, sy), t.bounds());
            if (r.empty())
                break;
            for (int k = 0, n = visible(i, r); k < n; ++k)
                fillRect(t, pieces[k], rgba8(c.color));
            break;
        }
        case DrawCommand::Kind::Picture: {
            // Left unclipped, because the scaled copy is made for the whole rectangle and its
            // pixels are placed from this corner. Only the part to draw is clipped.
            const IRect r = pixelsOf(c.dst, sx, sy);
            if (r.empty())
                break;
            const Rgba8 colour = rgba8(c.color);
            const Picture* p = m_pictures.scaled(c.source, r.w, r.h, {colour.r, colour.g, colour.b, 255});
            IRect part = r;
            // The right edge is rounded as in pixelsOf, and the picture is cut rather than
            // squeezed. With x 10, width 100, a quarter shown and half scale, the edge 17.5
            // becomes 18 and, from 5, 13 columns remain.
            if (c.shown < 1)
                part.w = int(std::lround((c.dst.x + c.dst.w * c.shown) * sx)) - r.x;
            part = intersect(part, t.bounds());
            if (part.empty())
                break;
            for (int k = 0, n = visible(i, part); k < n; ++k) {
                // Without a scaled picture the area is filled with the command's colour, alpha
                // included.
                if (p)
                    drawPicture(t, *p, r.x, r.y, colour.a, pieces[k]);
                else
                    fillRect(t, pieces[k], colour);
            }
            break;
        }
        case DrawCommand::Kind::Text:
            paintText(c, t, sx, sy);
            break;
        }
    }
    // Told last, once the pictures and masks borrowed from the caches are no longer used by this
    // paint.
    m_pictures.endFrame();
    m_texts.endFrame();
}

} // namespace eng::draw
