#include "platform/sim/RoomRaster.h"

#include "engine/math/Trig.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

// How a frame is drawn:
//  1. Every front-facing surface of the room is taken to the camera frame (double), cut by the
//     near plane and by a guard band a little outside the picture (so that projected corners
//     stay small), projected and snapped to 1/256 px.
//  2. The picture is drawn in bands of rows. In a band each surface is rasterised into four
//     sample planes (a rotated-grid pattern) with exact integer edge tests and a top-left rule,
//     so surfaces that share an edge leave no gap; each sample keeps the nearest surface (1/Z,
//     exact from the surface's plane, in float).
//  3. Each pixel is then shaded once per distinct surface among its samples, at its centre,
//     and the four samples are averaged: flat colours, the floor's grid (antialiased lines of
//     about a pixel), or a marker picture (perspective-correct, trilinear from a mip chain).
//
// Edges cut by the clip planes are computed from the two corners in one fixed order, so a corner
// shared by two surfaces is cut to the same bits in both.

namespace sim {

namespace {

struct D3 {
    double x = 0, y = 0, z = 0;
};
D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
D3 d3(eng::Vec3 v) { return {double(v.x), double(v.y), double(v.z)}; }
bool lexLess(D3 a, D3 b)
{
    if (a.x != b.x)
        return a.x < b.x;
    if (a.y != b.y)
        return a.y < b.y;
    return a.z < b.z;
}

constexpr int kSub = 256;   // sub-pixel steps of the snapped corners
constexpr int kSamples = 4; // rotated grid: every sample on its own row and column
constexpr int kSampleX[kSamples] = {96, 224, 32, 160};
constexpr int kSampleY[kSamples] = {32, 96, 160, 224};
// A band's sample planes (rows x 4 samples x 8 bytes) stay in a core's own cache: 276 KB at
// the phone's 1080 px (16 rows, twice that, were measurably slower).
constexpr int kBandRows = 8;
constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr int kMaxCorners = 16; // 4, plus one for each of the five clip planes, with room
constexpr double kGuard = 64;   // px beyond the picture where the guard planes cut
constexpr int kMaxSide = 16384;
constexpr int kMaxTaps = 6; // texture taps along a steeply seen picture's footprint

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

Rgb parseRgb(const char* text)
{
    eng::Color c{0.5f, 0.5f, 0.5f, 1};
    eng::parseHtmlColor(text, c);
    auto ch = [](float f) { return std::uint8_t(std::clamp(int(f * 255.0f + 0.5f), 0, 255)); };
    return {ch(c.r), ch(c.g), ch(c.b)};
}

std::uint8_t luma(int r, int g, int b) { return std::uint8_t((77 * r + 150 * g + 29 * b + 128) >> 8); }

// The camera's pose as a rotation matrix (rows: the camera's axes in the world) and eye.
struct Frame {
    D3 ax, ay, az, eye;
    explicit Frame(const eng::Pose& pose)
    {
        double x = pose.rotation.x, y = pose.rotation.y, z = pose.rotation.z, w = pose.rotation.w;
        const double n = std::sqrt(x * x + y * y + z * z + w * w);
        if (n > 0) {
            x /= n, y /= n, z /= n, w /= n;
        } else {
            x = y = z = 0, w = 1;
        }
        ax = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
        ay = {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)};
        az = {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
        eye = d3(pose.position);
    }
    D3 toCamera(D3 world) const
    {
        const D3 d = world - eye;
        return {dot(ax, d), dot(ay, d), dot(az, d)};
    }
    D3 dirToCamera(D3 world) const { return {dot(ax, world), dot(ay, world), dot(az, world)}; }
};

bool usable(const PinholeCamera& c)
{
    return c.width >= 1 && c.height >= 1 && c.width <= kMaxSide && c.height <= kMaxSide && std::isfinite(c.fx) &&
           std::isfinite(c.fy) && std::isfinite(c.cx) && std::isfinite(c.cy) && c.fx > 0 && c.fy > 0 &&
           std::fabs(c.cx) < 4 * kMaxSide && std::fabs(c.cy) < 4 * kMaxSide && c.nearClip > 0 && c.nearClip < 1e6;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) // b > 0
{
    std::int64_t q = a / b;
    if ((a % b) != 0 && a < 0)
        --q;
    return q;
}

// A linear form of the picture coordinates (pixel-edge coordinates: pixel i spans [i, i + 1)).
struct Lin {
    float a = 0, b = 0, c = 0;
    float at(float x, float y) const { return a * x + b * y + c; }
};

enum class Paint : std::uint8_t { Flat, Floor, Picture };

// How a drawing stores its pixels: grey bytes, R G B bytes, or words 0xFFRRGGBB (the
// renderer's own, written in place so that the picture is not widened in a second pass).
constexpr int kGreyBytes = 1, kRgbBytes = 3, kXrgbWords = 4;
template <int Out>
constexpr int kChannelsOf = Out == kXrgbWords ? 3 : Out; // channels shaded
template <int Out>
constexpr int kBytesOf = Out;

inline std::uint32_t xrgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }

// Pixel i of a row, from its shaded channels.
template <int Out>
inline void storePixel(std::uint8_t* dst, int i, const std::uint8_t* c)
{
    if constexpr (Out == kXrgbWords) {
        const std::uint32_t w = xrgb(c[0], c[1], c[2]);
        std::memcpy(dst + 4 * i, &w, 4);
    } else {
        for (int k = 0; k < Out; ++k)
            dst[i * Out + k] = c[k];
    }
}

// A level's texels with a row and one texel more, never weighted: the filter reads texel pairs
// (x, x + 1) on rows (y, y + 1) without clamping each.
std::size_t paddedSize(int w, int h) { return std::size_t(w) * std::size_t(h + 1) + 1; }

struct MipLevel {
    int w = 0, h = 0;
    std::vector<std::uint32_t> rgb; // R | G << 8 | B << 16, rows top-down
    std::vector<std::uint8_t> grey;
};

struct Picture {
    std::string relative;
    std::vector<MipLevel> levels; // empty: not set
};

struct Surface {
    std::array<D3, 4> corners;
    D3 normal; // front side
    Paint paint = Paint::Flat;
    Rgb rgb;
    std::uint8_t grey = 0;
    Rgb line; // the floor's grid
    std::uint8_t lineGrey = 0;
    int picture = -1;
    // Parametrisation origin + s * e1 + t * e2: (s, t) are the picture's (x, y) in [0, 1],
    // or the floor's world x and z.
    D3 origin, e1, e2;
};

// How a picture is sampled at one pixel.
struct Footprint {
    float u = 0, v = 0;   // centre, picture coordinates in [0, 1] (not yet clamped)
    float du = 0, dv = 0; // the longer axis, a pixel step
    int taps = 1, level = 0, blend = 0;
};

// A surface as this frame sees it.
struct Prepared {
    int surface = 0;
    int n = 0;
    std::int64_t x[kMaxCorners], y[kMaxCorners];
    std::int64_t dx[kMaxCorners], dy[kMaxCorners];
    int bias[kMaxCorners];
    int rowFirst = 0, rowLast = -1;
    Paint paint = Paint::Flat;
    Rgb rgb, line;
    std::uint8_t grey = 0, lineGrey = 0;
    const std::vector<MipLevel>* levels = nullptr;
    Lin invZ;
    Lin s, t, w; // parameters s / w and t / w
};

// One drawing thread's sample planes: kSamples planes of kBandRows rows.
struct Scratch {
    std::vector<float> depth;
    std::vector<std::uint32_t> ids;
    int width = 0;
    void fit(int w)
    {
        if (width >= w)
            return;
        depth.assign(std::size_t(kBandRows) * std::size_t(w) * kSamples, 0.0f);
        ids.assign(depth.size(), 0xFFFFFFFF);
        width = w;
    }
};

} // namespace

struct RoomRaster::Impl {
    std::vector<Surface> surfaces;
    std::vector<Picture> pictures;
    bool grid = true;
    float gridStep = 0.5f, invGridStep = 2.0f;
    Rgb background = parseRgb("#E4E0D8");

    // Per-frame scratch (one drawing call at a time per object).
    mutable std::vector<Prepared> prepared;
    mutable std::vector<Scratch> scratch; // one for each drawing thread

    // The frame being drawn, shared out by bands among the helpers and the calling thread.
    struct Job {
        const PinholeCamera* cam = nullptr;
        std::uint8_t* out = nullptr;
        int stride = 0, channels = 1, bands = 0;
        std::atomic<int> next{0};
    };
    mutable Job job;
    std::vector<std::thread> helpers;
    mutable std::mutex poolMutex;
    mutable std::condition_variable wake, finished;
    mutable std::uint64_t generation = 0;
    mutable int busy = 0;
    bool stopping = false;

    ~Impl() { stopHelpers(); }
    void startHelpers(int count);
    void stopHelpers();
    void helperLoop(int index, std::uint64_t seen);
    void runBands(int worker) const;

    void addQuad(const std::array<eng::Vec3, 4>& c, Paint paint, Rgb rgb)
    {
        Surface s;
        for (int i = 0; i < 4; ++i)
            s.corners[std::size_t(i)] = d3(c[std::size_t(i)]);
        s.normal = cross(s.corners[1] - s.corners[0], s.corners[2] - s.corners[0]);
        s.paint = paint;
        s.rgb = rgb;
        s.grey = luma(rgb.r, rgb.g, rgb.b);
        s.origin = s.corners[0];
        surfaces.push_back(s);
    }

