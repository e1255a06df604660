/*
 * Turns a scene into pixels on the CPU in two stages. draw() first records the frame as a list of
 * commands and a shared vertex array, the world before the user interface, and rasterize() then
 * replays that list through SDL's software renderer into one surface. A stale flag links the
 * stages: recording sets it, rasterizing clears it, so capture() can make the pixels late and at
 * most once per recorded frame. There is no depth buffer; what covers what depends on the order in
 * which commands are recorded. Scene and screen coordinates run bottom-up and are flipped to SDL's
 * top-down ones while recording.
 */
#include "bench/legacy_renderer.h"

#include "engine/render/Shape.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/EventSystem.h"
#include "platform/sim/SimRoom.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MV_HAVE_SSSE3_PATH 1
#endif

namespace legacy {
using namespace eng;

namespace {

using Vertex = LegacyRenderer::Vertex;
using Command = LegacyRenderer::Command;

// Clamping comes before the conversion because a value above 1 would wrap in eight bits: 1.2 gives
// 306, which would be stored as 50. Rounding is to nearest, so 0.5 becomes 128.
Uint8 channel(float c) { return Uint8(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); }

// Alpha is left alone, so shading darkens a face without making it more transparent.
Color shade(Color c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }

// ---- world geometry -----------------------------------------------------------------

struct WorldVertex {
    Vec3 p;
    // Texture coordinates with v growing downwards: 0 is the top row of the picture and 1 the
    // bottom.
    float u = 0, v = 0;
};

// A flat four-cornered piece of the world. The builder functions fill the corners and the look;
// Projector::prepare later fills depth and clipped, which mean nothing before that.
struct Face {
    std::array<WorldVertex, 4> corners;
    Color color;
    LegacyRenderer::Source source;
    bool textured = false;
    bool cull = false; // one-sided (boxes)
    bool lit = false;  // shaded by the light (boxes); flat pictures and walls are not
    // Mean view depth of the four corners before clipping, used to sort faces within one layer.
    float depth = 0;
    // What remains in front of the near plane, in corner order. Cutting a quad with one plane
    // leaves at most five vertices.
    std::vector<WorldVertex> clipped;
};

// The faces of a unit box centred on the object, sized by its scale; outward winding.
void boxFaces(const SceneObject& o, Color color, std::vector<Face>& out)
{
    static const Vec3 c[8] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
                              {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f}};
    // The order within each row decides which side is visible, through faceNormal. For the first
    // row the edges from corner 0 are (0, 1, 0) and (1, 1, 0), whose cross product is (0, 0, -1):
    // outward for the side at z = -0.5. Reversing a row would cull that side when seen from
    // outside.
    static const int f[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 4, 7, 3}, {1, 2, 6, 5}, {3, 7, 6, 2}, {0, 1, 5, 4}};
    for (const auto& q : f) {
        Face face;
        for (int i = 0; i < 4; ++i)
            face.corners[i].p = o.transformPoint(c[q[i]]);
        face.color = color;
        face.cull = true;
        face.lit = true;
        out.push_back(std::move(face));
    }
}

// A unit square in the object's own xy plane, moved by its transform. Corners start at the bottom
// left, where v is 1 because picture rows run top-down; the two tables must stay in the same
// order. The face is not culled, so it shows from behind too.
Face quadFace(const SceneObject& o, Color color)
{
    Face face;
    const Vec3 c[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i)
        face.corners[i] = {o.transformPoint(c[i]), uv[i][0], uv[i][1]};
    face.color = color;
    return face;
}

// With cull set, the face is visible just from the side its normal points to, so the order of the
// four points matters. Texture coordinates stay 0 until the caller sets them.
Face worldQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color color, bool cull)
{
    Face face;
    face.corners = {WorldVertex{a}, WorldVertex{b}, WorldVertex{c}, WorldVertex{d}};
    face.color = color;
    face.cull = cull;
    return face;
}

// Taken from the first three corners; the fourth is assumed to lie in the same plane.
Vec3 faceNormal(const Face& f) { return normalize(cross(f.corners[1].p - f.corners[0].p, f.corners[2].p - f.corners[0].p)); }

// An axis-aligned box of the simulated room.
void roomBox(Vec3 centre, Vec3 size, Color color, std::vector<Face>& out)
{
    const Vec3 h = size * 0.5f;
    // Maps signs to corners: -1 and 1 pick the low and high side on each axis, so P(-1, 1, -1) is
    // left, top and near in the box's own terms.
    auto P = [&](float x, float y, float z) { return Vec3{centre.x + x * h.x, centre.y + y * h.y, centre.z + z * h.z}; };
    out.push_back(worldQuad(P(-1, -1, -1), P(-1, 1, -1), P(1, 1, -1), P(1, -1, -1), color, true));
    out.push_back(worldQuad(P(-1, -1, 1), P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1), color, true));
    out.push_back(worldQuad(P(-1, -1, -1), P(-1, -1, 1), P(-1, 1, 1), P(-1, 1, -1), color, true));
    out.push_back(worldQuad(P(1, -1, -1), P(1, 1, -1), P(1, 1, 1), P(1, -1, 1), color, true));
    out.push_back(worldQuad(P(-1, 1, -1), P(-1, 1, 1), P(1, 1, 1), P(1, 1, -1), color, true));
    out.push_back(worldQuad(P(-1, -1, -1), P(1, -1, -1), P(1, -1, 1), P(-1, -1, 1), color, true));
    // Marks just the six faces added above, since the vector may already hold other boxes. With 10
    // faces in it, these are 4 to 9.
    for (std::size_t i = out.size() - 6; i < out.size(); ++i)
        out[i].lit = true;
}

Color hex(const char* text)
{
    Color c;
    parseHtmlColor(text, c);
    return c;
}

// The camera picture: the simulated room (platform/sim/SimRoom) in layers drawn one after
// another. Seen from inside, the room's walls never cover one another, so a whole layer is
// painted over the one before it; only within a layer are faces sorted by depth.
struct RoomLayers {
    std::vector<Face> under;   // floor and ceiling: everything stands on them
    std::vector<Face> walls;   // the walls, then what hangs on them
    std::vector<Face> onWalls; // picture, door and the wall markers
    std::vector<Face> tables;  // the table, which can cover what is behind it
    std::vector<Face> onTables; // the markers lying on it
};

