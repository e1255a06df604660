/*
 * Turns the scene into a flat list of draw commands. recordFrame empties the list, then the world
 * pass copies the main camera's settings and gathers one face for a flat shape and six for a box,
 * to be projected together. The UI pass then appends texts, pictures and plain fills in the event
 * system's order, so that they land over the world. Both passes name a picture by a Source, which
 * is either a run-time texture with its current version or a file path, so no file is read here.
 */
#include "platform/draw/FrameRecorder.h"

#include "engine/render/Shape.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/EventSystem.h"
#include "platform/draw/Projection.h"

#include <string>

namespace eng::draw {

namespace {

// The empty braces give the other fields their defaults, so a caller sets only what its kind of
// command needs.
DrawCommand command(DrawCommand::Kind kind, Color color)
{
    DrawCommand c{};
    c.kind = kind;
    c.color = color;
    return c;
}

// The faces of a unit box centred on the object, sized by its scale; outward winding.
void boxFaces(const SceneObject& o, Color color, std::vector<Face>& out)
{
    // Corners 0 to 3 go round the side at z = -0.5 and 4 to 7 repeat them at z = 0.5, so corner i
    // + 4 lies opposite corner i along z.
    static const Vec3 c[8] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
                              {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f}};
    // The order of the corners carries the winding, which matters because these faces ask to be
    // culled. In {4, 5, 6, 7} the first edge runs along +x and the second along +y, and their
    // cross product is +z, away from the box.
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

Face quadFace(const SceneObject& o, Color color)
{
    Face face;
    const Vec3 c[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    // v runs downwards: the bottom corners get 1 and the top ones 0.
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i)
        face.corners[i] = {o.transformPoint(c[i]), uv[i][0], uv[i][1]};
    face.color = color;
    return face;
}

// The version is taken at recording time, so the cache can tell a texture's new picture from the
// one it scaled before. t must not be null.
Source textureSource(const Texture* t, Rect rect) { return {std::string(), t, t->version, rect}; }

// UI rects count y upwards from the bottom, commands downwards from the top: on a screen 1000
// high, y = 100 with h = 50 becomes 850.
Rect toTopLeft(const Rect& r, float screenHeight) { return {r.x, screenHeight - (r.y + r.h), r.w, r.h}; }

void recordWorld(Scene& scene, int width, int height, DrawList& out)
{
    const Camera* cam = scene.mainCamera();
    // Without a camera the world is a plain black clear, and the UI is still recorded over it.
    if (!cam) {
        out.commands.push_back(command(DrawCommand::Kind::Clear, Color{0, 0, 0, 1}));
        return;
    }
    CameraShot& shot = out.camera;
    shot.position = cam->object().position();
    shot.rotation = cam->object().rotation();
    shot.fieldOfView = cam->fieldOfView;
    shot.nearClip = cam->nearClip;
    shot.farClip = cam->farClip;
    shot.orthographic = cam->orthographic;
    shot.orthographicSize = cam->orthographicSize;
    shot.viewportMin = cam->viewportMin;
    shot.viewportMax = cam->viewportMax;
    shot.assets = scene.services().assets;
    out.hasCamera = true;
    out.commands.push_back(command(DrawCommand::Kind::Camera, Color{1, 1, 1, 1}));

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
        // A sprite wins over a RawImage on the same object. A sprite without a texture is named by
        // its path, with version 0; with neither, the quad keeps its plain colour.
        if (const Sprite* sp = shape->sprite) {
            f.textured = true;
            if (sp->texture)
                f.source = textureSource(sp->texture, sp->rect);
            else
                f.source = {sp->path, nullptr, 0, sp->rect};
        } else if (const RawImage* raw = o.get<RawImage>(); raw && raw->enabled() && raw->texture) {
            f.textured = true;
            f.source = textureSource(raw->texture, {0, 0, float(raw->texture->width), float(raw->texture->height)});
        }
        content.push_back(std::move(f));
    });
    if (!content.empty())
        emitFaces(Projector(shot, width, height), content, out);
}

void recordUi(Scene& scene, int height, DrawList& out)
{
    const float h = float(height);
    for (Graphic* g : scene.eventSystem().drawList()) {
        const UIRect* r = g->object().uiRect();
        if (!r || g->color.a <= 0)
            continue;
        Rect rect = r->screenRect();
        if (rect.w <= 0 || rect.h <= 0)
            continue;
        if (auto* text = dynamic_cast<Text*>(g)) {
            if (text->text.empty())
                continue;
            const Canvas* canvas = r->canvas();
            DrawCommand cmd = command(DrawCommand::Kind::Text, g->color);
            cmd.dst = toTopLeft(rect, h);
            cmd.text = text->text;
            // The font size is in canvas units: 20 on a canvas scaled by 1.5 gives 30 pixels.
            // Without a canvas it counts as pixels already.
            cmd.fontPixels = text->fontSize * (canvas ? canvas->scale() : 1.0f);
            cmd.align = text->align;
            out.commands.push_back(std::move(cmd));
            continue;
        }
        Source source;
        bool picture = false;
        float shown = 1;
        if (auto* image = dynamic_cast<Image*>(g)) {
            if (const Sprite* sp = image->sprite) {
                picture = true;
                if (sp->texture)
                    source = textureSource(sp->texture, sp->rect);
                else
                    source = {sp->path, nullptr, 0, sp->rect};
                // The smaller of the two ratios fits the whole picture inside the rect, centred. A
                // 200 x 100 source in a 100 x 100 rect gives k = 0.5, so 100 x 50, moved by 25
                // along y.
                if (image->preserveAspect && source.rect.w > 0 && source.rect.h > 0) {
                    const float k = std::min(rect.w / source.rect.w, rect.h / source.rect.h);
                    const float w = source.rect.w * k, hh = source.rect.h * k;
                    rect = {rect.x + (rect.w - w) / 2, rect.y + (rect.h - hh) / 2, w, hh};
                }
            }
            // This comes after the aspect fit, so the fill is a share of the fitted rect. Without
            // a sprite the rect itself is cut from the right: 200 wide at 0.25 becomes 50.
            if (image->filled) {
                const float fill = std::clamp(image->fillAmount, 0.0f, 1.0f);
                if (fill <= 0)
                    continue;
                // A picture keeps its scale and shows its left part, so that a bar filling
                // up is the same scaled picture, less of it covered.
                if (picture)
                    shown = fill;
                else
                    rect.w *= fill;
            }
        } else if (auto* raw = dynamic_cast<RawImage*>(g); raw && raw->texture) {
            picture = true;
            source = textureSource(raw->texture, {0, 0, float(raw->texture->width), float(raw->texture->height)});
        }
        // Whatever has no picture, such as an Image without a sprite or a RawImage without a
        // texture, becomes a rectangle of its colour.
        DrawCommand cmd = command(picture ? DrawCommand::Kind::Picture : DrawCommand::Kind::Fill, g->color);
        cmd.dst = toTopLeft(rect, h);
        cmd.source = std::move(source);
        cmd.shown = shown;
        out.commands.push_back(std::move(cmd));
    }
}

} // namespace

void recordFrame(Scene& scene, int width, int height, DrawList& out)
{
    out.clear();
    out.width = width;
    out.height = height;
    recordWorld(scene, width, height, out);
    recordUi(scene, height, out);
}

} // namespace eng::draw