    template <int Channels>
    void draw(const eng::Pose& pose, const PinholeCamera& cam, std::uint8_t* out, int stride) const;
    void prepare(const Frame& frame, const PinholeCamera& cam) const;
    void rasterBand(Scratch& sc, int row0, int rows, int width) const;
    template <int Channels>
    void colourAt(const Prepared& p, float x, float y, int* out) const;
    // Out: how resolved pixels are stored (kGreyBytes, kRgbBytes, kXrgbWords).
    template <int Out>
    bool pictureFour(const Prepared& p, int x, float y, std::uint8_t* dst) const;
    template <int Out>
    void resolveRow(const Scratch& sc, int bandRow, int row, int width, std::uint8_t* dst) const;
};

namespace {

// The four front corners of an axis-aligned box's faces, outward.
std::array<std::array<eng::Vec3, 4>, 6> boxFaces(eng::Vec3 c, eng::Vec3 size)
{
    const eng::Vec3 h = size * 0.5f;
    auto P = [&](float x, float y, float z) { return eng::Vec3{c.x + x * h.x, c.y + y * h.y, c.z + z * h.z}; };
    return {{
        {P(-1, -1, -1), P(-1, 1, -1), P(1, 1, -1), P(1, -1, -1)},
        {P(-1, -1, 1), P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1)},
        {P(-1, -1, -1), P(-1, -1, 1), P(-1, 1, 1), P(-1, 1, -1)},
        {P(1, -1, -1), P(1, 1, -1), P(1, 1, 1), P(1, -1, 1)},
        {P(-1, 1, -1), P(-1, 1, 1), P(1, 1, 1), P(1, 1, -1)},
        {P(-1, -1, -1), P(1, -1, -1), P(1, -1, 1), P(-1, -1, 1)},
    }};
}

} // namespace

PinholeCamera PinholeCamera::fromVerticalFov(int width, int height, double verticalFovDegrees)
{
    PinholeCamera c;
    c.width = width;
    c.height = height;
    // The engine's tangent, which gives the same bits on every machine, unlike the C library's.
    const double half = verticalFovDegrees * 0.5 * 3.14159265358979323846 / 180.0;
    c.fy = double(height) * 0.5 / double(eng::math::tan(float(half)));
    c.fx = c.fy;
    c.cx = (double(width) - 1) * 0.5;
    c.cy = (double(height) - 1) * 0.5;
    return c;
}

RoomRaster::RoomRaster(const SimRoom& room) : m_impl(std::make_unique<Impl>())
{
    Impl& m = *m_impl;
    m.gridStep = room.halfExtent / 8;
    m.invGridStep = 1 / m.gridStep;
    for (const RoomQuad& q : room.floorAndCeiling) {
        m.addQuad(q.corners, Paint::Flat, parseRgb(q.color));
        Surface& s = m.surfaces.back();
        const double len = std::sqrt(dot(s.normal, s.normal));
        if (len > 0 && s.normal.y > 0.99 * len) { // the floor: facing up
            s.paint = Paint::Floor;
            s.line = parseRgb("#7A5F43");
            s.lineGrey = luma(s.line.r, s.line.g, s.line.b);
            s.origin = {0, s.corners[0].y, 0};
            s.e1 = {1, 0, 0};
            s.e2 = {0, 0, 1};
        }
    }
    for (const RoomQuad& q : room.walls)
        m.addQuad(q.corners, Paint::Flat, parseRgb(q.color));
    for (const RoomQuad& q : room.wallDecor)
        m.addQuad(q.corners, Paint::Flat, parseRgb(q.color));
    // The table's faces are shaded by a fixed light, as the app's renderer shades boxes, so
    // that its edges show.
    const D3 light = [] {
        const D3 l{0.35, 0.85, -0.4};
        return l * (1 / std::sqrt(dot(l, l)));
    }();
    for (const RoomBox& b : room.furniture) {
        const Rgb base = parseRgb(b.color);
        for (const auto& face : boxFaces(b.center, b.size)) {
            m.addQuad(face, Paint::Flat, base);
            Surface& s = m.surfaces.back();
            const D3 n = s.normal * (1 / std::sqrt(dot(s.normal, s.normal)));
            const double f = 0.62 + 0.38 * std::max(0.0, dot(n, light));
            auto sh = [f](std::uint8_t c) { return std::uint8_t(std::clamp(int(c * f + 0.5), 0, 255)); };
            s.rgb = {sh(base.r), sh(base.g), sh(base.b)};
            s.grey = luma(s.rgb.r, s.rgb.g, s.rgb.b);
        }
    }
    for (const RoomMarker& mk : room.markers) {
        // Bottom-left, top-left, top-right, bottom-right seen from the front.
        const auto c = mk.corners();
        m.addQuad(c, Paint::Flat, parseRgb("#808080"));
        Surface& s = m.surfaces.back();
        s.normal = d3(mk.normal()); // the marker's own front, whatever its corners' turn
        s.origin = d3(c[1]);
        s.e1 = d3(c[2]) - d3(c[1]);
        s.e2 = d3(c[0]) - d3(c[1]);
        int index = -1;
        for (std::size_t i = 0; i < m.pictures.size(); ++i)
            if (m.pictures[i].relative == mk.picture)
                index = int(i);
        if (index < 0) {
            m.pictures.push_back({mk.picture, {}});
            index = int(m.pictures.size()) - 1;
        }
        s.picture = index;
    }
    m.prepared.reserve(m.surfaces.size());
}

RoomRaster::~RoomRaster() = default;
RoomRaster::RoomRaster(RoomRaster&&) noexcept = default;
RoomRaster& RoomRaster::operator=(RoomRaster&&) noexcept = default;

void RoomRaster::setPicture(const std::string& relative, const eng::RgbImage& image)
{
    Impl& m = *m_impl;
    auto it = std::find_if(m.pictures.begin(), m.pictures.end(), [&](const Picture& p) { return p.relative == relative; });
    if (it == m.pictures.end())
        return;
    const int pictureIndex = int(it - m.pictures.begin());
    it->levels.clear();
    const bool valid = image.width > 0 && image.height > 0 && image.width <= kMaxSide && image.height <= kMaxSide &&
                       image.pixels.size() == std::size_t(image.width) * std::size_t(image.height) * 3;
    if (valid) {
        // The base level, rows turned top-down.
        MipLevel base;
        base.w = image.width;
        base.h = image.height;
        base.rgb.resize(paddedSize(base.w, base.h));
        base.grey.resize(paddedSize(base.w, base.h));
        for (int y = 0; y < base.h; ++y) {
            const std::uint8_t* src = image.pixels.data() + std::size_t(base.h - 1 - y) * std::size_t(base.w) * 3;
            for (int x = 0; x < base.w; ++x) {
                const std::size_t o = std::size_t(y) * std::size_t(base.w) + std::size_t(x);
                const std::uint8_t* t = src + 3 * x;
                base.rgb[o] = std::uint32_t(t[0]) | std::uint32_t(t[1]) << 8 | std::uint32_t(t[2]) << 16;
                base.grey[o] = luma(t[0], t[1], t[2]);
            }
        }
        it->levels.push_back(std::move(base));
        // Each further level averages 2 x 2 texels (an odd last row or column folds three in).
        while (it->levels.back().w > 1 || it->levels.back().h > 1) {
            const MipLevel& src = it->levels.back();
            MipLevel next;
            next.w = std::max(1, src.w / 2);
            next.h = std::max(1, src.h / 2);
            next.rgb.resize(paddedSize(next.w, next.h));
            next.grey.resize(paddedSize(next.w, next.h));
            for (int y = 0; y < next.h; ++y) {
                const int y0 = src.h == 1 ? 0 : 2 * y;
                const int y1 = src.h == 1 ? 1 : (y == next.h - 1 ? src.h : 2 * y + 2);
                for (int x = 0; x < next.w; ++x) {
                    const int x0 = src.w == 1 ? 0 : 2 * x;
                    const int x1 = src.w == 1 ? 1 : (x == next.w - 1 ? src.w : 2 * x + 2);
                    int sum[4] = {0, 0, 0, 0};
                    const int count = (y1 - y0) * (x1 - x0);
                    for (int yy = y0; yy < y1; ++yy)
                        for (int xx = x0; xx < x1; ++xx) {
                            const std::size_t i = std::size_t(yy) * std::size_t(src.w) + std::size_t(xx);
                            sum[0] += int(src.rgb[i] & 0xFF);
                            sum[1] += int(src.rgb[i] >> 8 & 0xFF);
                            sum[2] += int(src.rgb[i] >> 16 & 0xFF);
                            sum[3] += src.grey[i];
                        }
                    const std::size_t o = std::size_t(y) * std::size_t(next.w) + std::size_t(x);
                    std::uint32_t t = 0;
                    for (int k = 0; k < 3; ++k)
                        t |= std::uint32_t((sum[k] + count / 2) / count) << (8 * k);
                    next.rgb[o] = t;
                    next.grey[o] = std::uint8_t((sum[3] + count / 2) / count);
                }
            }
            it->levels.push_back(std::move(next));
        }
    }
    for (Surface& s : m.surfaces)
        if (s.picture == pictureIndex)
            s.paint = it->levels.empty() ? Paint::Flat : Paint::Picture;
}