Face roomQuad(const sim::RoomQuad& q)
{
    return worldQuad(q.corners[0], q.corners[1], q.corners[2], q.corners[3], hex(q.color), true);
}

// A printed marker: its picture when the scene has it, else a plain dark square.
Face markerFace(const sim::RoomMarker& m, const std::string& picture)
{
    const auto c = m.corners();
    // A picture is drawn with a white tint so that its own colours come through unchanged.
    Face f = worldQuad(c[0], c[1], c[2], c[3], picture.empty() ? hex("#202020") : Color{1, 1, 1, 1}, true);
    if (!picture.empty()) {
        // Bottom-left, top-left, top-right, bottom-right; texture rows run top-down.
        const float uv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
        for (int i = 0; i < 4; ++i) {
            f.corners[i].u = uv[i][0];
            f.corners[i].v = uv[i][1];
        }
        f.textured = true;
        // Just the file is named, not a rectangle: the rasterizer maps into a part of a file when
        // the rectangle's width is above zero, and otherwise uses the whole picture.
        f.source.file = picture;
    }
    return f;
}

// The main camera's projection (the formulas of Camera::worldToScreenPoint), with the
// camera's pose read once per frame instead of once per point.
class Projector {
public:
    // Keeps a reference to the camera, so it must not outlive it. The near distance is held at
    // 0.01 or more, which keeps clipped points away from a division by zero depth.
    Projector(const Camera& cam, int width, int height)
        : m_cam(cam), m_height(float(height)), m_near(std::max(cam.nearClip, 0.01f)), m_eye(cam.object().position()),
          m_toLocal(cam.object().rotation().inverse())
    {
        m_origin = {cam.viewportMin.x * float(width), cam.viewportMin.y * float(height)};
        m_size = {(cam.viewportMax.x - cam.viewportMin.x) * float(width), (cam.viewportMax.y - cam.viewportMin.y) * float(height)};
        // A viewport without height falls back to a square aspect instead of dividing by zero.
        m_aspect = m_size.y > 0 ? m_size.x / m_size.y : 1.0f;
        // Half the vertical view angle: a field of view of 60 degrees gives tan(30), about 0.577.
        // The width follows from the aspect.
        m_tan = std::tan(cam.fieldOfView * 0.5f * kDegToRad);
    }

    // Into camera space, where z is the distance along the viewing direction; clipping and sorting
    // both rely on it.
    Vec3 local(Vec3 p) const { return m_toLocal * (p - m_eye); }
    float depth(Vec3 p) const { return local(p).z; }

    // Gives pixels with the origin at the bottom left, and the view depth as z. nx and ny run from
    // -1 to 1 over the viewport, so a point straight ahead has nx = 0 and lands at (0 + 1) * 0.5 *
    // 1080 = 540 on a full-width 1080 screen.
    Vec3 toScreen(Vec3 p) const
    {
        const Vec3 l = local(p);
        float nx = 0, ny = 0;
        if (m_cam.orthographic) {
            nx = l.x / (m_cam.orthographicSize * m_aspect);
            ny = l.y / m_cam.orthographicSize;
        } else if (std::fabs(l.z) > 1e-9f) {
            nx = l.x / (l.z * m_tan * m_aspect);
            ny = l.y / (l.z * m_tan);
        }
        return {m_origin.x + (nx + 1) * 0.5f * m_size.x, m_origin.y + (ny + 1) * 0.5f * m_size.y, l.z};
    }

    // Clips the face against the near plane and sets its depth; false when nothing is left.
    bool prepare(Face& f) const
    {
        // A one-sided face is dropped when its normal points away from the eye. The test uses the
        // ray from the eye to a corner, which is meaningless for parallel rays, so an orthographic
        // camera skips it.
        if (f.cull && !m_cam.orthographic) {
            const Vec3 n = faceNormal(f);
            if (dot(n, f.corners[0].p - m_eye) >= 0)
                return false;
        }
        f.clipped.clear();
        float d[4];
        for (int i = 0; i < 4; ++i)
            d[i] = depth(f.corners[i].p);
        float sum = 0;
        // Walks the four edges: a start point in front of the near plane is kept, and an edge
        // whose ends lie on different sides adds its crossing point. This keeps the polygon's
        // order, which the triangle fan needs.
        for (int i = 0; i < 4; ++i) {
            const WorldVertex& a = f.corners[i];
            const WorldVertex& b = f.corners[(i + 1) % 4];
            const float da = d[i], db = d[(i + 1) % 4];
            if (da >= m_near)
                f.clipped.push_back(a);
            if ((da >= m_near) != (db >= m_near)) {
                // The ends lie on different sides, so the divisor is not zero. With the near plane
                // at 0.1 and depths -0.9 and 1.1, t is 1.0 / 2.0 = 0.5, the middle of the edge.
                const float t = (m_near - da) / (db - da);
                f.clipped.push_back({lerp(a.p, b.p, t), eng::lerp(a.u, b.u, t), eng::lerp(a.v, b.v, t)});
            }
            sum += da;
        }
        if (f.clipped.size() < 3)
            return false;
        // The far plane drops whole faces and does not cut them: one corner within range keeps the
        // entire face.
        if (std::min({d[0], d[1], d[2], d[3]}) > m_cam.farClip)
            return false;
        f.depth = sum / 4;
        return true;
    }

    // From bottom-up screen pixels to SDL's top-down ones; recorded vertices need no further flip.
    Vertex project(const WorldVertex& w, Color c) const
    {
        const Vec3 s = toScreen(w.p);
        return {s.x, m_height - s.y, w.u, w.v, c};
    }

private:
    const Camera& m_cam;
    float m_height;
    float m_near;
    Vec3 m_eye;
    Quat m_toLocal;
    Vec2 m_origin, m_size;
    float m_aspect = 1, m_tan = 1;
};

// ---- pixels ---------------------------------------------------------------------------

