/*
 * Moves the bar once per frame over the rows of kRows. ChangeFrame sets m_IsFrame, after which
 * onUpdate eases scrollValue to the chosen row and ignores the pointer until the value snaps.
 * Otherwise a held pointer drives scrollValue, its release picks a row, and idle frames pull the
 * bar to that row's target. These paths share e_FrameScroll as the row index. The frame objects
 * are looked up under the first child of m_PlanePrefab.
 */
#include "app/photo/ScrollbarContent.h"

#include "app/core/GameManager.h"
#include "app/photo/Abstract_Photo.h"
#include "engine/scene/Scene.h"

namespace {

// Rows are indexed by FrameScroll and must stay in ascending order of releaseMin, because
// rowForRelease takes the first match from the top.
struct FrameRow {
    float target;
    float snapMin, snapMax; // snap window while moving to a button-chosen frame
    float releaseMin;       // release range: releaseMin <= value < next row's releaseMin
    bool rotation;
};

// Single-precision constants as the carousel has always used them (not exact thirds).
constexpr FrameRow kRows[4] = {
    {0.0f, -1e30f, 0.02f, -1e30f, true},
    {0.333333f, 0.31f, 0.35f, 0.25f, true},
    {0.666666f, 0.64f, 0.69f, 0.5f, false},
    {1.0f, 0.98f, 1e30f, 0.75f, false},
};

// Tests from the highest row down: 0.6 fails 0.75, passes 0.5 and gives row 2. Row 0 is the
// fallback for what lies below 0.25, negative values included.
int rowForRelease(float value)
{
    for (int i = 3; i > 0; --i)
        if (value >= kRows[i].releaseMin)
            return i;
    return 0;
}

float lerp03(float a, float b) { return a + (b - a) * ScrollbarContent::kEase; }

} // namespace

eng::SceneObject* ScrollbarContent::frameObject(int i) const
{
    eng::SceneObject* prefab = m_GameManager ? m_GameManager->m_PlanePrefab : nullptr;
    eng::SceneObject* holder = prefab ? prefab->child(0) : nullptr;
    return holder && i >= 0 ? holder->child(static_cast<std::size_t>(i)) : nullptr;
}

void ScrollbarContent::hideAllFrames()
{
    eng::SceneObject* prefab = m_GameManager ? m_GameManager->m_PlanePrefab : nullptr;
    if (eng::SceneObject* holder = prefab ? prefab->child(0) : nullptr)
        for (std::size_t i = 0; i < holder->childCount(); ++i)
            holder->child(i)->hide();
}

void ScrollbarContent::onShown() { m_IsFrame = false; }

void ScrollbarContent::onUpdate()
{
    if (!m_Scrollbar || !m_GameManager)
        return;
    const eng::Input& in = scene().input();
    const int i = static_cast<int>(e_FrameScroll);
    // The enum value indexes kRows, so one outside 0 to 3 must not reach the table.
    const bool known = i >= 0 && i < 4;
    if (m_IsFrame) {
        if (!known)
            return;
        scrollValue = lerp03(scrollValue, kRows[i].target);
        m_GameManager->m_FrameContainer = frameObject(i);
        // Each step leaves 0.7 of the gap. From 0 towards 0.333333 the value goes 0.1, 0.17 and on
        // to about 0.314 at the eighth step, which is past 0.31 and snaps. Easing alone would only
        // creep closer.
        if (scrollValue >= kRows[i].snapMin && scrollValue <= kRows[i].snapMax) {
            scrollValue = kRows[i].target;
            m_IsFrame = false;
        }
        m_Scrollbar->setValue(scrollValue);
    } else if (in.pointerHeld()) {
        scrollValue = m_Scrollbar->value;
    } else if (in.pointerUp()) {
        const int row = rowForRelease(scrollValue);
        e_FrameScroll = static_cast<FrameScroll>(row);
        m_IsRotation = kRows[row].rotation;
        States::Abstract_Photo::Instance(m_GameManager)->FrameFixedRotation();
        hideAllFrames();
        if (m_GameManager->m_Indicator && !m_GameManager->m_Indicator->isShown())
            if (eng::SceneObject* f = frameObject(row))
                f->show();
    } else if (known) {
        // Starts from the bar's own value, not from scrollValue, and has no snap, so it runs on
        // every idle frame.
        scrollValue = lerp03(m_Scrollbar->value, kRows[i].target);
        m_GameManager->m_FrameContainer = frameObject(i);
        m_Scrollbar->setValue(scrollValue);
    }
}

void ScrollbarContent::ChangeFrame(int index)
{
    m_IsFrame = true;
    hideAllFrames();
    if (m_GameManager && m_GameManager->m_Indicator && !m_GameManager->m_Indicator->isShown())
        if (eng::SceneObject* f = frameObject(index))
            f->show();
    // Another index keeps the previous row, and the bar then eases to that one.
    if (index >= 0 && index <= 3) {
        m_IsRotation = index <= 1;
        e_FrameScroll = static_cast<FrameScroll>(index);
    }
    if (m_GameManager)
        States::Abstract_Photo::Instance(m_GameManager)->FrameFixedRotation();
}

void ScrollbarContent::OnClearScroll()
{
    // Moves nothing itself: with m_IsFrame off, the next idle onUpdate starts easing the bar to 0.
    m_IsFrame = false;
    e_FrameScroll = FrameScroll::FRAME0;
}

const eng::ClassInfo& ScrollbarContent::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<ScrollbarContent>("ScrollbarContent", &eng::Behaviour::staticClass())
                                           .creatable()
                                           .field("m_GameManager", &ScrollbarContent::m_GameManager, true)
                                           .field("e_FrameScroll", &ScrollbarContent::e_FrameScroll)
                                           .field("m_Scrollbar", &ScrollbarContent::m_Scrollbar, true)
                                           .state("scrollValue", &ScrollbarContent::scrollValue)
                                           .state("m_IsFrame", &ScrollbarContent::m_IsFrame)
                                           .field("m_IsRotation", &ScrollbarContent::m_IsRotation)
                                           .op("ChangeFrame", &ScrollbarContent::ChangeFrame)
                                           .op("OnClearScroll", &ScrollbarContent::OnClearScroll)
                                           .build();
    return info;
}