std::vector<std::string> RoomRaster::missingPictures() const
{
    std::vector<std::string> out;
    for (const Picture& p : m_impl->pictures)
        if (p.levels.empty())
            out.push_back(p.relative);
    return out;
}

void RoomRaster::setFloorGrid(bool on) { m_impl->grid = on; }

void RoomRaster::setThreads(int count)
{
    count = std::clamp(count, 1, 64);
    m_impl->stopHelpers();
    m_impl->scratch.resize(1);
    if (count > 1)
        m_impl->startHelpers(count - 1);
}

std::optional<eng::Vec2> RoomRaster::project(const eng::Pose& cameraPose, const PinholeCamera& camera, eng::Vec3 world)
{
    const Frame frame(cameraPose);
    const D3 p = frame.toCamera(d3(world));
    if (!(p.z >= camera.nearClip))
        return std::nullopt;
    return eng::Vec2{float(camera.cx + camera.fx * p.x / p.z), float(camera.cy - camera.fy * p.y / p.z)};
}

void RoomRaster::drawGrey(const eng::Pose& cameraPose, const PinholeCamera& camera, std::uint8_t* out, int strideBytes) const
{
    m_impl->draw<1>(cameraPose, camera, out, strideBytes);
}

void RoomRaster::drawRgb(const eng::Pose& cameraPose, const PinholeCamera& camera, std::uint8_t* out, int strideBytes) const
{
    m_impl->draw<3>(cameraPose, camera, out, strideBytes);
}

void RoomRaster::drawXrgb(const eng::Pose& cameraPose, const PinholeCamera& camera, std::uint32_t* out, int stridePixels) const
{
    m_impl->draw<4>(cameraPose, camera, reinterpret_cast<std::uint8_t*>(out), stridePixels * 4);
}

// ---- setting up a frame -------------------------------------------------------------------

namespace {

struct Plane {
    D3 n;
    double d;
    double at(D3 p) const { return dot(n, p) + d; }
};

// Keeps the part of the polygon where the plane is >= 0. The cut point of an edge is computed
// from its lexically smaller corner, so both polygons sharing the edge get the same bits.
int clip(const D3* in, int n, D3* out, const Plane& plane)
{
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const D3 a = in[i], b = in[(i + 1) % n];
        const double da = plane.at(a), db = plane.at(b);
        if (da >= 0)
            out[m++] = a;
        if ((da >= 0) != (db >= 0)) {
            const bool aFirst = lexLess(a, b);
            const D3 p = aFirst ? a : b, q = aFirst ? b : a;
            const double dp = aFirst ? da : db, dq = aFirst ? db : da;
            out[m++] = p + (q - p) * (dp / (dp - dq));
        }
    }
    return m;
}

// q . r as a linear form of the pixel-edge coordinates, for the ray r = (X/Z, Y/Z, 1).
Lin rayForm(D3 q, const PinholeCamera& cam, double scale)
{
    const double a = q.x / cam.fx, b = -q.y / cam.fy;
    const double c = q.z - q.x * (cam.cx + 0.5) / cam.fx + q.y * (cam.cy + 0.5) / cam.fy;
    return {float(a * scale), float(b * scale), float(c * scale)};
}

} // namespace

void RoomRaster::Impl::prepare(const Frame& frame, const PinholeCamera& cam) const
{
    prepared.clear();
    const double W = cam.width, H = cam.height;
    const Plane planes[5] = {
        {{0, 0, 1}, -cam.nearClip},
        {{cam.fx, 0, cam.cx + 0.5 + kGuard}, 0},
        {{-cam.fx, 0, W - 0.5 + kGuard - cam.cx}, 0},
        {{0, -cam.fy, cam.cy + 0.5 + kGuard}, 0},
        {{0, cam.fy, H - 0.5 + kGuard - cam.cy}, 0},
    };
    for (std::size_t si = 0; si < surfaces.size(); ++si) {
        const Surface& s = surfaces[si];
        if (!(dot(s.normal, frame.eye - s.corners[0]) > 0))
            continue; // seen from behind or edge-on
        D3 bufA[kMaxCorners], bufB[kMaxCorners];
        for (int i = 0; i < 4; ++i)
            bufA[i] = frame.toCamera(s.corners[std::size_t(i)]);
        int n = 4;
        D3* cur = bufA;
        D3* next = bufB;
        for (const Plane& pl : planes) {
            n = clip(cur, n, next, pl);
            std::swap(cur, next);
            if (n < 3)
                break;
        }
        if (n < 3)
            continue;
        Prepared p;
        p.surface = int(si);
        p.n = n;
        std::int64_t yMin = INT64_MAX, yMax = INT64_MIN;
        for (int i = 0; i < n; ++i) {
            const double u = cam.cx + cam.fx * cur[i].x / cur[i].z + 0.5;
            const double v = cam.cy - cam.fy * cur[i].y / cur[i].z + 0.5;
            p.x[i] = std::int64_t(std::floor(u * kSub + 0.5));
            p.y[i] = std::int64_t(std::floor(v * kSub + 0.5));
        }
        // Corners that snapped together (or a clip that cut at a corner) would leave an edge of
        // no length, which no sample could be inside of.
        int kept = 0;
        for (int i = 0; i < n; ++i) {
            const std::int64_t px = kept ? p.x[kept - 1] : INT64_MIN, py = kept ? p.y[kept - 1] : INT64_MIN;
            if (p.x[i] != px || p.y[i] != py) {
                p.x[kept] = p.x[i];
                p.y[kept] = p.y[i];
                ++kept;
            }
        }
        while (kept > 1 && p.x[kept - 1] == p.x[0] && p.y[kept - 1] == p.y[0])
            --kept;
        n = kept;
        if (n < 3)
            continue;
        p.n = n;
        for (int i = 0; i < n; ++i) {
            yMin = std::min(yMin, p.y[i]);
            yMax = std::max(yMax, p.y[i]);
        }
        std::int64_t area = 0;
        for (int i = 0; i < n; ++i) {
            const int k = (i + 1) % n;
            area += p.x[i] * p.y[k] - p.x[k] * p.y[i];
        }
        if (area == 0)
            continue;
        if (area < 0) {
            std::reverse(p.x, p.x + n);
            std::reverse(p.y, p.y + n);
        }
        for (int i = 0; i < n; ++i) {
            const int k = (i + 1) % n;
            p.dx[i] = p.x[k] - p.x[i];
            p.dy[i] = p.y[k] - p.y[i];
            // Top-left rule: a sample exactly on an edge belongs to one of the two sides only.
            p.bias[i] = (p.dy[i] < 0 || (p.dy[i] == 0 && p.dx[i] > 0)) ? 0 : -1;
        }
        p.rowFirst = int(std::max<std::int64_t>(0, floorDiv(yMin, kSub)));
        p.rowLast = int(std::min<std::int64_t>(cam.height - 1, floorDiv(yMax, kSub)));
        if (p.rowFirst > p.rowLast)
            continue;

        // 1/Z on the surface's plane: r . N / (O . N), everything in the camera frame.
        const D3 nCam = frame.dirToCamera(s.normal);
        const double on = dot(frame.toCamera(s.corners[0]), nCam);
        if (!(std::fabs(on) > 1e-12))
            continue;
        p.invZ = rayForm(nCam, cam, 1 / on);
        if (s.paint != Paint::Flat && (s.paint != Paint::Floor || grid)) {
            // origin + s e1 + t e2 = Z r: s = r.(e2 x o) / r.(e1 x e2), t = r.(o x e1) / r.(e1 x e2).
            const D3 o = frame.toCamera(s.origin), e1 = frame.dirToCamera(s.e1), e2 = frame.dirToCamera(s.e2);
            const D3 qw = cross(e1, e2);
            // On the plane r . qw = (o . qw) / Z: scaled by 1 / (o . qw), w is 1/Z, positive.
            const double oq = dot(o, qw);
            if (!(std::fabs(oq) > 1e-12))
                continue;
            const double scale = 1 / oq;
            p.s = rayForm(cross(e2, o), cam, scale);
            p.t = rayForm(cross(o, e1), cam, scale);
            p.w = rayForm(qw, cam, scale);
        }
        p.paint = s.paint == Paint::Floor && !grid ? Paint::Flat : s.paint;
        p.rgb = s.rgb;
        p.grey = s.grey;
        p.line = s.line;
        p.lineGrey = s.lineGrey;
        if (s.paint == Paint::Picture)
            p.levels = &pictures[std::size_t(s.picture)].levels;
        prepared.push_back(p);
    }
}

// ---- rasterising ----------------------------------------------------------------------------

