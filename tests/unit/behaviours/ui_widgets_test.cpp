// The UI widgets: the volume bar (ScrollFilled) and the intro re-anchoring (RectTransform_b).
#include "TestScene.h"

#include "app/behaviours/ScrollFilled.h"
#include "engine/media/Audio.h"
#include "engine/ui/Ui.h"

#include <gtest/gtest.h>

using behaviours_test::TestScene;

namespace {

// A bar whose sources and fill start away from every value the widget writes.
const char* const kBar = R"([
  {"name": "A", "components": [{"type": "AudioSource", "volume": 0.3}]},
  {"name": "B", "components": [{"type": "AudioSource", "volume": 0.3}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Icon", "components": [{"type": "UIRect"}, {"type": "Image"}]},
    {"name": "Bar", "components": [{"type": "UIRect"}, {"type": "Image"},
      {"type": "Scrollbar", "value": 0.25, "onDrag": [{"target": "/Canvas/Bar", "op": "ScrollFilled.OnDrag"}]},
      {"type": "ScrollFilled", "m_EventgSource": "/A", "m_EventgSource02": "/B", "m_Scrollbar": "/Canvas/Bar",
       "m_FilledImage": "/Canvas/Bar/Fill", "audioImage": "/Canvas/Icon"}],
     "children": [{"name": "Fill", "components": [{"type": "UIRect"}, {"type": "Image", "fill": 0.3}]}]}
  ]}
])";

// s must stay the first member: members are initialised in declaration order, and each reference
// below is looked up in the scene that s has already loaded.
struct Bar {
    TestScene s{kBar};
    eng::AudioSource& a = s.get<eng::AudioSource>("/A");
    eng::AudioSource& b = s.get<eng::AudioSource>("/B");
    eng::Scrollbar& bar = s.get<eng::Scrollbar>("/Canvas/Bar");
    eng::Image& fill = s.get<eng::Image>("/Canvas/Bar/Fill");
    eng::Image& icon = s.get<eng::Image>("/Canvas/Icon");
    ScrollFilled& widget = s.get<ScrollFilled>("/Canvas/Bar");
    eng::Sprite muted, sounding;

    // The scene text gives the widget no sprites, so they are set here before any frame runs.
    // Element 0 is the icon for a value of zero, element 1 for any other value.
    Bar() { widget.audioSprite = {&muted, &sounding}; }
};

} // namespace

// The scene loads the bar at 0.25 and the volumes and fill at 0.3, so a 1.0 in any of them can
// only come from the first start.
TEST(ScrollFilledTest, FirstStartSetsFullVolumeAndFillButNotTheIcon)
{
    Bar t;
    EXPECT_FLOAT_EQ(t.a.volume, 0.3f) << "nothing happens before the first start";
    t.s.frames(1);
    EXPECT_FLOAT_EQ(t.bar.value, 1.0f);
    EXPECT_FLOAT_EQ(t.a.volume, 1.0f);
    EXPECT_FLOAT_EQ(t.b.volume, 1.0f);
    EXPECT_FLOAT_EQ(t.fill.fillAmount, 1.0f);
    EXPECT_EQ(t.icon.sprite, nullptr);
}

TEST(ScrollFilledTest, DragSetsBothVolumesTheFillAndTheIconByWhetherTheValueIsZero)
{
    struct Case {
        float value;
        std::size_t sprite; // element of audioSprite
    };
    // 1e-6 shows that the icon depends on the value being exactly zero, not on a threshold. The
    // second 0, after 1, shows that the icon also goes back to element 0.
    const Case cases[] = {{0.0f, 0}, {1e-6f, 1}, {0.5f, 1}, {1.0f, 1}, {0.0f, 0}};
    Bar t;
    t.s.frames(1);
    for (const Case& c : cases) {
        // The value has to be set before the invoke, because the handler copies whatever the bar
        // holds at that moment into the volumes and the fill.
        t.bar.setValue(c.value);
        t.bar.onDrag.invoke(t.s.scene()); // as the event system does while dragging
        EXPECT_FLOAT_EQ(t.a.volume, c.value);
        EXPECT_FLOAT_EQ(t.b.volume, c.value);
        EXPECT_FLOAT_EQ(t.fill.fillAmount, c.value);
        EXPECT_EQ(t.icon.sprite, t.widget.audioSprite[c.sprite]) << "value " << c.value;
    }
    // The message after << is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(t.s.logLines.empty()) << t.s.logLines.front();
}

TEST(ScrollFilledTest, AValueSetWithoutADragChangesNeitherVolumeNorIcon)
{
    Bar t;
    t.s.frames(1);
    // Zero would change the volumes, the fill and the icon if the handler ran. The two frames that
    // follow give any per-frame polling the chance to show itself.
    t.bar.setValue(0.0f);
    t.s.frames(2);
    EXPECT_FLOAT_EQ(t.a.volume, 1.0f);
    EXPECT_FLOAT_EQ(t.fill.fillAmount, 1.0f);
    EXPECT_EQ(t.icon.sprite, nullptr);
}

namespace {

const char* const kIntro = R"([
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Intro", "components": [{"type": "UIRect", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
      "anchoredPosition": [30, -40], "sizeDelta": [200, 80], "pivot": [0.5, 1]}, {"type": "RectTransform_b"}]}
  ]}
])";

} // namespace

TEST(RectTransformBTest, ReanchorsToTheParentsTopEdgeOneSecondAfterTheFirstStart)
{
    TestScene s(kIntro);
    eng::UIRect& r = s.get<eng::UIRect>("/Canvas/Intro");
    s.frames(60); // started in frame 1: the second is reached in frame 61
    EXPECT_EQ(r.anchorMin, (eng::Vec2{0.5f, 0.5f}));
    s.frames(1);
    EXPECT_EQ(r.anchoredPosition, (eng::Vec2{1, 1}));
    EXPECT_EQ(r.anchorMax, (eng::Vec2{1, 1}));
    EXPECT_EQ(r.anchorMin, (eng::Vec2{0, 1}));
    // Size and pivot are still the values from the scene text; only the anchors and the position
    // are rewritten.
    EXPECT_EQ(r.sizeDelta, (eng::Vec2{200, 80}));
    EXPECT_EQ(r.pivot, (eng::Vec2{0.5f, 1}));
}

TEST(RectTransformBTest, HidingBeforeTheSecondCancelsItForGood)
{
    TestScene s(kIntro);
    eng::UIRect& r = s.get<eng::UIRect>("/Canvas/Intro");
    s.frames(30);
    s.object("/Canvas/Intro").hide();
    s.frames(60);
    s.object("/Canvas/Intro").show();
    // Two seconds are enough for a wait that resumed with its remaining half second and for one
    // that began again from zero, so unchanged anchors mean that neither happened.
    s.frames(120);
    EXPECT_EQ(r.anchoredPosition, (eng::Vec2{30, -40}));
    EXPECT_EQ(r.anchorMin, (eng::Vec2{0.5f, 0.5f}));
}
