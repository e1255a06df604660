/*
 * Paints the simulated room, as a camera shot sees it, into a pixel view. The room's quads, boxes
 * and markers become world-space faces gathered in layers; each layer is projected into one draw
 * list in screen pixels, and the list is then replayed in order, scaled to the output's size. What
 * covers what between layers follows from that order alone. The draw list and the marker lookups
 * are kept in members between calls.
 */
#include "platform/sdl/RoomPicture.h"

#include "platform/sdl/FramePainter.h"
#include "platform/sdl/PictureCache.h"
#include "platform/sdl/Projection.h"
#include "platform/sim/SimRoom.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace eng::sdl {

namespace {

Color hex(const char* text)
{
    Color c;
    parseHtmlColor(text, c);
    return c;
}

Face worldQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color color, bool cull)
{
    Face face;
    face.corners = {WorldVertex{a}, WorldVertex{b}, WorldVertex{c}, WorldVertex{d}};
    face.color = color;
    face.cull = cull;
    return face;
}

// An axis-aligned box of the room.
void roomBox(Vec3 centre, Vec3 size, Color color, std::vector<Face>& out)
{
    // P takes corners as -1 or 1 on each axis: with centre x 2 and size x 1, they lie at 1.5 and
    // 2.5. Every side below lists its corners in the same turning direction as seen from outside
    // the box, which culling depends on; swapping two corners would turn that side round.
    const Vec3 h = size * 0.5f;
    auto P = [&](float x, float y, float z) { return Vec3{centre.x + x * h.x, centre.y + y * h.y, centre.z + z * h.z}; };
    out.push_back(worldQuad(P(-1, -1, -1), P(-1, 1, -1), P(1, 1, -1), P(1, -1, -1), color, true));
    out.push_back(worldQuad(P(-1, -1, 1), P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1), color, true));
    out.push_back(worldQuad(P(-1, -1, -1), P(-1, -1, 1), P(-1, 1, 1), P(-1, 1, -1), color, true));
    out.push_back(worldQuad(P(1, -1, -1), P(1, 1, -1), P(1, 1, 1), P(1, -1, 1), color, true));
    out.push_back(worldQuad(P(-1, 1, -1), P(-1, 1, 1), P(1, 1, 1), P(1, 1, -1), color, true));
    out.push_back(worldQuad(P(-1, -1, -1), P(1, -1, -1), P(1, -1, 1), P(-1, -1, 1), color, true));
    // `out` may already hold earlier boxes, so the loop marks just the six sides added here. Flat
    // room quads and markers do not get this flag.
    for (std::size_t i = out.size() - 6; i < out.size(); ++i)
        out[i].lit = true;
}

Face roomQuad(const sim::RoomQuad& q) { return worldQuad(q.corners[0], q.corners[1], q.corners[2], q.corners[3], hex(q.color), true); }

// A printed marker: its picture when the scene has it, else a plain dark square.
Face markerFace(const sim::RoomMarker& m, const std::string& picture)
{
    const auto c = m.corners();
    Face f = worldQuad(c[0], c[1], c[2], c[3], picture.empty() ? hex("#202020") : Color{1, 1, 1, 1}, true);
    if (!picture.empty()) {
        // Bottom-left, top-left, top-right, bottom-right; v runs down the picture.
        const float uv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
        for (int i = 0; i < 4; ++i) {
            f.corners[i].u = uv[i][0];
            f.corners[i].v = uv[i][1];
        }
        f.textured = true;
        f.source.file = picture;
        f.source.rect = {0, 0, 1e9f, 1e9f}; // the whole picture
    }
    return f;
}

} // namespace

// Gives the full path, or an empty string when there is no such file. Both answers are remembered,
// so the disk is asked once for each path, and a file that appears later goes unnoticed while its
// entry stands. The error_code form of the check makes a path that cannot be examined count as
// missing instead of throwing.
std::string RoomPicture::markerPicture(const std::string& assetRoot, const std::string& relative)
{
    const std::string full = (std::filesystem::path(assetRoot) / relative).string();
    auto it = m_markerFiles.find(full);
    if (it == m_markerFiles.end()) {
        // A scene without the marker pictures gets plain squares, not an error each frame.
        std::error_code ec;
        it = m_markerFiles.emplace(full, std::filesystem::is_regular_file(full, ec) ? full : std::string()).first;
    }
    return it->second;
}