namespace {

// Four lanes in the compiler's portable vector types (GCC and Clang, any target), so that the
// depth test runs four samples at a time whatever the optimisation flags.
typedef float F4 __attribute__((vector_size(16)));
typedef std::int32_t I4 __attribute__((vector_size(16)));

// Eight lanes for the depth test, the widest the processor has: on x86-64 the compiler makes
// an AVX2 copy of the loop beside the baseline's (two SSE2 halves), picked when the program
// loads; elsewhere the baseline's vector unit (NEON, SIMD128) runs it as two halves.
typedef float F8 __attribute__((vector_size(32)));
typedef std::int32_t I8 __attribute__((vector_size(32)));
// The copy is picked by a resolver that runs while the program is being loaded, before
// ThreadSanitizer's runtime has started: a thread-sanitized build makes none.
#if defined(__x86_64__) && defined(__gnu_linux__) && !defined(__SANITIZE_THREAD__)
#define MV_WIDEST_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define MV_WIDEST_VECTORS
#endif

// Depth-tested samples [lo, hi) of one sample row. A sample's x (a whole number plus the
// sample's offset, a multiple of 1/8) is exact in float, so stepping it by 8 gives the bits that
// computing it afresh would.
MV_WIDEST_VECTORS
void fillSpan(float* __restrict dep, std::uint32_t* __restrict idp, int lo, int hi, float a, float sx, float rowZ,
              std::uint32_t id)
{
    int i = lo;
    if (hi - i >= 8) {
        const float fi = float(i);
        F8 x = (F8{fi, fi, fi, fi, fi, fi, fi, fi} + F8{0, 1, 2, 3, 4, 5, 6, 7}) + sx;
        const std::int32_t n = std::int32_t(id);
        const I8 ids8 = {n, n, n, n, n, n, n, n};
        for (; i + 8 <= hi; i += 8, x += 8.0f) {
            const F8 z = a * x + rowZ;
            F8 d;
            I8 old;
            std::memcpy(&d, dep + i, sizeof d);
            std::memcpy(&old, idp + i, sizeof old);
            const I8 nearer = z > d; // all ones where the new sample is nearer
            const F8 nd = (F8)(((I8)z & nearer) | ((I8)d & ~nearer));
            const I8 ni = (ids8 & nearer) | (old & ~nearer);
            std::memcpy(dep + i, &nd, sizeof nd);
            std::memcpy(idp + i, &ni, sizeof ni);
        }
    }
    for (; i < hi; ++i) {
        const float z = a * (float(i) + sx) + rowZ;
        const float d = dep[i];
        const std::uint32_t keep = std::uint32_t(z > d) - 1u; // all ones: the old sample stays
        dep[i] = d < z ? z : d;
        idp[i] = (idp[i] & keep) | (id & ~keep);
    }
}

} // namespace

void RoomRaster::Impl::rasterBand(Scratch& sc, int row0, int rows, int width) const
{
    const std::size_t plane = std::size_t(kBandRows) * std::size_t(width);
    std::fill(sc.depth.begin(), sc.depth.begin() + std::ptrdiff_t(plane * kSamples), 0.0f);
    std::fill(sc.ids.begin(), sc.ids.begin() + std::ptrdiff_t(plane * kSamples), kNone);
    for (std::size_t pi = 0; pi < prepared.size(); ++pi) {
        const Prepared& p = prepared[pi];
        const int j0 = std::max(row0, p.rowFirst), j1 = std::min(row0 + rows - 1, p.rowLast);
        const auto id = std::uint32_t(pi);
        for (int j = j0; j <= j1; ++j) {
            for (int s = 0; s < kSamples; ++s) {
                const std::int64_t py = std::int64_t(j) * kSub + kSampleY[s];
                std::int64_t lo = 0, hi = width; // samples [lo, hi)
                for (int e = 0; e < p.n && lo < hi; ++e) {
                    // E(i) = dx (py - y0) - dy (i kSub + sx - x0) + bias >= 0
                    const std::int64_t k = p.dx[e] * (py - p.y[e]) - p.dy[e] * (kSampleX[s] - p.x[e]) + p.bias[e];
                    const std::int64_t dy = p.dy[e];
                    if (dy == 0) {
                        if (k < 0)
                            hi = lo;
                    } else if (dy > 0) {
                        hi = std::min(hi, floorDiv(k, dy * kSub) + 1);
                    } else {
                        lo = std::max(lo, -floorDiv(k, -dy * kSub));
                    }
                }
                if (lo >= hi)
                    continue;
                const std::size_t base = plane * std::size_t(s) + std::size_t(j - row0) * std::size_t(width);
                float* dep = sc.depth.data() + base;
                std::uint32_t* idp = sc.ids.data() + base;
                const float sx = float(kSampleX[s]) / kSub, sy = float(j) + float(kSampleY[s]) / kSub;
                const float rowZ = p.invZ.b * sy + p.invZ.c;
                const float a = p.invZ.a;
                fillSpan(dep, idp, int(lo), int(hi), a, sx, rowZ, id);
            }
        }
    }
}

// ---- shading --------------------------------------------------------------------------------

namespace {

// log2 of a positive float from its bits: exact at powers of two, linear in between.
float approxLog2(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    const int e = int((bits >> 23) & 0xFF) - 127;
    const std::uint32_t mant = (bits & 0x7FFFFF) | 0x3F800000;
    float m;
    std::memcpy(&m, &mant, 4);
    return float(e) + (m - 1.0f);
}

// floor() for values above -1e6 without a library call (baseline x86-64 has no rounding
// instruction).
inline int floorInt(float v)
{
    constexpr int kBias = 1 << 20;
    return int(v + float(kBias)) - kBias;
}

// One bilinear tap, 8 bits a channel: grey, or R | G << 8 | B << 16. s, t in [0, 1].
template <int Channels>
std::uint32_t bilinear(const MipLevel& L, float s, float t)
{
    // Clamping the position to the outer texels' centres is clamping the texels to the edge;
    // at the far edge the second texel of a pair gets no weight.
    const float fx = std::clamp(s * float(L.w) - 0.5f, 0.0f, float(L.w - 1));
    const float fy = std::clamp(t * float(L.h) - 0.5f, 0.0f, float(L.h - 1));
    const int x0 = floorInt(fx), y0 = floorInt(fy);
    const std::uint32_t wx = std::uint32_t(std::clamp(int((fx - float(x0)) * 256.0f), 0, 256));
    const std::uint32_t wy = std::uint32_t(std::clamp(int((fy - float(y0)) * 256.0f), 0, 256));
    const std::size_t i0 = std::size_t(y0) * std::size_t(L.w) + std::size_t(x0), i1 = i0 + std::size_t(L.w);
    if constexpr (Channels == 1) {
        const std::uint8_t* g = L.grey.data();
        const std::uint32_t top = g[i0] * (256 - wx) + g[i0 + 1] * wx;
        const std::uint32_t bottom = g[i1] * (256 - wx) + g[i1 + 1] * wx;
        return (top * (256 - wy) + bottom * wy + (1u << 15)) >> 16;
    } else {
        // The three channels side by side in 16-bit lanes of one 64-bit word.
        auto spread = [](std::uint32_t c) {
            return std::uint64_t(c & 0xFF) | std::uint64_t(c & 0xFF00) << 8 | std::uint64_t(c & 0xFF0000) << 16;
        };
        constexpr std::uint64_t kLanes = 0x000000FF00FF00FFull, kHalf = 0x0000008000800080ull;
        const std::uint32_t* px = L.rgb.data();
        const std::uint64_t top = ((spread(px[i0]) * (256 - wx) + spread(px[i0 + 1]) * wx + kHalf) >> 8) & kLanes;
        const std::uint64_t bottom = ((spread(px[i1]) * (256 - wx) + spread(px[i1 + 1]) * wx + kHalf) >> 8) & kLanes;
        const std::uint64_t v = ((top * (256 - wy) + bottom * wy + kHalf) >> 8) & kLanes;
        return std::uint32_t(v & 0xFF) | std::uint32_t(v >> 8 & 0xFF00) | std::uint32_t(v >> 16 & 0xFF0000);
    }
}

// A mix of two taps, f / 256 of the second.
template <int Channels>
std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t f)
{
    if constexpr (Channels == 1) {
        return (a * (256 - f) + b * f + 128) >> 8;
    } else {
        const std::uint32_t rb = (((a & 0xFF00FF) * (256 - f) + (b & 0xFF00FF) * f + 0x800080) >> 8) & 0xFF00FF;
        const std::uint32_t g = (((a & 0xFF00) * (256 - f) + (b & 0xFF00) * f + 0x8000) >> 8) & 0xFF00;
        return rb | g;
    }
}

// Where the taps of a footprint lie along its axis, for 1 to kMaxTaps taps; rows padded to a
// whole number of four-lane groups (the lanes past the last tap are read, never counted).
constexpr int kTapLanes = (kMaxTaps + 3) / 4 * 4;
struct TapOffsets {
    float at[kMaxTaps][kTapLanes] = {};
    constexpr TapOffsets()
    {
        for (int n = 1; n <= kMaxTaps; ++n)
            for (int k = 0; k < n; ++k)
                at[n - 1][k] = (float(k) + 0.5f) / float(n) - 0.5f;
    }
};
constexpr TapOffsets kTapOffsets;

template <int Channels>
void filter4(const std::vector<MipLevel>& levels, int level, int blend, F4 s, F4 t, I4* out);
typedef std::uint16_t U16x8 __attribute__((vector_size(16)));
inline void filterRgb4(const std::vector<MipLevel>& levels, int level, int blend, F4 s, F4 t, U16x8* out);

