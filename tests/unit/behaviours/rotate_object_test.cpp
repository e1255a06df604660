// Swipe rotation: the turn per frame for each axis set-up and threshold, the paths of a finger
// on and off the object, and the stored rotation operations bound to click lists.
#include "app/behaviours/RotateObject_O.h"
#include "engine/ui/Ui.h"
#include "tests/unit/behaviours/TestScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using behaviours_test::sameAngles;
using behaviours_test::TestScene;
using eng::Vec2;
using eng::Vec3;

// An orthographic camera maps screen pixels one to one onto world x, y (pixel 500, 500 is
// the origin). The pad, which carries the behaviour, covers pixels x 400..600, y 200..800;
// another collider covers x 700..900, y 400..600; the rest is empty space.
std::string swipeScene(const std::string& rotateFields)
{
    // rotateFields goes straight after the TouchTarget value, so it must be empty or begin with a
    // comma; otherwise the JSON does not parse and TestScene throws.
    return R"([{"name": "Camera", "components": [{"type": "Camera", "isMain": true, "orthographic": true, "orthographicSize": 500}]},
               {"name": "Model"},
               {"name": "Pad", "localPosition": [0, 0, 10], "components": [
                 {"type": "BoxCollider", "size": [200, 600, 10]},
                 {"type": "RotateObject_O", "TouchTarget": "/Model")" +
           rotateFields + R"(}]},
               {"name": "Other", "localPosition": [300, 0, 10], "components": [{"type": "BoxCollider", "size": [200, 200, 10]}]}])";
}

const Vec2 kPad{500, 500};
// kPadRight and kPadLeft are 60 px from the press point: past the threshold of 50 that the finger
// paths use, and still within the pad's 400..600.
const Vec2 kPadRight{560, 500};
const Vec2 kPadLeft{440, 500};
const Vec2 kEmpty{650, 500};
const Vec2 kOther{800, 500};

struct SwipeCase {
    const char* name;
    const char* fields;
    Vec2 to;      // where the finger is held after pressing at kPad
    // Degrees about x, y and z; {} stands for a swipe that must turn nothing.
    Vec3 perFrame; // the turn of every frame held there
};

// Rows without RotateDelta expect 10 degrees a frame. The thresholds are strict and crossed by
// name: minVerticalSwipeDist gates horizontal motion, so 60 px passes 50 but not 60 or 70. With
// both axes set the larger offset wins: 61 across against 60 up turns y, 60 against 60 turns x.
// The end points stay on the pad, even the one 290 px up at y 790, as its upper edge is at 800.
const SwipeCase kSwipes[] = {
    {"60 px right lowers y by RotateDelta", R"(, "SwipeHorizontal": "Y", "minVerticalSwipeDist": 50)", {560, 500}, {0, -10, 0}},
    {"reversed, it raises y", R"(, "SwipeHorizontal": "Y", "minVerticalSwipeDist": 50, "ReverseHorizontal": true)", {560, 500}, {0, 10, 0}},
    {"to the left, it raises y", R"(, "SwipeHorizontal": "Y", "minVerticalSwipeDist": 50)", {440, 500}, {0, 10, 0}},
    {"a horizontal swipe passes minVerticalSwipeDist, whatever minHorizontalSwipeDist",
     R"(, "SwipeHorizontal": "Y", "minVerticalSwipeDist": 50, "minHorizontalSwipeDist": 1000)", {560, 500}, {0, -10, 0}},
    {"a horizontal swipe short of minVerticalSwipeDist", R"(, "SwipeHorizontal": "Y", "minVerticalSwipeDist": 70)", {560, 500}, {}},
    {"the threshold must be exceeded", R"(, "SwipeHorizontal": "Y", "minVerticalSwipeDist": 60)", {560, 500}, {}},
    {"vertical motion with only the horizontal axis set", R"(, "SwipeHorizontal": "Y")", {500, 790}, {}},
    {"60 px up turns X, passing minHorizontalSwipeDist",
     R"(, "SwipeVertical": "X", "minHorizontalSwipeDist": 50, "minVerticalSwipeDist": 1000)", {500, 560}, {-10, 0, 0}},
    {"a vertical swipe short of minHorizontalSwipeDist", R"(, "SwipeVertical": "X", "minHorizontalSwipeDist": 70)", {500, 560}, {}},
    {"reversed vertical, downwards", R"(, "SwipeVertical": "X", "ReverseVertical": true)", {500, 440}, {-10, 0, 0}},
    {"both axes: a tie goes vertical", R"(, "SwipeHorizontal": "Y", "SwipeVertical": "X")", {560, 560}, {-10, 0, 0}},
    {"both axes: wider than tall goes horizontal", R"(, "SwipeHorizontal": "Y", "SwipeVertical": "X")", {561, 560}, {0, -10, 0}},
    {"Z with its own delta", R"(, "SwipeHorizontal": "Z", "RotateDelta": 5)", {560, 500}, {0, 0, -5}},
    {"no axis set", R"(, "minVerticalSwipeDist": 0)", {560, 560}, {}},
};