void RoomPicture::paint(const CameraShot& shot, int screenW, int screenH, const PixelView& out)
{
    // The room in layers drawn one after another. Seen from inside, the room's walls never
    // cover one another, so a whole layer is painted over the one before it; only within a
    // layer are faces sorted by depth.
    const sim::SimRoom& room = sim::SimRoom::standard();
    std::vector<Face> under, walls, onWalls, tables, onTables;
    for (const sim::RoomQuad& q : room.floorAndCeiling)
        under.push_back(roomQuad(q));
    for (const sim::RoomQuad& q : room.walls)
        walls.push_back(roomQuad(q));
    for (const sim::RoomQuad& q : room.wallDecor)
        onWalls.push_back(roomQuad(q));
    for (const sim::RoomBox& b : room.furniture)
        roomBox(b.center, b.size, hex(b.color), tables);
    for (const sim::RoomMarker& m : room.markers) {
        // For a unit normal, 0.5 means tilted 60 degrees from the vertical: a marker lying flat
        // has |y| near 1, one on a wall near 0. The layer matters, since furniture is painted over
        // wall markers but under table markers.
        const bool onTable = std::fabs(m.normal().y) > 0.5f;
        (onTable ? onTables : onWalls).push_back(markerFace(m, markerPicture(shot.assetRoot, m.picture)));
    }

    // Projects for the real screen, not for `out`; the change of scale comes when the list is
    // replayed.
    const Projector proj(shot, screenW, screenH);
    m_list.clear();
    m_list.width = screenW;
    m_list.height = screenH;
    emitFaces(proj, under, m_list);
    {
        DrawCommand lines{};
        lines.kind = DrawCommand::Kind::Lines;
        lines.color = hex("#7A5F43");
        // The command covers a run of vertices from here to the count taken after the loop, so
        // nothing else may add vertices in between.
        lines.first = m_list.vertices.size();
        const float near = proj.nearPlane();
        // Cuts a segment at the near plane before it is projected, since a point behind the camera
        // has no usable place on the screen. With near 0.1 and depths -1 and 3, a moves 1.1 / 4 =
        // 0.275 of the way to b. One end is in front and the other is not, so the divisor is never
        // zero.
        auto segment = [&](Vec3 a, Vec3 b) {
            const float da = proj.depth(a), db = proj.depth(b);
            if (da < near && db < near)
                return;
            if (da < near)
                a = lerp(a, b, (near - da) / (db - da));
            else if (db < near)
                b = lerp(a, b, (near - da) / (db - da));
            m_list.vertices.push_back(proj.project({a}));
            m_list.vertices.push_back(proj.project({b}));
        };
        const float s = room.halfExtent;
        // 17 lines each way: a half extent of 4 puts them 0.5 apart, drawn just above y = 0.
        for (int i = -8; i <= 8; ++i) {
            const float k = float(i) * s / 8;
            segment({k, 0.001f, -s}, {k, 0.001f, s});
            segment({-s, 0.001f, k}, {s, 0.001f, k});
        }
        lines.count = m_list.vertices.size() - lines.first;
        m_list.commands.push_back(lines);
    }
    emitFaces(proj, walls, m_list);
    emitFaces(proj, onWalls, m_list);
    emitFaces(proj, tables, m_list);
    emitFaces(proj, onTables, m_list);

    // Gives every pixel a colour first, so that places no face reaches do not keep what the buffer
    // held before.
    fillRect(out, out.bounds(), rgba8(hex("#E4E0D8")));
    // For a 1080-pixel-wide screen painted into 540, sx is 0.5 and a vertex at x 200 lands at 100.
    const float sx = float(out.width) / float(screenW), sy = float(out.height) / float(screenH);
    for (const DrawCommand& c : m_list.commands) {
        if (c.kind == DrawCommand::Kind::Lines) {
            // One pixel wide at any size: fainter where drawn smaller, as the shrunk picture would be.
            Rgba8 colour = rgba8(c.color);
            // At half size an alpha of 255 becomes 128; the cap at 1 keeps an enlarged picture
            // from overflowing the byte.
            colour.a = std::uint8_t(std::lround(float(colour.a) * std::min(1.0f, std::max(sx, sy))));
            for (std::size_t k = c.first; k + 1 < c.first + c.count; k += 2)
                drawLine(out, m_list.vertices[k].x * sx, m_list.vertices[k].y * sy, m_list.vertices[k + 1].x * sx, m_list.vertices[k + 1].y * sy,
                         colour, out.bounds());
        } else {
            paintTriangles(m_list, c, out, sx, sy, m_pictures);
        }
    }
}

} // namespace eng::sdl