// The taps of a footprint four at a time: the same positions and arithmetic as one by one
// below, lane by lane.
template <int Channels>
void samplePictureLanes(const std::vector<MipLevel>& levels, const Footprint& fp, int* out) // values << 16
{
    std::uint32_t sum[Channels] = {};
    const float* offsets = kTapOffsets.at[fp.taps - 1];
    const F4 zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
    auto clamp01 = [&](F4 q) {
        q = q < zero ? zero : q;
        return q > one ? one : q;
    };
    for (int k0 = 0; k0 < fp.taps; k0 += 4) {
        F4 off;
        std::memcpy(&off, offsets + k0, sizeof off);
        const F4 uc = clamp01(fp.u + fp.du * off), vc = clamp01(fp.v + fp.dv * off);
        const int lanes = std::min(4, fp.taps - k0);
        if constexpr (Channels == 3) {
            U16x8 c[2];
            filterRgb4(levels, fp.level, fp.blend, uc, vc, c);
            for (int q = 0; q < lanes; ++q)
                for (int ch = 0; ch < 3; ++ch)
                    sum[ch] += c[q >> 1][(q & 1) * 4 + ch];
            continue;
        }
        I4 c[Channels];
        filter4<Channels>(levels, fp.level, fp.blend, uc, vc, c);
        for (int ch = 0; ch < Channels; ++ch)
            for (int q = 0; q < lanes; ++q)
                sum[ch] += std::uint32_t(c[ch][q]);
    }
    for (int ch = 0; ch < Channels; ++ch)
        out[ch] = int(((sum[ch] << 16) + std::uint32_t(fp.taps / 2)) / std::uint32_t(fp.taps));
}

template <int Channels>
void samplePicture(const std::vector<MipLevel>& levels, const Footprint& fp, int* out) // values << 16
{
    // The lanes compute texel indices in float: exact for levels of at most 2^24 texels.
    if (fp.taps > 1 && std::size_t(levels.front().w) * std::size_t(levels.front().h) <= (std::size_t(1) << 24))
        return samplePictureLanes<Channels>(levels, fp, out);
    std::uint32_t sum[Channels] = {};
    const float* offsets = kTapOffsets.at[fp.taps - 1];
    for (int k = 0; k < fp.taps; ++k) {
        const float off = offsets[k];
        const float uc = std::clamp(fp.u + fp.du * off, 0.0f, 1.0f), vc = std::clamp(fp.v + fp.dv * off, 0.0f, 1.0f);
        std::uint32_t c = bilinear<Channels>(levels[std::size_t(fp.level)], uc, vc);
        if (fp.blend > 0)
            c = mix<Channels>(c, bilinear<Channels>(levels[std::size_t(fp.level + 1)], uc, vc), std::uint32_t(fp.blend));
        for (int ch = 0; ch < Channels; ++ch)
            sum[ch] += c >> (8 * ch) & 0xFF;
    }
    for (int ch = 0; ch < Channels; ++ch)
        out[ch] = int(((sum[ch] << 16) + std::uint32_t(fp.taps / 2)) / std::uint32_t(fp.taps));
}

template <int Channels>
void put(const Rgb& c, std::uint8_t grey, int* out) // values << 16
{
    if constexpr (Channels == 1) {
        out[0] = int(grey) << 16;
    } else {
        out[0] = int(c.r) << 16;
        out[1] = int(c.g) << 16;
        out[2] = int(c.b) << 16;
    }
}

// Share of a pixel covered by the floor's grid lines along one axis: lines of about a pixel
// across, fading into their average colour where they get denser than a few pixels apart.
inline float lineCover(float coord, float ddx, float ddy, float step, float invStep)
{
    const float g2 = ddx * ddx + ddy * ddy; // (metres per pixel across the lines)^2
    const float q = coord * invStep;
    const float distM = std::fabs(q - float(floorInt(q + 0.5f))) * step;
    // Most of the floor: more than a pixel from a line, lines more than 4 px apart.
    if (distM * distM >= g2 && step * step >= 16 * g2)
        return 0.0f;
    const float g = std::sqrt(g2);
    if (!(g > 1e-9f))
        return 0.0f;
    const float sharp = std::clamp(1.0f - distM / g, 0.0f, 1.0f);
    const float spacing = step / g; // px between lines
    const float mean = std::min(1.0f, 1.0f / spacing);
    const float k = std::clamp((spacing - 2.0f) * 0.5f, 0.0f, 1.0f);
    return mean + (sharp - mean) * k;
}

// A picture, filtered over the pixel's footprint: up to kMaxTaps trilinear taps spread along
// its longer axis, from the mip level whose texels match the footprint's width across.
Footprint footprint(const std::vector<MipLevel>& levels, float u, float v, float dudx, float dudy, float dvdx, float dvdy)
{
    Footprint fp;
    fp.u = u;
    fp.v = v;
    const float tw = float(levels[0].w), th = float(levels[0].h);
    const float ax = dudx * tw, ay = dvdx * th, bx = dudy * tw, by = dvdy * th; // texels a pixel step
    const float lx2 = ax * ax + ay * ay, ly2 = bx * bx + by * by;
    const bool alongX = lx2 >= ly2;
    // Across less than a texel is magnified, and needs no more taps than a texel would.
    const float major2 = alongX ? lx2 : ly2, minor2 = std::max(alongX ? ly2 : lx2, 1.0f);
    // taps = sqrt(major2 / minor2) rounded; the test for each next tap is monotone, so the
    // loop may stop at the first that fails.
    for (int t = 1; t < kMaxTaps && (float(t) + 0.5f) * (float(t) + 0.5f) * minor2 < major2; ++t)
        ++fp.taps;
    const float rho2 = fp.taps == 1 ? major2 : major2 / float(fp.taps * fp.taps);
    const float lod = rho2 > 1.0f ? 0.5f * approxLog2(rho2) : 0.0f;
    const int last = int(levels.size()) - 1;
    fp.level = std::min(int(lod), last);
    fp.blend = fp.level < last ? std::clamp(int((lod - float(fp.level)) * 256.0f), 0, 256) : 0;
    fp.du = alongX ? dudx : dudy;
    fp.dv = alongX ? dvdx : dvdy;
    return fp;
}

} // namespace

// The surface's colour at the pixel-edge point (x, y) (a pixel centre), values << 16.
template <int Channels>
void RoomRaster::Impl::colourAt(const Prepared& p, float x, float y, int* out) const
{
    if (p.paint == Paint::Flat) {
        put<Channels>(p.rgb, p.grey, out);
        return;
    }
    const float w = std::max(p.w.at(x, y), 1e-6f);
    const float inv = 1.0f / w;
    const float u = p.s.at(x, y) * inv, v = p.t.at(x, y) * inv;
    // Derivatives along the picture's axes: d(s/w)/dx = (s_a - (s/w) w_a) / w.
    const float dudx = (p.s.a - u * p.w.a) * inv, dudy = (p.s.b - u * p.w.b) * inv;
    const float dvdx = (p.t.a - v * p.w.a) * inv, dvdy = (p.t.b - v * p.w.b) * inv;
    if (p.paint == Paint::Floor) {
        const float c = std::max(lineCover(u, dudx, dudy, gridStep, invGridStep), lineCover(v, dvdx, dvdy, gridStep, invGridStep));
        if (c <= 0) {
            put<Channels>(p.rgb, p.grey, out);
            return;
        }
        const int lw = int(c * 256.0f + 0.5f), bw = 256 - lw;
        if constexpr (Channels == 1) {
            out[0] = (p.grey * bw + p.lineGrey * lw) << 8;
        } else {
            out[0] = (p.rgb.r * bw + p.line.r * lw) << 8;
            out[1] = (p.rgb.g * bw + p.line.g * lw) << 8;
            out[2] = (p.rgb.b * bw + p.line.b * lw) << 8;
        }
        return;
    }
    samplePicture<Channels>(*p.levels, footprint(*p.levels, u, v, dudx, dudy, dvdx, dvdy), out);
}