// XRGB8888 rows top-down to RGB rows bottom-up.
void convertRowsScalar(const std::uint8_t* src, int pitch, std::uint8_t* dst, int w, int h)
{
    for (int y = 0; y < h; ++y) {
        // Reads the source from its last row upwards: with three rows, output row 0 comes from row
        // 2. The source steps by its pitch, which may include padding, while the output rows are
        // packed.
        const std::uint8_t* s = src + std::size_t(h - 1 - y) * std::size_t(pitch);
        std::uint8_t* d = dst + std::size_t(y) * std::size_t(w) * 3;
        for (int x = 0; x < w; ++x) {
            std::uint32_t p;
            // Copying into an integer avoids alignment and aliasing trouble, and the shifts below
            // then pick the colours by value, whatever the byte order.
            std::memcpy(&p, s + x * 4, 4);
            d[0] = std::uint8_t(p >> 16);
            d[1] = std::uint8_t(p >> 8);
            d[2] = std::uint8_t(p);
            d += 3;
        }
    }
}

#ifdef MV_HAVE_SSSE3_PATH
// The attribute allows SSSE3 in this one function while the rest is built for the baseline
// processor, so it may be called only after a check that the processor has it.
__attribute__((target("ssse3"))) void convertRowsSsse3(const std::uint8_t* src, int pitch, std::uint8_t* dst, int w, int h)
{
    // Four pixels in, twelve bytes out; each 16-byte store overlaps the next one's place,
    // so the last few pixels of a row go the plain way and no store leaves the row.
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* s = src + std::size_t(h - 1 - y) * std::size_t(pitch);
        std::uint8_t* d = dst + std::size_t(y) * std::size_t(w) * 3;
        int x = 0;
        // A store covers 16 bytes, or five and a third pixels, so six must remain although only
        // four are consumed. At a width of 1080 the last store starts at pixel 1072, and pixels
        // 1076 to 1079 go through the loop below.
        for (; x + 6 <= w; x += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 4));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x * 3), _mm_shuffle_epi8(v, order));
        }
        for (; x < w; ++x) {
            std::uint32_t p;
            std::memcpy(&p, s + x * 4, 4);
            d[x * 3] = std::uint8_t(p >> 16);
            d[x * 3 + 1] = std::uint8_t(p >> 8);
            d[x * 3 + 2] = std::uint8_t(p);
        }
    }
}
#endif

void convertRows(const std::uint8_t* src, int pitch, std::uint8_t* dst, int w, int h)
{
#ifdef MV_HAVE_SSSE3_PATH
    // The processor is asked once, on the first call. Both routes write the same bytes, so the
    // choice affects just the speed.
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3)
        return convertRowsSsse3(src, pitch, dst, w, h);
#endif
    convertRowsScalar(src, pitch, dst, w, h);
}

// SDL places a rectangle by its top edge, the engine by its bottom one. On a screen 2340 high, y =
// 100 with height 50 becomes 2340 - 150 = 2190.
Rect toSdl(const Rect& r, float screenHeight) { return {r.x, screenHeight - (r.y + r.h), r.w, r.h}; }

SDL_FRect frect(const Rect& r) { return {r.x, r.y, r.w, r.h}; }

Command command(Command::Kind kind, Color color)
{
    Command c{};
    c.kind = kind;
    c.color = color;
    return c;
}

// Empty lines in the middle are kept, so that they still take up height, while a final newline
// adds no line: "a\n" gives one. The result holds at least one line, even for empty text.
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

std::string LegacyRenderer::defaultFontFile()
{
    for (const char* f : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans.ttf",
                          "/usr/share/fonts/dejavu/DejaVuSans.ttf"})
        if (std::filesystem::exists(f))
            return f;
    // With no font found, a path is still returned, so the later attempt to open it fails with a
    // message that names a file.
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

// Touches neither SDL nor the font engine; those start in ensureTarget, when the first pixels are
// needed.
LegacyRenderer::LegacyRenderer(RendererOptions options, Log* log) : m_options(std::move(options)), m_log(log)
{
    if (m_options.fontFile.empty())
        m_options.fontFile = defaultFontFile();
    // A window shows each drawn frame, so recording without rasterizing makes no sense there and
    // the option is overruled.
    if (m_options.target == Target::Window)
        m_options.rasterize = Rasterize::EveryFrame;
}

