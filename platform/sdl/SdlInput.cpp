/*
 * Turns SDL's event queue into one input sample a frame. Polling drains the queue and only updates
 * state: presses, positions, held keys, drag distance and flags. Sampling then turns the presses
 * into touches, a pointer and the back key, comparing the mouse with what the previous sample
 * reported. So poll belongs before sample in each frame, and sample should run once a frame, since
 * it moves that remembered state on. Key presses, the turning drag and the exposed flag pile up
 * across polls until their take call empties them.
 */
#include "platform/sdl/SdlInput.h"

#include "platform/sdl/SdlRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <optional>

namespace eng::sdl {

namespace {

std::string keyName(SDL_Keycode key)
{
    std::string name = SDL_GetKeyName(key);
    // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
    // of non-ASCII key names can be where char is signed.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return name;
}

} // namespace

WindowMapping SdlInput::mappingOf(const SdlRenderer& window)
{
    // Both functions hold the renderer by reference, so it must outlive the mapping and the input
    // built from it.
    return {[&window](float x, float y) { return window.windowToScreen(x, y); }, [&window] { return window.windowSize(); }};
}

Vec2 SdlInput::fromWindow(float x, float y) const { return m_mapping.toScreen(x, y); }

void SdlInput::waitForEvent(int milliseconds) { SDL_WaitEventTimeout(nullptr, milliseconds); }

void SdlInput::poll()
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            m_quit = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                m_exposed = true;
            else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                m_keysHeld.clear(); // their key-up events go to another window
            break;
        case SDL_KEYDOWN:
            if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_BACKSPACE) {
                // Auto-repeat must not press again, and the break below keeps both back keys out
                // of the held and pressed lists.
                if (!e.key.repeat)
                    m_back.press();
                break;
            }
            if (!e.key.repeat) {
                m_keysHeld.insert(keyName(e.key.keysym.sym));
                m_keysPressed.push_back(keyName(e.key.keysym.sym));
            }
            break;
        case SDL_KEYUP:
            if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_BACKSPACE)
                m_back.release();
            else
                m_keysHeld.erase(keyName(e.key.keysym.sym));
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which == SDL_TOUCH_MOUSEID)
                break; // the touch itself comes as a finger
            // A turning drag never presses the mouse, so the app sees no touch from it.
            if (e.button.button == SDL_BUTTON_RIGHT || (e.button.button == SDL_BUTTON_LEFT && (SDL_GetModState() & KMOD_CTRL)))
                m_turning = true;
            else if (e.button.button == SDL_BUTTON_LEFT) {
                m_mouse.press();
                m_mousePosition = fromWindow(float(e.button.x), float(e.button.y));
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID)
                break;
            // Tested before the touch release, so letting go of the left button after a Ctrl drag
            // ends the turn only, even if Ctrl was released first.
            if (m_turning && (e.button.button == SDL_BUTTON_RIGHT || e.button.button == SDL_BUTTON_LEFT))
                m_turning = false;
            else if (e.button.button == SDL_BUTTON_LEFT && m_mouse.down) {
                m_mousePosition = fromWindow(float(e.button.x), float(e.button.y));
                m_mouse.release();
            }
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID)
                break;
            if (m_turning)
                m_turnDrag = m_turnDrag + Vec2{float(e.motion.xrel), float(e.motion.yrel)};
            else if (m_mouse.down)
                m_mousePosition = fromWindow(float(e.motion.x), float(e.motion.y));
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Finger positions are fractions of the window.
            const Vec2 size = m_mapping.windowSize();
            // For example, x = 0.25 in a window 800 wide is window pixel 200, which then goes
            // through the letterbox.
            const Vec2 at = fromWindow(e.tfinger.x * size.x, e.tfinger.y * size.y);
            if (e.type == SDL_FINGERDOWN)
                m_fingers.down(e.tfinger.fingerId, at, m_mouse.down ? 1 : 0); // the mouse is finger 0
            else if (e.type == SDL_FINGERMOTION)
                m_fingers.moved(e.tfinger.fingerId, at);
            else
                m_fingers.up(e.tfinger.fingerId, at);
            break;
        }
        default:
            break;
        }
    }
}

InputSample SdlInput::sample()
{
    InputSample s;
    const bool mouseHeld = m_mouse.take();
    // A mouse reported last time gets one more entry after its release, so the app sees the touch
    // end; the sample after that has none.
    if (mouseHeld || m_mouseReported)
        s.touches.push_back({0, m_mousePosition, touchPhase(mouseHeld, m_mouseReported, m_mousePosition, m_mouseLast)});
    m_mouseReported = mouseHeld;
    m_mouseLast = m_mousePosition;

    std::optional<Touch> primary; // the held finger with the smallest id
    m_fingers.sample(s.touches, [&primary](std::int64_t, const Touch& t, bool held) {
        if (held && (!primary || t.fingerId < primary->fingerId))
            primary = t;
    });
    std::sort(s.touches.begin(), s.touches.end(), [](const Touch& a, const Touch& b) { return a.fingerId < b.fingerId; });
    // The mouse wins over fingers as the pointer.
    if (mouseHeld) {
        s.pointerHeld = true;
        s.pointerPosition = m_mousePosition;
    } else if (primary) {
        s.pointerHeld = true;
        s.pointerPosition = primary->position;
    } else {
        s.pointerPosition = m_mousePosition;
        // Touches are sorted by now, so if several ended together the one with the highest id sets
        // the position.
        for (const Touch& t : s.touches)
            if (t.phase == TouchPhase::Ended)
                s.pointerPosition = t.position; // released where it was
    }
    s.backHeld = m_back.take();
    return s;
}

// Returns the list and leaves an empty one, so a second call before the next poll gets nothing.
std::vector<std::string> SdlInput::takeKeysPressed() { return std::exchange(m_keysPressed, {}); }

Vec2 SdlInput::takeTurnDrag() { return std::exchange(m_turnDrag, Vec2{}); }

bool SdlInput::takeExposed() { return std::exchange(m_exposed, false); }

} // namespace eng::sdl