TEST(RotateObject, HeldSwipeTurnsTheTargetEveryFrame)
{
    for (const SwipeCase& c : kSwipes) {
        SCOPED_TRACE(c.name);
        TestScene s(swipeScene(c.fields));
        eng::SceneObject& model = s.object("/Model");
        // The press gets a frame of its own, because input is sampled once a frame: a press and a
        // move before the same frame would be seen as a press at the new point.
        s.input.press(kPad);
        s.frames(1);
        EXPECT_TRUE(sameAngles(model.localEuler(), {})) << "the press itself";
        s.input.move(c.to);
        for (int k = 1; k <= 3; ++k) {
            s.frames(1);
            // The offset is measured from the press, not from the previous frame, so a finger that
            // stays put turns the model again: -10, -20, -30 for the first row. sameAngles
            // compares modulo 360, so 330 matches -30.
            EXPECT_TRUE(sameAngles(model.localEuler(), c.perFrame * float(k))) << "frame " << k << " held";
        }
    }
}

enum class Act { Press, Move, Release };

struct Step {
    Act act;
    Vec2 at;      // Release moves there first, in the same frame
    // The total angle, not the change: from 0, one turn to the right gives 350 and a second 340.
    float y;      // the target's y angle after the frame
    bool started; // touch_started after the frame
};

struct PathCase {
    const char* name;
    std::vector<Step> steps;
};

TEST(RotateObject, FingerPathsOnAndOffTheObject)
{
    // Where the finger returns from kOther, the sign of the turn shows which point it is measured
    // from. kPadRight is right of the first press at x 500, so 350 drops to 340; measured from
    // kOther at x 800 it would be a move left and raise the angle to 360. kPadLeft then lies left
    // of 500 and gives 10 back. The frame of a release over the pad does not turn: the angle stays
    // 350.
    const PathCase paths[] = {
        {"a press beside the object or on another collider, dragged onto it, turns nothing",
         {{Act::Press, kEmpty, 0, false}, {Act::Move, kPad, 0, false}, {Act::Move, kPadRight, 0, false}, {Act::Release, kPadRight, 0, false},
          {Act::Press, kOther, 0, false}, {Act::Move, kPadRight, 0, false}}},
        {"a finger held still keeps turning; empty space ends the swipe, and coming back does not resume it",
         {{Act::Press, kPad, 0, true}, {Act::Move, kPadRight, 350, true}, {Act::Move, kPadRight, 340, true}, {Act::Move, kEmpty, 340, false},
          {Act::Move, kPadRight, 340, false}, {Act::Move, kPadRight, 340, false}}},
        {"another collider pauses the turn; back on the object it resumes, measured from the first press",
         {{Act::Press, kPad, 0, true}, {Act::Move, kPadRight, 350, true}, {Act::Move, kOther, 350, true}, {Act::Move, kOther, 350, true},
          {Act::Move, kPadRight, 340, true}, {Act::Move, kPadLeft, 350, true}}},
        {"released over another collider the swipe stays started; a press there dragged onto the object turns from the old press point",
         {{Act::Press, kPad, 0, true}, {Act::Move, kPadRight, 350, true}, {Act::Move, kOther, 350, true}, {Act::Release, kOther, 350, true},
          {Act::Move, kOther, 350, true}, {Act::Press, kOther, 350, true}, {Act::Move, kPadRight, 340, true}}},
        {"released over another collider, a later press on empty space ends the swipe",
         {{Act::Press, kPad, 0, true}, {Act::Move, kPadRight, 350, true}, {Act::Move, kOther, 350, true}, {Act::Release, kOther, 350, true},
          {Act::Press, kEmpty, 350, false}, {Act::Move, kPadRight, 350, false}}},
        {"released over empty space or over the object the swipe ends",
         {{Act::Press, kPad, 0, true}, {Act::Move, kOther, 0, true}, {Act::Release, kEmpty, 0, false}, {Act::Press, kOther, 0, false},
          {Act::Move, kPadRight, 0, false}, {Act::Release, kPadRight, 0, false}, {Act::Press, kPad, 0, true},
          {Act::Move, kPadRight, 350, true}, {Act::Release, kPadRight, 350, false}, {Act::Press, kOther, 350, false},
          {Act::Move, kPadRight, 350, false}}},
    };
    for (const PathCase& path : paths) {
        SCOPED_TRACE(path.name);
        // Each path needs a fresh scene, since a swipe can stay started after its release and
        // would carry over into the next path.
        TestScene s(swipeScene(R"(, "SwipeHorizontal": "Y", "minVerticalSwipeDist": 50)"));
        auto& rotate = s.get<RotateObject_O>("/Pad");
        for (std::size_t i = 0; i < path.steps.size(); ++i) {
            const Step& st = path.steps[i];
            switch (st.act) {
            case Act::Press: s.input.press(st.at); break;
            case Act::Move: s.input.move(st.at); break;
            case Act::Release:
                // The position is set before the release, so the one frame that follows sees the
                // pointer already up at the new point; this is what tells a release over empty
                // space from one over a collider.
                s.input.move(st.at);
                s.input.release();
                break;
            }
            // Exactly one frame a step, because a finger held away from its press point turns the
            // model again in each further frame.
            s.frames(1);
            EXPECT_TRUE(sameAngles(s.object("/Model").localEuler(), {0, st.y, 0})) << "step " << i;
            EXPECT_EQ(rotate.touch_started, st.started) << "step " << i;
        }
    }
}

