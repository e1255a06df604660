/*
 * Keeps a scroll bar, a fill image and a video player in step. Each update copies the bar to the
 * image and then the player's position to the bar; a drag suspends that second step through
 * m_IsDrag. Release goes through OnSliderChange, which can seek the player and lifts the
 * suspension.
 */
#include "app/online/VideoScrollFilled.h"

void VideoScrollFilled::FillFromBar()
{
    if (m_FilledImage && m_Scrollbar)
        m_FilledImage->fillAmount = m_Scrollbar->value;
}

void VideoScrollFilled::onShown()
{
    if (!Prepared() || !m_Scrollbar)
        return;
    // On showing, the bar decides and the player follows: a bar at 0.25 on a 200-second video
    // seeks to 50 seconds.
    m_EventSource->setTime(m_EventSource->length() * m_Scrollbar->value);
    FillFromBar();
}

void VideoScrollFilled::onUpdate()
{
    if (!Prepared() || !m_Scrollbar)
        return;
    // Runs before the drag test so that the image also follows the finger.
    FillFromBar();
    if (m_IsDrag)
        return;
    // A video that reports no length has no position to show: the bar stays where it is.
    const double length = m_EventSource->length();
    // Written this way round, the test stops a NaN length as well as zero before the division.
    if (!(length > 0))
        return;
    currentValue = static_cast<float>(m_EventSource->time() / length);
    m_Scrollbar->setValue(currentValue);
}

void VideoScrollFilled::OnDrag()
{
    m_IsDrag = true;
    FillFromBar();
}

void VideoScrollFilled::OnPointerUp()
{
    m_IsDrag = true;
    OnSliderChange();
}

void VideoScrollFilled::OnSliderChange()
{
    // currentValue is the fraction onUpdate last wrote, so a bar that has not moved since causes
    // no seek.
    if (Prepared() && m_Scrollbar && currentValue != m_Scrollbar->value) {
        m_EventSource->setTime(m_EventSource->length() * m_Scrollbar->value);
        m_Scrollbar->setValue(currentValue);
    }
    // Cleared even when no seek took place; otherwise onUpdate would stay suspended.
    m_IsDrag = false;
}

const eng::ClassInfo& VideoScrollFilled::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<VideoScrollFilled>("VideoScrollFilled", &eng::Behaviour::staticClass())
                                           .creatable()
                                           .field("m_EventSource", &VideoScrollFilled::m_EventSource, true)
                                           .field("m_Scrollbar", &VideoScrollFilled::m_Scrollbar, true)
                                           .field("m_FilledImage", &VideoScrollFilled::m_FilledImage)
                                           .state("currentValue", &VideoScrollFilled::currentValue)
                                           .state("m_IsDrag", &VideoScrollFilled::m_IsDrag)
                                           .op("OnDrag", &VideoScrollFilled::OnDrag)
                                           .op("OnPointerUp", &VideoScrollFilled::OnPointerUp)
                                           .op("OnSliderChange", &VideoScrollFilled::OnSliderChange)
                                           .build();
    return info;
}
