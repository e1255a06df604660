#pragma once
// The main camera's projection as the renderer uses it (the formulas of
// Camera::worldToScreenPoint, with the pose read once per frame instead of once per point),
// and flat faces clipped at the near plane. Used for the 3D content and the room picture.
// Plain values; any thread.
#include "engine/math/Math.h"
#include "platform/draw/DrawList.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace eng::draw {

struct WorldVertex {
    Vec3 p;
    float u = 0, v = 0;
};

struct Face {
    std::array<WorldVertex, 4> corners;
    Color color;
    Source source;
    bool textured = false;
    bool cull = false; // one-sided (boxes)
    bool lit = false;  // shaded by the light (boxes); flat pictures and walls are not
    float depth = 0;
    std::vector<WorldVertex> clipped;
};

inline Vec3 faceNormal(const Face& f) { return normalize(cross(f.corners[1].p - f.corners[0].p, f.corners[2].p - f.corners[0].p)); }

inline Color shade(Color c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }

// The light of the flat shading, and a face's colour under it.
inline Color litColor(const Face& f)
{
    static const Vec3 light = normalize(Vec3{0.35f, 0.85f, -0.4f});
    return f.lit ? shade(f.color, 0.62f + 0.38f * std::max(0.0f, dot(faceNormal(f), light))) : f.color;
}

class Projector {
public:
    // Screen of width x height pixels.
    Projector(const CameraShot& shot, int width, int height)
        : m_shot(shot), m_height(float(height)), m_near(std::max(shot.nearClip, 0.01f)), m_eye(shot.position),
          m_toLocal(shot.rotation.inverse())
    {
        m_origin = {shot.viewportMin.x * float(width), shot.viewportMin.y * float(height)};
        m_size = {(shot.viewportMax.x - shot.viewportMin.x) * float(width), (shot.viewportMax.y - shot.viewportMin.y) * float(height)};
        m_aspect = m_size.y > 0 ? m_size.x / m_size.y : 1.0f;
        m_tan = std::tan(shot.fieldOfView * 0.5f * kDegToRad);
    }

    Vec3 local(Vec3 p) const { return m_toLocal * (p - m_eye); }
    float depth(Vec3 p) const { return local(p).z; }
    float nearPlane() const { return m_near; }
    bool orthographic() const { return m_shot.orthographic; }

    // Screen pixels, origin bottom-left; z the depth.
    Vec3 toScreen(Vec3 p) const
    {
        const Vec3 l = local(p);
        float nx = 0, ny = 0;
        if (m_shot.orthographic) {
            nx = l.x / (m_shot.orthographicSize * m_aspect);
            ny = l.y / m_shot.orthographicSize;
        } else if (std::fabs(l.z) > 1e-9f) {
            nx = l.x / (l.z * m_tan * m_aspect);
            ny = l.y / (l.z * m_tan);
        }
        return {m_origin.x + (nx + 1) * 0.5f * m_size.x, m_origin.y + (ny + 1) * 0.5f * m_size.y, l.z};
    }

    // Clips the face against the near plane and sets its depth; false when nothing is left.
    bool prepare(Face& f) const
    {
        if (f.cull && !m_shot.orthographic) {
            const Vec3 n = faceNormal(f);
            if (dot(n, f.corners[0].p - m_eye) >= 0)
                return false;
        }
        f.clipped.clear();
        float d[4];
        for (int i = 0; i < 4; ++i)
            d[i] = depth(f.corners[i].p);
        float sum = 0;
        for (int i = 0; i < 4; ++i) {
            const WorldVertex& a = f.corners[i];
            const WorldVertex& b = f.corners[(i + 1) % 4];
            const float da = d[i], db = d[(i + 1) % 4];
            if (da >= m_near)
                f.clipped.push_back(a);
            if ((da >= m_near) != (db >= m_near)) {
                const float t = (m_near - da) / (db - da);
                f.clipped.push_back({lerp(a.p, b.p, t), lerp(a.u, b.u, t), lerp(a.v, b.v, t)});
            }
            sum += da;
        }
        if (f.clipped.size() < 3)
            return false;
        if (std::min({d[0], d[1], d[2], d[3]}) > m_shot.farClip)
            return false;
        f.depth = sum / 4;
        return true;
    }

    // Screen pixels with the origin top-left, as drawn.
    DrawVertex project(const WorldVertex& w) const
    {
        const Vec3 s = toScreen(w.p);
        return {s.x, m_height - s.y, w.u, w.v, m_shot.orthographic ? 1.0f : std::max(s.z, 1e-4f)};
    }

private:
    CameraShot m_shot;
    float m_height;
    float m_near;
    Vec3 m_eye;
    Quat m_toLocal;
    Vec2 m_origin, m_size;
    float m_aspect = 1, m_tan = 1;
};

// The faces far to near (painter's order), each as a triangle fan in `out`, one command a face.
inline void emitFaces(const Projector& proj, std::vector<Face>& faces, DrawList& out)
{
    std::vector<Face*> visible;
    for (Face& f : faces)
        if (proj.prepare(f))
            visible.push_back(&f);
    std::stable_sort(visible.begin(), visible.end(), [](const Face* a, const Face* b) { return a->depth > b->depth; });
    for (const Face* f : visible) {
        DrawCommand cmd{};
        cmd.kind = DrawCommand::Kind::Triangles;
        cmd.color = litColor(*f);
        cmd.first = out.vertices.size();
        if (f->textured)
            cmd.source = f->source;
        for (std::size_t i = 1; i + 1 < f->clipped.size(); ++i)
            for (std::size_t k : {std::size_t(0), i, i + 1})
                out.vertices.push_back(proj.project(f->clipped[k]));
        cmd.count = out.vertices.size() - cmd.first;
        out.commands.push_back(std::move(cmd));
    }
}

} // namespace eng::draw