namespace {

// What the floor's plain test needs of a prepared floor.
struct FloorForms {
    Lin s, t, w;
    float step = 0, invStep = 0;
};

// For `quads` groups of four pixels from x on the row centred on y, whether all four are far
// from the floor's grid lines (plain[q] = 1): the test of lineCover() lane by lane, with the
// same arithmetic, eight pixels a step. A lane's x, (x + 0.5) + k, is exact in float, so the
// lanes of a wider step are the bits that four-pixel steps would give.
MV_WIDEST_VECTORS
void floorPlainQuads(const FloorForms& f, int x, int quads, float y, std::uint8_t* plain)
{
    // No helper lambdas here: they would be compiled for the baseline, not for this copy.
#define MV_ALL8(v) (F8{v, v, v, v, v, v, v, v})
    const float fx = float(x) + 0.5f, wby = f.w.b * y, sby = f.s.b * y, tby = f.t.b * y;
    F8 X = MV_ALL8(fx) + F8{0, 1, 2, 3, 4, 5, 6, 7};
    const F8 eps = MV_ALL8(1e-6f);
    constexpr std::int32_t kBias = 1 << 20;
    const I8 bias = {kBias, kBias, kBias, kBias, kBias, kBias, kBias, kBias};
    constexpr std::int32_t kAbs = 0x7FFFFFFF;
    const I8 absMask = {kAbs, kAbs, kAbs, kAbs, kAbs, kAbs, kAbs, kAbs};
    const float step2 = f.step * f.step, biasF = float(kBias);
    for (int q = 0; q < quads; q += 2, X += 8.0f) {
        F8 w = MV_ALL8(f.w.a) * X + MV_ALL8(wby) + MV_ALL8(f.w.c);
        w = w > eps ? w : eps;
        const F8 inv = MV_ALL8(1.0f) / w;
        const F8 u = (MV_ALL8(f.s.a) * X + MV_ALL8(sby) + MV_ALL8(f.s.c)) * inv;
        const F8 v = (MV_ALL8(f.t.a) * X + MV_ALL8(tby) + MV_ALL8(f.t.c)) * inv;
        const F8 dudx = (MV_ALL8(f.s.a) - u * MV_ALL8(f.w.a)) * inv, dudy = (MV_ALL8(f.s.b) - u * MV_ALL8(f.w.b)) * inv;
        const F8 dvdx = (MV_ALL8(f.t.a) - v * MV_ALL8(f.w.a)) * inv, dvdy = (MV_ALL8(f.t.b) - v * MV_ALL8(f.w.b)) * inv;
        const F8 gu = dudx * dudx + dudy * dudy, gv = dvdx * dvdx + dvdy * dvdy;
        const F8 qu = u * MV_ALL8(f.invStep), qv = v * MV_ALL8(f.invStep);
        const F8 ru = __builtin_convertvector(__builtin_convertvector(qu + MV_ALL8(0.5f) + MV_ALL8(biasF), I8) - bias, F8);
        const F8 rv = __builtin_convertvector(__builtin_convertvector(qv + MV_ALL8(0.5f) + MV_ALL8(biasF), I8) - bias, F8);
        const F8 du = (F8)((I8)(qu - ru) & absMask) * MV_ALL8(f.step), dv = (F8)((I8)(qv - rv) & absMask) * MV_ALL8(f.step);
        const I8 ok = (du * du >= gu) & (MV_ALL8(step2) >= MV_ALL8(16.0f) * gu) & (dv * dv >= gv) & (MV_ALL8(step2) >= MV_ALL8(16.0f) * gv);
        plain[q] = std::uint8_t(ok[0] & ok[1] & ok[2] & ok[3] & 1);
        if (q + 1 < quads)
            plain[q + 1] = std::uint8_t(ok[4] & ok[5] & ok[6] & ok[7] & 1);
    }
#undef MV_ALL8
}

} // namespace