// The order matters. Textures go before the renderer, because destroying that frees them too; the
// renderer before the surface it draws on; fonts before the font engine; the window before the
// video subsystem. Each handle is checked or its container may be empty, so partial setup is
// handled.
LegacyRenderer::~LegacyRenderer()
{
    for (auto& [k, t] : m_texts)
        SDL_DestroyTexture(t.texture);
    for (auto& [k, t] : m_files)
        if (t)
            SDL_DestroyTexture(t);
    for (SDL_Texture* t : m_frameTextures)
        SDL_DestroyTexture(t);
    for (auto& [k, f] : m_fonts)
        if (f)
            TTF_CloseFont(f);
    if (m_renderer)
        SDL_DestroyRenderer(m_renderer);
    if (m_surface)
        SDL_FreeSurface(m_surface);
    if (m_window)
        SDL_DestroyWindow(m_window);
    if (m_ttf)
        TTF_Quit();
    if (m_video)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void LegacyRenderer::fail(const std::string& why)
{
    // A failure that recurs every frame is logged once. The comparison is with the latest message
    // only.
    if (m_error == why)
        return;
    m_error = why;
    if (m_log)
        m_log->write("Renderer: " + why);
}

// ---- recording --------------------------------------------------------------------------

void LegacyRenderer::draw(Scene& scene)
{
    record(scene);
    m_recorded = true;
    // The surface no longer matches the commands. With on-demand rasterizing nothing more happens
    // here, and a later capture() makes the pixels.
    m_stale = true;
    if (m_options.rasterize == Rasterize::EveryFrame) {
        rasterize();
        present();
    }
}

void LegacyRenderer::record(Scene& scene)
{
    m_commands.clear();
    m_vertices.clear();
    // The world goes first because later commands are painted over earlier ones, and the interface
    // belongs on top.
    recordWorld(scene);
    recordUi(scene);
}

void LegacyRenderer::recordWorld(Scene& scene)
{
    const Camera* cam = scene.mainCamera();
    if (!cam) {
        // Without a camera the background is black, and the interface is still recorded over it.
        m_commands.push_back(command(Command::Kind::Clear, Color{0, 0, 0, 1}));
        return;
    }
    m_commands.push_back(command(Command::Kind::Clear, hex("#E4E0D8")));
    const Projector proj(*cam, m_options.width, m_options.height);
    const Vec3 light = normalize(Vec3{0.35f, 0.85f, -0.4f});
    // Brightness runs from 0.62, for a face turned away from the light, up to 1. A face pointing
    // straight up has a dot product of about 0.85 and gets 0.62 + 0.38 * 0.85, about 0.94.
    auto lit = [&](const Face& f) { return f.lit ? shade(f.color, 0.62f + 0.38f * std::max(0.0f, dot(faceNormal(f), light))) : f.color; };

    // Records one layer: clips and culls its faces, sorts what is left and adds one command for
    // each. Sorting does not reach across calls, so the order of the calls decides which layer
    // covers which.
    auto emitFaces = [&](std::vector<Face>& faces) {
        std::vector<Face*> visible;
        for (Face& f : faces)
            if (proj.prepare(f))
                visible.push_back(&f);
        // Farthest first, so nearer faces paint over them. The sort is stable: faces of equal
        // depth keep the order they were added in and do not flicker between frames.
        std::stable_sort(visible.begin(), visible.end(), [](const Face* a, const Face* b) { return a->depth > b->depth; });
        for (const Face* f : visible) {
            const Color c = lit(*f);
            Command cmd = command(Command::Kind::Triangles, c);
            // The range is stored as an index, not a pointer, because the vertex array may move
            // while it grows. A clipped polygon of five vertices adds three triangles, nine
            // vertices.
            cmd.first = m_vertices.size();
            if (f->textured)
                cmd.source = f->source;
            // A fan over the clipped polygon.
            for (std::size_t i = 1; i + 1 < f->clipped.size(); ++i)
                for (std::size_t k : {std::size_t(0), i, i + 1})
                    m_vertices.push_back(proj.project(f->clipped[k], c));
            cmd.count = m_vertices.size() - cmd.first;
            m_commands.push_back(std::move(cmd));
        }
    };

    // The camera picture: the room, with a grid on its floor.
    const sim::SimRoom& room = sim::SimRoom::standard();
    RoomLayers layers;
    for (const sim::RoomQuad& q : room.floorAndCeiling)
        layers.under.push_back(roomQuad(q));
    for (const sim::RoomQuad& q : room.walls)
        layers.walls.push_back(roomQuad(q));
    for (const sim::RoomQuad& q : room.wallDecor)
        layers.onWalls.push_back(roomQuad(q));
    for (const sim::RoomBox& b : room.furniture)
        roomBox(b.center, b.size, hex(b.color), layers.tables);
    for (const sim::RoomMarker& m : room.markers) {
        // For a unit normal this means within 60 degrees of vertical: such a marker lies flat and
        // must be painted after the table, while the others go with the wall decoration.
        const bool onTable = std::fabs(m.normal().y) > 0.5f;
        (onTable ? layers.onTables : layers.onWalls).push_back(markerFace(m, roomPicture(scene, m.picture)));
    }
    emitFaces(layers.under);
    {
        // The floor's grid is recorded after the floor and before the walls and furniture, so that
        // these cover it.
        Command lines = command(Command::Kind::Lines, hex("#7A5F43"));
        lines.first = m_vertices.size();
        const float near = std::max(cam->nearClip, 0.01f);
        // Lines bypass Projector::prepare, so they are cut here at the same near distance. A
        // segment fully behind it is dropped; otherwise the end behind is moved to the crossing
        // point. At most one end moves, so the depths read at the start remain valid for the
        // formula.
        auto segment = [&](Vec3 a, Vec3 b) {
            float da = proj.depth(a), db = proj.depth(b);
            if (da < near && db < near)
                return;
            if (da < near)
                a = lerp(a, b, (near - da) / (db - da));
            else if (db < near)
                b = lerp(a, b, (near - da) / (db - da));
            m_vertices.push_back(proj.project({a}, lines.color));
            m_vertices.push_back(proj.project({b}, lines.color));
        };
        const float s = room.halfExtent;
        // Seventeen lines each way, edges included. With a half extent of 4 they are 0.5 apart.
        for (int i = -8; i <= 8; ++i) {
            const float k = float(i) * s / 8;
            segment({k, 0.001f, -s}, {k, 0.001f, s});
            segment({-s, 0.001f, k}, {s, 0.001f, k});
        }
        lines.count = m_vertices.size() - lines.first;
        m_commands.push_back(lines);
    }
    emitFaces(layers.walls);
    emitFaces(layers.onWalls);
    emitFaces(layers.tables);
    emitFaces(layers.onTables);

    // The content: every shown shape.
    std::vector<Face> content;
    scene.root().forEach([&](SceneObject& o) {
        const Shape* shape = o.get<Shape>();
        if (!shape || !shape->isActive())
            return;
        if (shape->primitive == Shape::Primitive::Box) {
            boxFaces(o, shape->color, content);
            return;
        }
        Face f = quadFace(o, shape->color);
        // A sprite takes precedence over a raw image on the same object, and within a sprite its
        // run-time texture over its file. A shape with neither stays a plain quad in its colour.
        if (const Sprite* sp = shape->sprite) {
            f.textured = true;
            f.source.rect = sp->rect;
            if (sp->texture)
                f.source.texture = sp->texture;
            else
                f.source.file = (std::filesystem::path(scene.services().assetRoot) / sp->path).string();
        } else if (const RawImage* raw = o.get<RawImage>(); raw && raw->enabled() && raw->texture) {
            f.textured = true;
            f.source.texture = raw->texture;
            f.source.rect = {0, 0, float(raw->texture->width), float(raw->texture->height)};
        }
        content.push_back(std::move(f));
    });
    emitFaces(content);
}

void LegacyRenderer::recordUi(Scene& scene)
{
    const float h = float(m_options.height);
    const std::string root = scene.services().assetRoot;
    // The event system's order is kept, so a later graphic covers an earlier one.
    for (Graphic* g : scene.eventSystem().drawList()) {
        const UIRect* r = g->object().uiRect();
        if (!r || g->color.a <= 0)
            continue;
        // A copy, because fitting the picture and partial filling change it below.
        Rect rect = r->screenRect();
        if (rect.w <= 0 || rect.h <= 0)
            continue;
        if (auto* text = dynamic_cast<Text*>(g)) {
            if (text->text.empty())
                continue;
            const Canvas* canvas = r->canvas();
            Command cmd = command(Command::Kind::Text, g->color);
            cmd.dst = toSdl(rect, h);
            cmd.text = text->text;
            // The font size is in canvas units: size 40 on a canvas scaled by 1.5 is drawn at 60
            // pixels.
            cmd.fontPixels = text->fontSize * (canvas ? canvas->scale() : 1.0f);
            cmd.align = text->align;
            m_commands.push_back(std::move(cmd));
            continue;
        }
        Source source;
        bool picture = false;
        if (auto* image = dynamic_cast<Image*>(g)) {
            if (const Sprite* sp = image->sprite) {
                picture = true;
                source.rect = sp->rect;
                if (sp->texture)
                    source.texture = sp->texture;
                else
                    source.file = (std::filesystem::path(root) / sp->path).string();
                if (image->preserveAspect && source.rect.w > 0 && source.rect.h > 0) {
                    // The largest size that fits without distortion, centred. A 200 x 100 sprite
                    // in a 300 x 300 rectangle gets k = 1.5, so it becomes 300 x 150 and moves in
                    // by 75 vertically.
                    const float k = std::min(rect.w / source.rect.w, rect.h / source.rect.h);
                    const float w = source.rect.w * k, hh = source.rect.h * k;
                    rect = {rect.x + (rect.w - w) / 2, rect.y + (rect.h - hh) / 2, w, hh};
                }
            }
            // Target and source widths shrink together, so a bar at 0.25 shows the left quarter of
            // its picture unstretched. This follows the aspect fit, which needs the full source
            // width.
            if (image->filled) {
                const float fill = std::clamp(image->fillAmount, 0.0f, 1.0f);
                if (fill <= 0)
                    continue;
                rect.w *= fill;
                source.rect.w *= fill;
            }
        } else if (auto* raw = dynamic_cast<RawImage*>(g); raw && raw->texture) {
            picture = true;
            source.texture = raw->texture;
            source.rect = {0, 0, float(raw->texture->width), float(raw->texture->height)};
        }
        // A graphic without a picture becomes a plain rectangle in its colour.
        Command cmd = command(picture ? Command::Kind::Picture : Command::Kind::Fill, g->color);
        cmd.dst = toSdl(rect, h);
        cmd.source = std::move(source);
        m_commands.push_back(std::move(cmd));
    }
}

// ---- rasterization ----------------------------------------------------------------------

bool LegacyRenderer::ensureTarget()
{
    // An existing renderer means the setup was completed. After a failure it is still null, so the
    // next rasterize() tries again and the steps already done are skipped or have been undone.
    if (m_renderer)
        return true;
    if (!m_ttf) {
        if (TTF_Init() != 0) {
            fail(std::string("no font engine: ") + TTF_GetError());
            return false;
        }
        m_ttf = true;
    }
    if (m_options.target == Target::Window && !openWindow())
        return false;
    m_surface = SDL_CreateRGBSurfaceWithFormat(0, m_options.width, m_options.height, 32, SDL_PIXELFORMAT_XRGB8888);
    if (!m_surface) {
        fail(std::string("no drawing surface: ") + SDL_GetError());
        return false;
    }
    m_renderer = SDL_CreateSoftwareRenderer(m_surface);
    if (!m_renderer) {
        fail(std::string("no software renderer: ") + SDL_GetError());
        // Freed so that a later attempt does not leak it, and so that a surface exists just when a
        // renderer does.
        SDL_FreeSurface(m_surface);
        m_surface = nullptr;
        return false;
    }
    return true;
}

TTF_Font* LegacyRenderer::font(int pixels)
{
    auto it = m_fonts.find(pixels);
    if (it != m_fonts.end())
        return it->second;
    TTF_Font* f = TTF_OpenFont(m_options.fontFile.c_str(), pixels);
    if (!f)
        fail("no font " + m_options.fontFile + ": " + TTF_GetError());
    // A failed open is stored as null as well, so the file is not tried again for this size.
    m_fonts[pixels] = f;
    return f;
}

SDL_Texture* LegacyRenderer::fileTexture(const std::string& file)
{
    auto it = m_files.find(file);
    if (it != m_files.end())
        return it->second;
    SDL_Texture* t = nullptr;
    if (SDL_Surface* s = IMG_Load(file.c_str())) {
        t = SDL_CreateTextureFromSurface(m_renderer, s);
        SDL_FreeSurface(s);
    }
    if (!t)
        fail("cannot load the picture " + std::filesystem::path(file).filename().string() + ": " + IMG_GetError());
    else
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    // Failures are remembered as null, which spares reading the disk every frame; callers then
    // draw a plain shape instead.
    m_files[file] = t;
    return t;
}

// Uploads just the source rectangle of a picture held in memory. Nothing is cached, so changed
// pixels show up in the next rasterized frame; the texture lives until the end of rasterize().
SDL_Texture* LegacyRenderer::runtimeTexture(const Source& s)
{
    const Texture& tex = *s.texture;
    const int channels = tex.channels == 4 ? 4 : 3;
    const int x0 = std::clamp(int(s.rect.x), 0, tex.width), y0 = std::clamp(int(s.rect.y), 0, tex.height);
    // Rounds outwards so that partly covered pixels are included: x = 10.4 with width 20.2 ends at
    // 30.6 and gives columns 10 to 30. The lower bound x0 keeps the width from going negative.
    const int x1 = std::clamp(int(std::ceil(s.rect.x + s.rect.w)), x0, tex.width);
    const int y1 = std::clamp(int(std::ceil(s.rect.y + s.rect.h)), y0, tex.height);
    const int w = x1 - x0, h = y1 - y0;
    // The size check keeps the row copies below inside the pixel buffer when it is shorter than
    // the stated dimensions.
    if (w <= 0 || h <= 0 || tex.pixels.size() < std::size_t(tex.width) * std::size_t(tex.height) * std::size_t(channels))
        return nullptr;
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, w, h, channels * 8, channels == 4 ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24);
    if (!surf)
        return nullptr;
    // The texture's rows are bottom-up; SDL's top-down.
    for (int row = 0; row < h; ++row) {
        // The first output row is the top one of the rectangle: with y0 = 20 and y1 = 50, row 0
        // reads texture row 49. Rows are copied one by one because the surface's pitch may include
        // padding.
        const std::uint8_t* from = tex.pixels.data() + (std::size_t(y1 - 1 - row) * std::size_t(tex.width) + std::size_t(x0)) * std::size_t(channels);
        std::memcpy(static_cast<std::uint8_t*>(surf->pixels) + std::size_t(row) * std::size_t(surf->pitch), from, std::size_t(w) * std::size_t(channels));
    }
    SDL_Texture* t = SDL_CreateTextureFromSurface(m_renderer, surf);
    SDL_FreeSurface(surf);
    if (t) {
        SDL_SetTextureBlendMode(t, channels == 4 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        m_frameTextures.push_back(t);
    }
    return t;
}

// One texture for each line and size, rendered in white so that the caller can tint it to whatever
// colour it needs. Marking an entry as used saves it from the sweep at the end of rasterize().
SDL_Texture* LegacyRenderer::textTexture(const std::string& line, int pixels, TTF_Font* f)
{
    const auto key = std::make_pair(pixels, line);
    auto it = m_texts.find(key);
    if (it != m_texts.end()) {
        it->second.used = true;
        return it->second.texture;
    }
    SDL_Surface* s = TTF_RenderUTF8_Blended(f, line.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s)
        return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(m_renderer, s);
    const int w = s->w, h = s->h;
    SDL_FreeSurface(s);
    if (!t)
        return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    m_texts[key] = {t, w, h, true};
    return t;
}

bool LegacyRenderer::rasterize()
{
    // The surface already shows the recorded frame, so repeated captures cost no new drawing.
    if (!m_stale)
        return m_renderer != nullptr;
    if (!ensureTarget())
        return false;
    // Cleared only once the target exists; a failed setup leaves the frame stale, to be tried
    // again.
    m_stale = false;
    ++m_framesDrawn;
    // Start of a mark and sweep: textTexture marks what this frame shows, and the loop at the end
    // destroys the rest.
    for (auto& [k, t] : m_texts)
        t.used = false;

    auto setColor = [&](Color c) {
        SDL_SetRenderDrawColor(m_renderer, channel(c.r), channel(c.g), channel(c.b), channel(c.a));
        // Opaque drawing skips blending, which is several times faster in software.
        SDL_SetRenderDrawBlendMode(m_renderer, c.a >= 1 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    };
    auto modulate = [&](SDL_Texture* t, Color c) {
        SDL_SetTextureColorMod(t, channel(c.r), channel(c.g), channel(c.b));
        SDL_SetTextureAlphaMod(t, channel(c.a));
    };
    auto sourceTexture = [&](const Source& s) -> SDL_Texture* { return s.texture ? runtimeTexture(s) : fileTexture(s.file); };

    std::vector<SDL_Vertex> verts;
    for (const Command& c : m_commands) {
        const SDL_FRect dst = frect(c.dst);
        switch (c.kind) {
        case Command::Kind::Clear:
            SDL_SetRenderDrawColor(m_renderer, channel(c.color.r), channel(c.color.g), channel(c.color.b), 255);
            SDL_RenderClear(m_renderer);
            break;
        case Command::Kind::Triangles: {
            SDL_Texture* tex = nullptr;
            // Texture coordinates run over the sprite's rectangle: run-time pictures are
            // uploaded as just that rectangle, files are mapped into it here.
            float u0 = 0, v0 = 0, us = 1, vs = 1;
            if (!c.source.file.empty() || c.source.texture) {
                tex = sourceTexture(c.source);
                int tw = 0, th = 0;
                // Applies to file pictures with a known rectangle. A run-time picture was uploaded
                // already cut to it, so its coordinates stay 0 to 1.
                if (tex && !c.source.texture && SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th) == 0 && tw > 0 && th > 0 && c.source.rect.w > 0) {
                    u0 = c.source.rect.x / float(tw);
                    us = c.source.rect.w / float(tw);
                    // The rectangle counts from the bottom, v from the top. In a picture 1024
                    // high, a sprite at y = 0 with height 256 starts at (1024 - 256) / 1024 =
                    // 0.75, and with vs = 0.25 its lower edge is at 1.
                    v0 = (float(th) - c.source.rect.y - c.source.rect.h) / float(th);
                    vs = c.source.rect.h / float(th);
                }
                // A cached texture keeps the tint of its last use, so it must be reset here or the
                // colour would be applied on top of an old one.
                if (tex)
                    modulate(tex, Color{1, 1, 1, 1}); // the vertices carry the colour
            }
            verts.clear();
            for (std::size_t i = c.first; i < c.first + c.count; ++i) {
                const Vertex& v = m_vertices[i];
                const Color vc = tex ? c.color : v.color;
                verts.push_back({{v.x, v.y}, {channel(vc.r), channel(vc.g), channel(vc.b), channel(vc.a)}, {u0 + v.u * us, v0 + v.v * vs}});
            }
            SDL_SetRenderDrawBlendMode(m_renderer, c.color.a >= 1 && !tex ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            SDL_RenderGeometry(m_renderer, tex, verts.data(), int(verts.size()), nullptr, 0);
            break;
        }
        case Command::Kind::Lines:
            setColor(c.color);
            // Two vertices make a line; the bound on i + 1 keeps an unpaired last one from being
            // read past the range.
            for (std::size_t i = c.first; i + 1 < c.first + c.count; i += 2)
                SDL_RenderDrawLineF(m_renderer, m_vertices[i].x, m_vertices[i].y, m_vertices[i + 1].x, m_vertices[i + 1].y);
            break;
        case Command::Kind::Fill:
            setColor(c.color);
            SDL_RenderFillRectF(m_renderer, &dst);
            break;
        case Command::Kind::Picture: {
            SDL_Texture* tex = sourceTexture(c.source);
            // A picture that cannot be had leaves a rectangle in its colour, so the layout stays
            // visible.
            if (!tex) {
                setColor(c.color);
                SDL_RenderFillRectF(m_renderer, &dst);
                break;
            }
            modulate(tex, c.color);
            SDL_Rect src{};
            const SDL_Rect* srcp = nullptr;
            if (!c.source.texture) {
                // File pictures: the sprite's rectangle, origin bottom-left, in SDL's top-left terms.
                int tw = 0, th = 0;
                SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
                // Flips the rectangle within the file: with a height of 512, y = 100 and h = 50,
                // the top row is 512 - 150 = 362.
                src = {int(c.source.rect.x), th - int(c.source.rect.y + c.source.rect.h), int(std::lround(c.source.rect.w)), int(c.source.rect.h)};
                srcp = &src;
            }
            SDL_RenderCopyF(m_renderer, tex, srcp, &dst);
            break;
        }
        case Command::Kind::Text: {
            const int px = std::max(1, int(std::lround(c.fontPixels)));
            TTF_Font* f = font(px);
            if (!f)
                break;
            const std::vector<std::string> lines = splitLines(c.text);
            const int skip = TTF_FontLineSkip(f);
            // Centres the block of lines in its rectangle: two lines of 30 in a height of 100
            // start 20 below the top.
            float y = c.dst.y + (c.dst.h - float(skip) * float(lines.size())) / 2;
            for (const std::string& line : lines) {
                if (!line.empty()) {
                    if (SDL_Texture* t = textTexture(line, px, f)) {
                        // textTexture has just found or added this entry, so the lookup inserts
                        // nothing; it fetches the size needed for alignment.
                        const CachedText& ct = m_texts[{px, line}];
                        float x = c.dst.x + (c.dst.w - float(ct.w)) / 2;
                        if (c.align == Text::Align::Left)
                            x = c.dst.x;
                        else if (c.align == Text::Align::Right)
                            x = c.dst.x + c.dst.w - float(ct.w);
                        modulate(t, c.color);
                        const SDL_FRect d{x, y, float(ct.w), float(ct.h)};
                        SDL_RenderCopyF(m_renderer, t, nullptr, &d);
                    }
                }
                // Outside the test for empty lines, so that a blank line still moves the next one
                // down.
                y += float(skip);
            }
            break;
        }
        }
    }
    // SDL queues drawing commands. They must reach the surface before present() or capture() reads
    // it, and before the textures they use are destroyed.
    SDL_RenderFlush(m_renderer);
    for (SDL_Texture* t : m_frameTextures)
        SDL_DestroyTexture(t);
    m_frameTextures.clear();
    // Texts not shown in this frame are made again when they come back.
    for (auto it = m_texts.begin(); it != m_texts.end();) {
        if (!it->second.used) {
            SDL_DestroyTexture(it->second.texture);
            it = m_texts.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

// Resolves a marker picture to a full path, or to an empty string when there is no such file. The
// answer is kept for the renderer's lifetime, so a file added later is not noticed.
std::string LegacyRenderer::roomPicture(const Scene& scene, const std::string& relative)
{
    const std::string full = (std::filesystem::path(scene.services().assetRoot) / relative).string();
    auto it = m_roomPictures.find(full);
    if (it == m_roomPictures.end()) {
        // A scene without the marker pictures gets plain squares, not an error each frame.
        std::error_code ec;
        it = m_roomPictures.emplace(full, std::filesystem::is_regular_file(full, ec) ? full : std::string()).first;
    }
    return it->second;
}

bool LegacyRenderer::openWindow()
{
    if (m_window)
        return true;
    if (!m_video) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            fail(std::string("no video: ") + SDL_GetError());
            return false;
        }
        // Remembered so that a second attempt does not initialize the subsystem again and the
        // destructor quits it once.
        m_video = true;
    }
    // Without a window system SDL falls back to drivers whose windows nobody sees.
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // Such a driver is refused unless the environment variable asks for one; an empty variable
    // counts as not asking.
    if (const char* driver = SDL_GetCurrentVideoDriver();
        driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) && !(asked && *asked)) {
        fail("no display: SDL found no window system to show a window on");
        return false;
    }
    // The picture is made in software; on X11 it reaches the window fastest as it is (shared
    // memory), not through an OpenGL texture, which on a machine without a graphics card is
    // itself drawn in software. Other drivers keep SDL's choice; the environment's
    // SDL_FRAMEBUFFER_ACCELERATION still wins over this.
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "x11") == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    float scale = m_options.windowScale;
    if (scale <= 0) {
        // These values stay in use when the display cannot be queried.
        SDL_Rect usable{0, 0, 1280, 720};
        SDL_GetDisplayUsableBounds(0, &usable);
        // Fits the picture into 90 percent of the usable area and never enlarges it. For 1080 x
        // 2340 on 1280 x 720 the height decides: 648 / 2340 is about 0.277, giving a window of 299
        // x 648.
        scale = std::min({1.0f, 0.9f * float(usable.w) / float(m_options.width), 0.9f * float(usable.h) / float(m_options.height)});
    }
    const int w = std::max(1, int(std::lround(float(m_options.width) * scale)));
    const int h = std::max(1, int(std::lround(float(m_options.height) * scale)));
    m_window = SDL_CreateWindow(m_options.windowTitle.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_RESIZABLE);
    if (!m_window) {
        fail(std::string("no window: ") + SDL_GetError());
        return false;
    }
    return true;
}

// Zero by zero without a window; pictureRect() is then empty and windowToScreen() answers with the
// origin.
Vec2 LegacyRenderer::windowSize() const
{
    int w = 0, h = 0;
    if (m_window)
        SDL_GetWindowSize(m_window, &w, &h);
    return {float(w), float(h)};
}

Rect LegacyRenderer::letterbox(int width, int height, int windowW, int windowH)
{
    if (width <= 0 || height <= 0 || windowW <= 0 || windowH <= 0)
        return {0, 0, 0, 0};
    // The smaller ratio keeps the whole picture visible. A 100 x 200 picture in a 300 x 400 window
    // gets k = 2, so it is 200 x 400 with bars 50 wide at the left and right.
    const float k = std::min(float(windowW) / float(width), float(windowH) / float(height));
    const float w = std::max(1.0f, std::floor(float(width) * k)), h = std::max(1.0f, std::floor(float(height) * k));
    return {std::floor((float(windowW) - w) / 2), std::floor((float(windowH) - h) / 2), w, h};
}

Rect LegacyRenderer::pictureRect() const
{
    const Vec2 size = windowSize();
    return letterbox(m_options.width, m_options.height, int(size.x), int(size.y));
}

// The inverse of the letterbox, with y flipped to run upwards. For a 100 x 200 screen shown at 200
// x 400 with x = 50, the window point (150, 100) becomes (50, 150). Points on the bars are clamped
// to the nearest edge of the screen.
Vec2 LegacyRenderer::windowToScreen(float x, float y) const
{
    const Rect r = pictureRect();
    if (r.w <= 0 || r.h <= 0)
        return {0, 0};
    const float W = float(m_options.width), H = float(m_options.height);
    const float sx = std::clamp((x - r.x) * W / r.w, 0.0f, W);
    const float sy = std::clamp((y - r.y) * H / r.h, 0.0f, H);
    return {sx, H - sy};
}

void LegacyRenderer::present()
{
    if (!m_window || !m_surface)
        return;
    // Asked for on each call, because resizing the window invalidates the earlier surface.
    SDL_Surface* ws = SDL_GetWindowSurface(m_window);
    if (!ws)
        return;
    const Rect r = letterbox(m_surface->w, m_surface->h, ws->w, ws->h);
    // Blackens the whole window first, so the bars hold nothing from an earlier frame or overlay.
    SDL_FillRect(ws, nullptr, SDL_MapRGB(ws->format, 0, 0, 0));
    SDL_Rect dst{int(r.x), int(r.y), int(r.w), int(r.h)};
    // Smooth scaling needs the same pixel format on both sides; else SDL's nearest-pixel one.
    if (dst.w > 0 && dst.h > 0 && (ws->format->format != m_surface->format->format || SDL_SoftStretchLinear(m_surface, nullptr, ws, &dst) != 0))
        SDL_BlitScaled(m_surface, nullptr, ws, &dst);
    // Drawn on the window's surface and not on the renderer's own, so captures do not contain the
    // overlay.
    drawOverlay(ws);
    SDL_UpdateWindowSurface(m_window);
}

void LegacyRenderer::drawOverlay(SDL_Surface* ws)
{
    if (m_overlay.empty())
        return;
    // As large as reads well, smaller when the widest line would not fit the window.
    int px = std::clamp(ws->h / 42, 9, 20);
    TTF_Font* f = nullptr;
    // Tries smaller sizes until the widest line and its padding fit, stopping at 9 pixels even if
    // they do not. A window 975 high starts at 20, since 975 / 42 = 23 is clamped.
    for (;; --px) {
        f = font(px);
        if (!f)
            return;
        int widest = 0;
        for (const std::string& line : m_overlay) {
            int w = 0, h = 0;
            if (!line.empty() && TTF_SizeUTF8(f, line.c_str(), &w, &h) == 0)
                widest = std::max(widest, w);
        }
        if (px <= 9 || widest + 2 * px <= ws->w)
            break;
    }
    std::vector<SDL_Surface*> rendered;
    int width = 0;
    const int skip = TTF_FontLineSkip(f);
    for (const std::string& line : m_overlay) {
        SDL_Surface* s = line.empty() ? nullptr : TTF_RenderUTF8_Blended(f, line.c_str(), SDL_Color{255, 255, 255, 255});
        if (s)
            width = std::max(width, s->w);
        // Empty or failed lines are stored as null, which keeps their place in the line spacing.
        rendered.push_back(s);
    }
    const int pad = px;
    const int boxW = std::min(ws->w, width + 2 * pad), boxH = std::min(ws->h, skip * int(rendered.size()) + 2 * pad);
    SDL_Rect box{(ws->w - boxW) / 2, (ws->h - boxH) / 2, boxW, boxH};
    if (SDL_Surface* shade = SDL_CreateRGBSurfaceWithFormat(0, boxW, boxH, 32, SDL_PIXELFORMAT_ARGB8888)) {
        SDL_FillRect(shade, nullptr, SDL_MapRGBA(shade->format, 16, 16, 24, 215));
        SDL_SetSurfaceBlendMode(shade, SDL_BLENDMODE_BLEND);
        // The blit writes the clipped area back into box. The box was limited to the window's
        // size, so it is unchanged and can still position the text below.
        SDL_BlitSurface(shade, nullptr, ws, &box);
        SDL_FreeSurface(shade);
    }
    int y = box.y + pad;
    for (SDL_Surface* s : rendered) {
        if (s) {
            SDL_Rect at{box.x + pad, y, s->w, s->h};
            SDL_BlitSurface(s, nullptr, ws, &at);
            SDL_FreeSurface(s);
        }
        y += skip;
    }
}

bool LegacyRenderer::capture(Texture& out)
{
    // False before the first draw(). In on-demand mode this call does the rasterizing, so its cost
    // falls on the capture.
    if (!m_recorded || !rasterize())
        return false;
    const int w = m_surface->w, h = m_surface->h;
    out.width = w;
    out.height = h;
    out.channels = 3;
    // Packed RGB with the bottom row first, the layout runtimeTexture expects of an engine
    // texture. Resizing lets a caller reuse the same buffer for several captures.
    out.pixels.resize(std::size_t(w) * std::size_t(h) * 3);
    if (SDL_MUSTLOCK(m_surface))
        SDL_LockSurface(m_surface);
    convertRows(static_cast<const std::uint8_t*>(m_surface->pixels), m_surface->pitch, out.pixels.data(), w, h);
    if (SDL_MUSTLOCK(m_surface))
        SDL_UnlockSurface(m_surface);
    return true;
}

} // namespace legacy
