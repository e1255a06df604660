#pragma once
// The UI model: rectangles anchored in their parent, graphics (images, text labels, raw
// images) drawn in hierarchy order, and selectable controls (buttons, scroll bars) that
// the event system drives. Main thread only.
#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/EventList.h"

#include <cstdint>
#include <string>
#include <vector>

namespace eng {

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
    Vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
};

// A number no texture version had before (any thread).
std::uint64_t newTextureVersion();

// Pixels for sprites made at run time (captures, video pictures), RGB or RGBA, rows
// bottom-up. Whoever changes the pixels calls changed(): drawing keeps what it made of a
// texture for as long as its version stays (versions are never reused, not even by
// another texture).
class Texture final : public Object {
    MV_OBJECT(Texture)
public:
    int width = 0, height = 0, channels = 3;
    std::vector<std::uint8_t> pixels;
    std::string path; // for textures loaded from a file
    std::uint64_t version = newTextureVersion();
    void changed() { version = newTextureVersion(); }
};

// A picture: a file in the assets, or a rectangle of a texture.
class Sprite final : public Object {
    MV_OBJECT(Sprite)
public:
    std::string path;          // relative to the asset root; empty for run-time sprites
    int width = 0, height = 0; // pixel size of the picture
    Texture* texture = nullptr;
    Rect rect;
    Vec2 pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100;
    std::string displayName() const override { return path.empty() ? "sprite" : path; }
};

class Canvas final : public Component {
    MV_OBJECT(Canvas)
public:
    int sortOrder = 0;
    Vec2 referenceResolution{1080, 2340};
    float scale() const; // pixels per canvas unit: matches the screen's width
};

class UIRect final : public Component {
    MV_OBJECT(UIRect)
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 anchoredPosition;
    Vec2 sizeDelta{100, 100};
    Vec2 pivot{0.5f, 0.5f};

    Rect screenRect() const;  // pixels, origin bottom-left
    Vec2 pivotScreen() const;
    void setPivotScreen(Vec2 p);
    Canvas* canvas() const;

private:
    Rect rectIn(const Rect& parent) const; // canvas units
    Rect canvasRect() const;
};

class Graphic : public Component {
    MV_OBJECT(Graphic)
public:
    Color color;
    bool raycastTarget = true;
};

class Image final : public Graphic {
    MV_OBJECT(Image)
public:
    Sprite* sprite = nullptr;
    float fillAmount = 1;
    bool filled = false;      // draws only fillAmount of the picture, left to right
    bool preserveAspect = false;
};

class Text final : public Graphic {
    MV_OBJECT(Text)
public:
    std::string text;
    float fontSize = 40;
    enum class Align { Left, Center, Right };
    Align align = Align::Center;
};

class RawImage final : public Graphic {
    MV_OBJECT(RawImage)
public:
    Texture* texture = nullptr;
};

class Selectable : public Component {
    MV_OBJECT(Selectable)
public:
    bool interactable = true;
};

class Button final : public Selectable {
    MV_OBJECT(Button)
public:
    EventList onClick;
    void click(); // as a finger released over it: nothing when inactive or not interactable
};

class Scrollbar final : public Selectable {
    MV_OBJECT(Scrollbar)
public:
    enum class Direction { LeftToRight, BottomToTop };
    float value = 0;
    float size = 0.2f; // handle size as a fraction of the track
    Direction direction = Direction::LeftToRight;
    EventList onDrag;
    EventList onPointerUp;

    void setValue(float v);
    // Value under a screen point, and the screen point of a value (on the track's axis).
    float valueAt(Vec2 screen) const;
    Vec2 pointOf(float v) const;
};

} // namespace eng

MV_ENUM_NAMES(eng::Text::Align, "Left", "Center", "Right");
MV_ENUM_NAMES(eng::Scrollbar::Direction, "LeftToRight", "BottomToTop");