namespace {

// Where four bilinear taps of one level fall: each lane's first texel (its index) and the
// second texels' weights along x and y, 0 to 256, as bilinear() computes them.
struct TapGrid {
    F4 wx, wy;
    I4 at;
};

// Inlined: a call returns its vectors through memory.
[[gnu::always_inline]] inline TapGrid tapGrid(const MipLevel& L, F4 s, F4 t)
{
    auto all = [](float v) { return F4{v, v, v, v}; };
    auto clampF = [](F4 v, F4 lo, F4 hi) {
        v = v < lo ? lo : v;
        return v > hi ? hi : v;
    };
    const float w = float(L.w), h = float(L.h);
    const F4 fx = clampF(s * all(w) - 0.5f, all(0), all(w - 1)), fy = clampF(t * all(h) - 0.5f, all(0), all(h - 1));
    constexpr int kBias = 1 << 20;
    const I4 bias = {kBias, kBias, kBias, kBias};
    const F4 flx = __builtin_convertvector(__builtin_convertvector(fx + float(kBias), I4) - bias, F4);
    const F4 fly = __builtin_convertvector(__builtin_convertvector(fy + float(kBias), I4) - bias, F4);
    const F4 wx = clampF(__builtin_convertvector(__builtin_convertvector((fx - flx) * 256.0f, I4), F4), all(0), all(256));
    const F4 wy = clampF(__builtin_convertvector(__builtin_convertvector((fy - fly) * 256.0f, I4), F4), all(0), all(256));
    return {wx, wy, __builtin_convertvector(fly * w + flx, I4)};
}

// bilinear() of four taps from one level at once: the same integer arithmetic, done in float
// where every value is a whole number below 2^24 and so exact (single-precision multiplies are
// native to every vector unit, 32-bit integer ones not). Levels of at most 2^24 texels.
template <int Channels>
void bilinear4(const MipLevel& L, F4 s, F4 t, I4* out)
{
    const TapGrid grid = tapGrid(L, s, t);
    const F4 wx = grid.wx, wy = grid.wy;
    const I4 at = grid.at;
    // Each lane's two texel pairs, one load a pair, into the vectors' initialisers (not stored
    // one by one into a vector and loaded back, which stalls the load).
    const std::size_t row = std::size_t(L.w);
    I4 a, b, c, d;
    if constexpr (Channels == 1) {
        const std::uint8_t* g = L.grey.data();
        auto pair = [&](std::size_t i) {
            std::uint16_t v;
            std::memcpy(&v, g + i, 2);
            return std::int32_t(v);
        };
        const std::int32_t p0 = pair(std::size_t(at[0])), p1 = pair(std::size_t(at[1])), p2 = pair(std::size_t(at[2])), p3 = pair(std::size_t(at[3]));
        const std::int32_t q0 = pair(std::size_t(at[0]) + row), q1 = pair(std::size_t(at[1]) + row);
        const std::int32_t q2 = pair(std::size_t(at[2]) + row), q3 = pair(std::size_t(at[3]) + row);
        const I4 top = {p0, p1, p2, p3}, bottom = {q0, q1, q2, q3};
        a = top & 0xFF, b = (top >> 8) & 0xFF, c = bottom & 0xFF, d = (bottom >> 8) & 0xFF;
    } else {
        const std::uint32_t* g = L.rgb.data();
        auto pair = [&](std::size_t i) {
            std::uint64_t v;
            std::memcpy(&v, g + i, 8);
            return v;
        };
        const std::uint64_t p0 = pair(std::size_t(at[0])), p1 = pair(std::size_t(at[1])), p2 = pair(std::size_t(at[2])), p3 = pair(std::size_t(at[3]));
        const std::uint64_t q0 = pair(std::size_t(at[0]) + row), q1 = pair(std::size_t(at[1]) + row);
        const std::uint64_t q2 = pair(std::size_t(at[2]) + row), q3 = pair(std::size_t(at[3]) + row);
        auto lo = [](std::uint64_t v) { return std::int32_t(std::uint32_t(v)); };
        auto hi = [](std::uint64_t v) { return std::int32_t(std::uint32_t(v >> 32)); };
        a = I4{lo(p0), lo(p1), lo(p2), lo(p3)}, b = I4{hi(p0), hi(p1), hi(p2), hi(p3)};
        c = I4{lo(q0), lo(q1), lo(q2), lo(q3)}, d = I4{hi(q0), hi(q1), hi(q2), hi(q3)};
    }
    const F4 nx = 256.0f - wx, ny = 256.0f - wy;
    auto toF = [](I4 v) { return __builtin_convertvector(v, F4); };
    auto toI = [](F4 v) { return __builtin_convertvector(v, I4); }; // truncates: floor, as all are >= 0
    if constexpr (Channels == 1) {
        const F4 top = toF(a) * nx + toF(b) * wx;
        const F4 bottom = toF(c) * nx + toF(d) * wx;
        out[0] = toI(((top * ny + bottom * wy) + 32768.0f) * (1.0f / 65536.0f));
    } else {
        for (int ch = 0; ch < 3; ++ch) {
            const int sh = 8 * ch;
            const F4 top = toF(toI((toF((a >> sh) & 0xFF) * nx + toF((b >> sh) & 0xFF) * wx + 128.0f) * (1.0f / 256.0f)));
            const F4 bottom = toF(toI((toF((c >> sh) & 0xFF) * nx + toF((d >> sh) & 0xFF) * wx + 128.0f) * (1.0f / 256.0f)));
            out[ch] = toI((top * ny + bottom * wy + 128.0f) * (1.0f / 256.0f));
        }
    }
}

// Four taps from `level`, with blend / 256 of the next level's mixed in as mix() does.
template <int Channels>
void filter4(const std::vector<MipLevel>& levels, int level, int blend, F4 s, F4 t, I4* out)
{
    bilinear4<Channels>(levels[std::size_t(level)], s, t, out);
    if (blend <= 0)
        return;
    I4 next[Channels];
    bilinear4<Channels>(levels[std::size_t(level + 1)], s, t, next);
    for (int ch = 0; ch < Channels; ++ch)
        out[ch] = (out[ch] * (256 - blend) + next[ch] * blend + 128) >> 8;
}

typedef std::uint8_t U8x16 __attribute__((vector_size(16)));

// Four RGB taps from one level, the channels in 16-bit lanes: two pixels a vector, R G B and
// a zero lane each. The same positions and weights as bilinear4(); each step of the filter,
// (p (256 - w) + q w + 128) >> 8 with p, q <= 255 and w <= 256, stays below 2^16 and so is
// exact in these lanes too, with none of the conversions to and from float.
void bilinearRgb4(const MipLevel& L, F4 s, F4 t, U16x8* out)
{
    const TapGrid grid = tapGrid(L, s, t);
    const F4 wxf = grid.wx, wyf = grid.wy;
    const I4 at = grid.at;
    const std::size_t row = std::size_t(L.w);
    const std::uint32_t* g = L.rgb.data();
    // Each lane's texel pairs (x, x + 1), one load a pair, as bilinear4() reads them.
    auto pair = [&](std::size_t i) {
        std::uint64_t v;
        std::memcpy(&v, g + i, 8);
        return v;
    };
    const std::size_t a0 = std::size_t(at[0]), a1 = std::size_t(at[1]), a2 = std::size_t(at[2]), a3 = std::size_t(at[3]);
    const std::uint64_t p0 = pair(a0), p1 = pair(a1), p2 = pair(a2), p3 = pair(a3);
    const std::uint64_t q0 = pair(a0 + row), q1 = pair(a1 + row), q2 = pair(a2 + row), q3 = pair(a3 + row);
    auto lo = [](std::uint64_t v) { return std::int32_t(std::uint32_t(v)); };
    auto hi = [](std::uint64_t v) { return std::int32_t(std::uint32_t(v >> 32)); };
    const U8x16 tl = (U8x16)I4{lo(p0), lo(p1), lo(p2), lo(p3)}, tr = (U8x16)I4{hi(p0), hi(p1), hi(p2), hi(p3)};
    const U8x16 bl = (U8x16)I4{lo(q0), lo(q1), lo(q2), lo(q3)}, br = (U8x16)I4{hi(q0), hi(q1), hi(q2), hi(q3)};
    // Bytes widened to 16-bit lanes (interleaved with zeros, little-endian): the first two
    // pixels' texels, or the last two's.
    const U8x16 z = {};
    auto widen = [&](U8x16 b, int half) {
        return half ? (U16x8)__builtin_shufflevector(b, z, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31)
                    : (U16x8)__builtin_shufflevector(b, z, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    };
    // Each pixel's weight (0 to 256) in its four lanes: w | w << 16 in 32-bit lanes, two a pixel.
    auto weights = [](F4 wf, int half) {
        const I4 w = __builtin_convertvector(wf, I4);
        I4 d = half ? __builtin_shufflevector(w, w, 2, 2, 3, 3) : __builtin_shufflevector(w, w, 0, 0, 1, 1);
        d |= d << 16;
        return (U16x8)d;
    };
    const U16x8 k256 = {256, 256, 256, 256, 256, 256, 256, 256}, k128 = {128, 128, 128, 128, 128, 128, 128, 128};
    for (int half = 0; half < 2; ++half) {
        const U16x8 wx = weights(wxf, half), wy = weights(wyf, half);
        const U16x8 nx = k256 - wx, ny = k256 - wy;
        const U16x8 upper = (widen(tl, half) * nx + widen(tr, half) * wx + k128) >> 8;
        const U16x8 lower = (widen(bl, half) * nx + widen(br, half) * wx + k128) >> 8;
        out[half] = (upper * ny + lower * wy + k128) >> 8;
    }
}

// Four RGB taps from `level`, with blend / 256 of the next level's mixed in as mix() does.
[[gnu::always_inline]] inline void filterRgb4(const std::vector<MipLevel>& levels, int level, int blend, F4 s, F4 t, U16x8* out)
{
    bilinearRgb4(levels[std::size_t(level)], s, t, out);
    if (blend <= 0)
        return;
    U16x8 next[2];
    bilinearRgb4(levels[std::size_t(level + 1)], s, t, next);
    const auto f = std::uint16_t(blend), nf = std::uint16_t(256 - blend);
    const U16x8 fv = {f, f, f, f, f, f, f, f}, nv = {nf, nf, nf, nf, nf, nf, nf, nf};
    const U16x8 k128 = {128, 128, 128, 128, 128, 128, 128, 128};
    for (int h = 0; h < 2; ++h)
        out[h] = (out[h] * nv + next[h] * fv + k128) >> 8;
}

} // namespace

// Four pixels of a picture from x on the row centred on y, each at its own perspective-correct
// position. When the first of them needs one tap, the four share its filter (mip level and
// blend), as graphics hardware shares it over a 2 x 2 quad; otherwise each is filtered as
// colourAt() filters it. False (nothing written) for pictures too large for the lanes.
template <int Out>
bool RoomRaster::Impl::pictureFour(const Prepared& p, int x, float y, std::uint8_t* dst) const
{
    constexpr int Channels = kChannelsOf<Out>;
    auto all = [](float v) { return F4{v, v, v, v}; };
    const float fx = float(x) + 0.5f;
    const F4 X = F4{fx, fx, fx, fx} + F4{0, 1, 2, 3};
    F4 w = all(p.w.a) * X + all(p.w.b * y) + all(p.w.c);
    w = (F4)(((I4)w & ~(w < all(1e-6f))) | ((I4)all(1e-6f) & (w < all(1e-6f))));
    const F4 inv = all(1.0f) / w;
    const F4 u = (all(p.s.a) * X + all(p.s.b * y) + all(p.s.c)) * inv;
    const F4 v = (all(p.t.a) * X + all(p.t.b * y) + all(p.t.c)) * inv;
    const float u0 = u[0], v0 = v[0], inv0 = inv[0];
    const Footprint fp = footprint(*p.levels, u0, v0, (p.s.a - u0 * p.w.a) * inv0, (p.s.b - u0 * p.w.b) * inv0,
                                   (p.t.a - v0 * p.w.a) * inv0, (p.t.b - v0 * p.w.b) * inv0);
    if (std::size_t(p.levels->front().w) * std::size_t(p.levels->front().h) > (std::size_t(1) << 24))
        return false;
    if (fp.taps != 1) {
        // Each pixel filtered on its own, as colourAt() would, from the positions just computed.
        for (int q = 0; q < 4; ++q) {
            const float uq = u[q], vq = v[q], iq = inv[q];
            const Footprint f = q == 0 ? fp
                                       : footprint(*p.levels, uq, vq, (p.s.a - uq * p.w.a) * iq, (p.s.b - uq * p.w.b) * iq,
                                                   (p.t.a - vq * p.w.a) * iq, (p.t.b - vq * p.w.b) * iq);
            int c[Channels];
            samplePicture<Channels>(*p.levels, f, c);
            std::uint8_t b[Channels];
            for (int k = 0; k < Channels; ++k)
                b[k] = std::uint8_t(std::min(255, (c[k] + (1 << 15)) >> 16));
            storePixel<Out>(dst, q, b);
        }
        return true;
    }
    auto clamp01 = [](F4 q) {
        const F4 zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
        q = (F4)(((I4)q & ~(q < zero)) | ((I4)zero & (q < zero)));
        return (F4)(((I4)q & ~(q > one)) | ((I4)one & (q > one)));
    };
    const F4 uc = clamp01(u), vc = clamp01(v);
    const std::vector<MipLevel>& levels = *p.levels;
    if constexpr (Channels == 3) {
        U16x8 c[2];
        filterRgb4(levels, fp.level, fp.blend, uc, vc, c);
        if constexpr (Out == kXrgbWords) {
            // R G B 0 to B G R 255 in each pixel's lanes, then the low bytes: the words 0xFFRRGGBB.
            const U16x8 opaque = {0, 0, 0, 255, 0, 0, 0, 255};
            const U16x8 w0 = __builtin_shufflevector(c[0], c[0], 2, 1, 0, 3, 6, 5, 4, 7) | opaque;
            const U16x8 w1 = __builtin_shufflevector(c[1], c[1], 2, 1, 0, 3, 6, 5, 4, 7) | opaque;
            const U8x16 words = __builtin_shufflevector((U8x16)w0, (U8x16)w1, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
            std::memcpy(dst, &words, 16);
        } else {
            const U8x16 bytes = __builtin_shufflevector((U8x16)c[0], (U8x16)c[1], 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
            for (int q = 0; q < 4; ++q)
                std::memcpy(dst + 3 * q, reinterpret_cast<const std::uint8_t*>(&bytes) + 4 * q, 3);
        }
        return true;
    }
    I4 c[Channels];
    filter4<Channels>(levels, fp.level, fp.blend, uc, vc, c);
    for (int q = 0; q < 4; ++q) {
        std::uint8_t v[Channels];
        for (int ch = 0; ch < Channels; ++ch)
            v[ch] = std::uint8_t(c[ch][q]);
        storePixel<Out>(dst, q, v);
    }
    return true;
}

namespace {

// `count` pixels of one colour, four at a time as three 32-bit words.
void fillRgb(std::uint8_t* dst, int count, Rgb c)
{
    const std::uint8_t pattern[12] = {c.r, c.g, c.b, c.r, c.g, c.b, c.r, c.g, c.b, c.r, c.g, c.b};
    int x = 0;
    for (; x + 4 <= count; x += 4)
        std::memcpy(dst + 3 * x, pattern, 12);
    for (; x < count; ++x)
        std::memcpy(dst + 3 * x, pattern, 3);
}

// The end of the run of pixels from `from` on whose four samples all show surface k: eight
// pixels a step (the runs are long, and this test is most of what resolving a flat wall costs).
// No helper lambdas: they would be compiled for the baseline, not for the wider copy.
MV_WIDEST_VECTORS
int runEnd(const std::uint32_t* id0, const std::uint32_t* id1, const std::uint32_t* id2, const std::uint32_t* id3, int from, int width,
           std::uint32_t k)
{
    int end = from;
    const auto n = std::int32_t(k);
    const I8 want = {n, n, n, n, n, n, n, n};
    for (; end + 8 <= width; end += 8) {
        I8 a, b, c, d;
        std::memcpy(&a, id0 + end, sizeof a);
        std::memcpy(&b, id1 + end, sizeof b);
        std::memcpy(&c, id2 + end, sizeof c);
        std::memcpy(&d, id3 + end, sizeof d);
        const I8 same = (a == want) & (b == want) & (c == want) & (d == want);
        std::uint64_t quarters[4];
        std::memcpy(quarters, &same, sizeof quarters);
        if ((quarters[0] & quarters[1] & quarters[2] & quarters[3]) != ~std::uint64_t(0))
            break;
    }
    while (end < width && id0[end] == k && id1[end] == k && id2[end] == k && id3[end] == k)
        ++end;
    return end;
}

// `count` pixels of a surface's flat colour from pixel `from` on.
template <int Out>
void fillFlat(std::uint8_t* dst, int from, int count, const Rgb& c, std::uint8_t grey)
{
    if constexpr (Out == kGreyBytes) {
        std::memset(dst + from, grey, std::size_t(count));
    } else if constexpr (Out == kRgbBytes) {
        fillRgb(dst + 3 * from, count, c);
    } else {
        // Four words a store (a loop of single words is most of what a flat wall costs).
        const auto w = std::int32_t(xrgb(c.r, c.g, c.b));
        const I4 four = {w, w, w, w};
        std::uint8_t* p = dst + 4 * std::size_t(from);
        int i = 0;
        for (; i + 4 <= count; i += 4)
            std::memcpy(p + 4 * i, &four, 16);
        for (; i < count; ++i)
            std::memcpy(p + 4 * i, &w, 4);
    }
}

} // namespace

template <int Out>
void RoomRaster::Impl::resolveRow(const Scratch& sc, int bandRow, int row, int width, std::uint8_t* dst) const
{
    constexpr int Channels = kChannelsOf<Out>;
    const std::size_t plane = std::size_t(kBandRows) * std::size_t(width);
    const std::uint32_t* id0 = sc.ids.data() + std::size_t(bandRow) * std::size_t(width);
    const std::uint32_t* id1 = id0 + plane;
    const std::uint32_t* id2 = id1 + plane;
    const std::uint32_t* id3 = id2 + plane;
    const float y = float(row) + 0.5f;
    const Rgb bg = background;
    const std::uint8_t bgGrey = luma(bg.r, bg.g, bg.b);
    auto store = [&](int i, const int* c) {
        std::uint8_t v[Channels];
        for (int k = 0; k < Channels; ++k)
            v[k] = std::uint8_t(std::min(255, (c[k] + (1 << 15)) >> 16));
        storePixel<Out>(dst, i, v);
    };
    int i = 0;
    while (i < width) {
        const std::uint32_t k = id0[i];
        if (id1[i] == k && id2[i] == k && id3[i] == k && k != kNone) {
            // A run of pixels wholly on one surface.
            const int end = runEnd(id0, id1, id2, id3, i + 1, width, k);
            const Prepared& p = prepared[k];
            if (p.paint == Paint::Flat) {
                fillFlat<Out>(dst, i, end - i, p.rgb, p.grey);
            } else {
                int x = i;
                if (p.paint == Paint::Floor) {
                    // Groups of four pixels none of which is near a grid line are the floor's
                    // colour; the runs of them filled at once.
                    const FloorForms forms{p.s, p.t, p.w, gridStep, invGridStep};
                    constexpr int kChunk = 64;
                    std::uint8_t plain[kChunk];
                    while (x + 4 <= end) {
                        const int quads = std::min(kChunk, (end - x) / 4);
                        floorPlainQuads(forms, x, quads, y, plain);
                        for (int q = 0; q < quads;) {
                            int r = q;
                            while (r < quads && plain[r])
                                ++r;
                            if (r > q) {
                                fillFlat<Out>(dst, x + 4 * q, 4 * (r - q), p.rgb, p.grey);
                                q = r;
                                continue;
                            }
                            for (int px = x + 4 * q; px < x + 4 * q + 4; ++px) {
                                int c[Channels];
                                colourAt<Channels>(p, float(px) + 0.5f, y, c);
                                store(px, c);
                            }
                            ++q;
                        }
                        x += 4 * quads;
                    }
                }
                if (p.paint == Paint::Picture) {
                    for (; x + 4 <= end; x += 4) {
                        if (pictureFour<Out>(p, x, y, dst + x * kBytesOf<Out>))
                            continue;
                        for (int q = x; q < x + 4; ++q) {
                            int c[Channels];
                            colourAt<Channels>(p, float(q) + 0.5f, y, c);
                            store(q, c);
                        }
                    }
                }
                for (; x < end; ++x) {
                    int c[Channels];
                    colourAt<Channels>(p, float(x) + 0.5f, y, c);
                    store(x, c);
                }
            }
            i = end;
            continue;
        }
        // An edge: each distinct surface among the samples once, weighted by its samples.
        const std::uint32_t id[kSamples] = {id0[i], id1[i], id2[i], id3[i]};
        std::int64_t acc[Channels] = {};
        for (int s = 0; s < kSamples; ++s) {
            bool seen = false;
            for (int t = 0; t < s; ++t)
                seen = seen || id[t] == id[s];
            if (seen)
                continue;
            int weight = 1;
            for (int t = s + 1; t < kSamples; ++t)
                weight += id[t] == id[s];
            int c[Channels];
            if (id[s] == kNone)
                put<Channels>(bg, bgGrey, c);
            else
                colourAt<Channels>(prepared[id[s]], float(i) + 0.5f, y, c);
            for (int t = 0; t < Channels; ++t)
                acc[t] += std::int64_t(c[t]) * weight;
        }
        std::uint8_t v[Channels];
        for (int t = 0; t < Channels; ++t)
            v[t] = std::uint8_t(std::min<std::int64_t>(255, (acc[t] + (kSamples << 15)) / (kSamples << 16)));
        storePixel<Out>(dst, i, v);
        ++i;
    }
}

void RoomRaster::Impl::runBands(int worker) const
{
    Scratch& sc = scratch[std::size_t(worker)];
    const int width = job.cam->width, height = job.cam->height;
    sc.fit(width);
    for (;;) {
        const int band = job.next.fetch_add(1);
        if (band >= job.bands)
            return;
        const int row0 = band * kBandRows, rows = std::min(kBandRows, height - row0);
        rasterBand(sc, row0, rows, width);
        for (int r = 0; r < rows; ++r) {
            std::uint8_t* dst = job.out + std::size_t(row0 + r) * std::size_t(job.stride);
            if (job.channels == kGreyBytes)
                resolveRow<kGreyBytes>(sc, r, row0 + r, width, dst);
            else if (job.channels == kRgbBytes)
                resolveRow<kRgbBytes>(sc, r, row0 + r, width, dst);
            else
                resolveRow<kXrgbWords>(sc, r, row0 + r, width, dst);
        }
    }
}

// `seen`: the draws counted when the helper was started. A helper that counted from 0 took a
// raster that had drawn before for a draw of its own, ran once more than the others, and took
// the count of busy helpers past 0: the next draw then waited for ever, or returned early.
void RoomRaster::Impl::helperLoop(int index, std::uint64_t seen)
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(poolMutex);
            wake.wait(lock, [&] { return stopping || generation != seen; });
            if (stopping)
                return;
            seen = generation;
        }
        runBands(index);
        std::lock_guard<std::mutex> lock(poolMutex);
        if (--busy == 0)
            finished.notify_all();
    }
}

