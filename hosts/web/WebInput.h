#pragma once
// Input from the page, as a phone gives it: every pointer (each finger of a touch screen, the
// mouse as finger 0 of a desktop browser) with the smallest free finger id, the first one also
// the primary pointer; the back key from the browser's history (a popstate) or Escape. The page
// hands positions in the canvas's CSS pixels; they become the phone's screen pixels (origin
// bottom-left) through the picture's place in the canvas. A press and release that both come
// between two frames still show as held for one frame. Owned by the web host; main thread only.
#include "engine/input/Input.h"
#include "engine/input/Presses.h"
#include "engine/math/Math.h"

#include <functional>

namespace web {

enum class PointerEvent { Down, Move, Up };

class WebInput final : public eng::InputSource {
public:
    using ToScreen = std::function<eng::Vec2(float cssX, float cssY)>;
    explicit WebInput(ToScreen toScreen) : m_toScreen(std::move(toScreen)) {}

    void pointer(PointerEvent e, int pointerId, float cssX, float cssY);
    // The back key pressed (down and up): from history, it is one press.
    void back(bool down);

    eng::InputSample sample() override;
    eng::RuntimePlatform platform() const override { return eng::RuntimePlatform::Android; }

private:
    ToScreen m_toScreen;
    eng::FingerPresses<int> m_fingers; // by the page's pointer id
    eng::HeldPress m_back;
    int m_primary = -1; // the page's pointer id of the primary pointer
    eng::Vec2 m_primaryPosition;
};

} // namespace web
