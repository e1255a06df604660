// Window input as the app gets it: the mouse as finger 0, touches with the smallest free
// ids, a click that begins and ends between two frames, camera-turning drags that touch
// nothing, the back key and the desktop's keys; and the letterbox that maps the window.
#include "platform/sdl/SdlInput.h"
#include "platform/sdl/SdlRenderer.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

using eng::TouchPhase;

// Events go through SDL's real queue: the helpers push them and next() polls once, which stands
// for one frame of the app. The two functions given to the input map window positions to the
// screen and tell the window's size, so no window is needed.
class SdlInputTest : public ::testing::Test {
protected:
    // Just the event queue is started, so the tests run without a display.
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }

    // A 500 x 500 window showing a 1000 x 1000 screen: twice the window's pixels, y up.
    eng::sdl::SdlInput input{{[](float x, float y) { return eng::Vec2{x * 2, 1000 - y * 2}; }, [] { return eng::Vec2{500, 500}; }},
                             eng::RuntimePlatform::Android};

    // The last argument is the mouse's id, which a test sets to SDL's touch id to pass the event
    // off as made from a finger.
    static void mouse(Uint32 type, Uint8 button, int x, int y, Uint32 which = 0)
    {
        SDL_Event e{};
        e.type = type;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        e.button.which = which;
        SDL_PushEvent(&e);
    }
    // Position and step are separate fields that SDL does not reconcile for pushed events. The
    // held pointer follows the position and a turning drag adds up the steps, so a test has to
    // give both.
    static void motion(int x, int y, int dx, int dy)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        SDL_PushEvent(&e);
    }
    // Finger positions are fractions of the window from 0 to 1, as SDL reports them, not pixels.
    static void finger(Uint32 type, SDL_FingerID id, float x, float y)
    {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        SDL_PushEvent(&e);
    }
    // The repeat flag marks the events that a held key goes on sending.
    static void key(Uint32 type, SDL_Keycode k, bool repeat = false)
    {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = k;
        e.key.repeat = repeat;
        SDL_PushEvent(&e);
    }
    // One frame: all events pushed since the last call are handled together, and then the state is
    // read.
    eng::InputSample next()
    {
        input.poll();
        return input.sample();
    }
};

TEST_F(SdlInputTest, TheMouseIsFingerZeroAndAQuickClickIsHeldForOneFrame)
{
    mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 50);
    // Down and up are handled by the same poll. The release has to be put off to the next frame,
    // or the app would never see the click.
    mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 100, 50);
    eng::InputSample s = next();
    EXPECT_TRUE(s.pointerHeld) << "a click between two frames still presses";
    // Window (100, 50) becomes x 100 * 2 = 200 and y 1000 - 50 * 2 = 900.
    EXPECT_EQ(s.pointerPosition, (eng::Vec2{200, 900})) << "in screen pixels, origin bottom-left";
    ASSERT_EQ(s.touches.size(), 1u);
    EXPECT_EQ(s.touches[0].fingerId, 0);
    EXPECT_EQ(s.touches[0].phase, TouchPhase::Began);
    // No new event was pushed; this is the release that was put off. The touch is listed once more
    // as Ended and is gone in the frame after.
    s = next();
    EXPECT_FALSE(s.pointerHeld);
    ASSERT_EQ(s.touches.size(), 1u);
    EXPECT_EQ(s.touches[0].phase, TouchPhase::Ended);
    EXPECT_TRUE(next().touches.empty());

    mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10);
    next();
    motion(20, 10, 10, 0);
    s = next();
    EXPECT_EQ(s.touches[0].phase, TouchPhase::Moved);
    EXPECT_EQ(s.pointerPosition, (eng::Vec2{40, 980}));
    // A held finger without a new event stays listed, as Stationary.
    EXPECT_EQ(next().touches[0].phase, TouchPhase::Stationary);
    // SDL also sends mouse events for touches, under this id. Taken as the mouse, this one would
    // move the pointer to (60, 940), and each touch would count twice.
    mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 30, 30, SDL_TOUCH_MOUSEID);
    EXPECT_EQ(next().pointerPosition, (eng::Vec2{40, 980})) << "mouse events made from touches are not the mouse";
}

// The right button turns the camera, so the app must see neither a pointer nor a touch from it.
TEST_F(SdlInputTest, TurningDragsMoveTheCameraAndTouchNothing)
{
    mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 100, 100);
    motion(110, 95, 10, -5);
    motion(130, 95, 20, 0);
    eng::InputSample s = next();
    EXPECT_FALSE(s.pointerHeld);
    EXPECT_TRUE(s.touches.empty());
    // The sum of the steps, 10 + 20 and -5 + 0. They stay in window pixels with y down and are not
    // mapped to the screen.
    EXPECT_EQ(input.takeTurnDrag(), (eng::Vec2{30, -5}));
    EXPECT_EQ(input.takeTurnDrag(), (eng::Vec2{0, 0})) << "taken once";
    mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 130, 95);
    motion(140, 95, 10, 0);
    // The events have to be polled before the drag is asked for, or the check would pass without
    // the last motion having been handled.
    next();
    EXPECT_EQ(input.takeTurnDrag(), (eng::Vec2{0, 0})) << "the drag ended with its button";
}