TEST(RotateObject, StoredRotationThroughClickLists)
{
    // Model starts at 90 degrees so that the reset to the identity is a visible change; a rotation
    // stored by itself at load would fail the first check.
    TestScene s(R"([{"name": "Model", "localEuler": [0, 90, 0]},
                    {"name": "Pad", "components": [{"type": "RotateObject_O", "TouchTarget": "/Model"}]},
                    {"name": "Reset", "components": [{"type": "Button", "onClick": [{"target": "/Pad", "op": "RotateObject_O.InitValue"}]}]},
                    {"name": "Save", "components": [{"type": "Button", "onClick": [{"target": "/Pad", "op": "RotateObject_O.Init"}]}]},
                    {"name": "Turn", "components": [{"type": "Button", "onClick": [
                      {"target": "/Pad", "op": "RotateObject_O.SetValueEuler", "args": [[0, 45, 0]]}]}]}])");
    eng::SceneObject& model = s.object("/Model");
    auto click = [&](const char* path) { s.get<eng::Button>(path).click(); };

    click("/Reset");
    EXPECT_TRUE(sameAngles(model.localEuler(), {0, 0, 0})) << "InitValue before any Init gives the identity";
    click("/Turn");
    EXPECT_TRUE(sameAngles(model.localEuler(), {0, 45, 0}));
    click("/Save");
    s.get<RotateObject_O>("/Pad").SetValue(eng::Quat::euler({10, 20, 30}));
    EXPECT_TRUE(sameAngles(model.localEuler(), {10, 20, 30}));
    click("/Reset");
    EXPECT_TRUE(sameAngles(model.localEuler(), {0, 45, 0})) << "InitValue after Init restores the saved rotation";
    EXPECT_TRUE(s.logLines.empty()) << s.logLines.front();
}

TEST(RotateObject, WithoutTargetNothingHappens)
{
    TestScene s(swipeScene(R"(, "SwipeHorizontal": "Y")"));
    auto& rotate = s.get<RotateObject_O>("/Pad");
    // The scene names a target, so it is cleared here, before the three calls and the swipe, which
    // must then cope with null.
    rotate.TouchTarget = nullptr;
    rotate.Init();
    rotate.InitValue();
    rotate.SetValueEuler({0, 10, 0});
    s.input.press(kPad);
    s.frames(1);
    s.input.move(kPadRight);
    s.frames(1);
    EXPECT_FALSE(rotate.touch_started);
    // The press was at (500, 500) on the pad, so a startPos still at zero shows that it was not
    // recorded.
    EXPECT_EQ(rotate.startPos, Vec2{});
}

} // namespace
