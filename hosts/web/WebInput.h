#pragma once
// Input from the page, as a phone gives it: every pointer (each finger of a touch screen, the
// mouse as finger 0 of a desktop browser) with the smallest free finger id, the first one also
// the primary pointer; the back key from the browser's history (a popstate) or Escape. The page
// hands positions in the canvas's CSS pixels; they become the phone's screen pixels (origin
// bottom-left) through the picture's place in the canvas. A press and release that both come
// between two frames still show as held for one frame. Owned by the web host; main thread only.
#include "engine/input/Input.h"
#include "engine/math/Math.h"

#include <functional>
#include <map>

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
    struct Hold {
        bool down = false, unsampled = false, releaseLater = false;
        void press()
        {
            down = unsampled = true;
            releaseLater = false;
        }
        void release()
        {
            if (unsampled)
                releaseLater = true;
            else
                down = false;
        }
        bool take()
        {
            const bool held = down;
            unsampled = false;
            if (releaseLater)
                releaseLater = down = false;
            return held;
        }
    };
    struct Finger {
        int id = 0;
        Hold hold;
        bool reported = false;
        eng::Vec2 position, lastPosition;
    };
    int freeFingerId() const;

    ToScreen m_toScreen;
    std::map<int, Finger> m_fingers; // by the page's pointer id
    Hold m_back;
    int m_primary = -1; // the page's pointer id of the primary pointer
    eng::Vec2 m_primaryPosition;
};

} // namespace web