void RoomRaster::Impl::startHelpers(int count)
{
    scratch.resize(std::size_t(count) + 1);
    const std::uint64_t now = generation; // no draw runs meanwhile
    for (int i = 1; i <= count; ++i)
        helpers.emplace_back([this, i, now] { helperLoop(i, now); });
}

void RoomRaster::Impl::stopHelpers()
{
    {
        std::lock_guard<std::mutex> lock(poolMutex);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& t : helpers)
        t.join();
    helpers.clear();
    stopping = false;
}

template <int Channels>
void RoomRaster::Impl::draw(const eng::Pose& pose, const PinholeCamera& cam, std::uint8_t* out, int stride) const
{
    if (!out || !usable(cam) || stride < cam.width * Channels)
        return;
    if (scratch.empty())
        scratch.resize(1);
    const Frame frame(pose);
    prepare(frame, cam);
    job.cam = &cam;
    job.out = out;
    job.stride = stride;
    job.channels = Channels;
    job.bands = (cam.height + kBandRows - 1) / kBandRows;
    job.next.store(0);
    if (helpers.empty()) {
        runBands(0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(poolMutex);
        busy = int(helpers.size());
        ++generation;
    }
    wake.notify_all();
    runBands(0);
    std::unique_lock<std::mutex> lock(poolMutex);
    finished.wait(lock, [&] { return busy == 0; });
}

} // namespace sim