// SDL's finger ids can be any number, while the app expects small ones, so each finger gets the
// smallest id not in use and keeps it until it has ended.
TEST_F(SdlInputTest, FingersTakeTheSmallestFreeIdAndTheFirstOneIsThePointer)
{
    finger(SDL_FINGERDOWN, 71, 0.5f, 0.5f);
    finger(SDL_FINGERDOWN, 72, 0.25f, 0.25f);
    eng::InputSample s = next();
    ASSERT_EQ(s.touches.size(), 2u);
    EXPECT_EQ(s.touches[0].fingerId, 0);
    EXPECT_EQ(s.touches[1].fingerId, 1);
    // A quarter of 500 is 125 in the window, which maps to x 250 and y 1000 - 250 = 750.
    EXPECT_EQ(s.touches[1].position, (eng::Vec2{250, 750})) << "fractions of the window";
    EXPECT_EQ(s.pointerPosition, (eng::Vec2{500, 500}));
    finger(SDL_FINGERUP, 71, 0.5f, 0.5f);
    s = next();
    // The lifted finger is still listed in the frame it ends, but the pointer has already passed
    // to the other one.
    EXPECT_EQ(s.touches[0].phase, TouchPhase::Ended);
    EXPECT_EQ(s.pointerPosition, (eng::Vec2{250, 750})) << "the other finger is the pointer now";
    finger(SDL_FINGERDOWN, 73, 0.75f, 0.75f);
    s = next();
    ASSERT_EQ(s.touches.size(), 2u);
    // The new finger is listed first although it came last, since it took over the lower id.
    EXPECT_EQ(s.touches[0].fingerId, 0) << "id 0 was free again";
    EXPECT_EQ(s.touches[0].phase, TouchPhase::Began);
}

TEST_F(SdlInputTest, EscapeIsTheBackKeyOtherKeysAreNamedAndClosingIsSeen)
{
    // Both events fall into one poll, so the release is put off by a frame as it is for a quick
    // click.
    key(SDL_KEYDOWN, SDLK_ESCAPE);
    key(SDL_KEYUP, SDLK_ESCAPE);
    EXPECT_TRUE(next().backHeld) << "a quick tap is held for a frame";
    EXPECT_FALSE(next().backHeld);
    // Backspace is a second back key.
    key(SDL_KEYDOWN, SDLK_BACKSPACE);
    EXPECT_TRUE(next().backHeld);

    key(SDL_KEYDOWN, SDLK_w);
    key(SDL_KEYDOWN, SDLK_w, true);
    key(SDL_KEYDOWN, SDLK_LEFT);
    next();
    // Held keys are a set and compare in alphabetical order; presses are a list in order of
    // arrival, so "w" comes first there.
    EXPECT_EQ(input.keysHeld(), (std::set<std::string>{"left", "w"}));
    EXPECT_EQ(input.takeKeysPressed(), (std::vector<std::string>{"w", "left"})) << "no auto-repeat";
    key(SDL_KEYUP, SDLK_w);
    next();
    EXPECT_EQ(input.keysHeld(), (std::set<std::string>{"left"}));
    EXPECT_FALSE(input.quitRequested());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // A request to close is just recorded; poll() does not end anything itself.
    SDL_PushEvent(&quit);
    next();
    EXPECT_TRUE(input.quitRequested());
}

TEST(LetterboxTest, ThePhonesPictureFitsTheWindowCentredWithItsAspect)
{
    struct Case {
        int w, h;
        eng::Rect want;
    } cases[] = {
        {1080, 2340, {0, 0, 1080, 2340}},
        {500, 2340, {0, 628, 500, 1083}},   // narrower: bands above and below
        {1000, 1000, {269, 0, 461, 1000}}, // wider: bands left and right
    };
    for (const Case& c : cases) {
        // The scale is the smaller of the two ratios, and fractions are dropped: 500 wide gives
        // 500 * 2340 / 1080 = 1083 high, with (2340 - 1083) / 2 = 628 below it. A square of 1000
        // gives 461 wide and 269 to the left.
        const eng::Rect r = eng::sdl::SdlRenderer::letterbox(1080, 2340, c.w, c.h);
        EXPECT_EQ(r.x, c.want.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.want.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.want.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.want.h) << c.w << "x" << c.h;
    }
}

} // namespace
