/*
 * Keeps two audio volumes and a fill image equal to the scroll bar's value. The bar is the single
 * source of the level: both entry points go through ApplyLevel, which reads the bar and writes the
 * rest. The pointers are used without a test, so they must be set before the object starts.
 */
#include "app/behaviours/ScrollFilled.h"

void ScrollFilled::onStart()
{
    // Full volume on first start, whatever the icon shows.
    m_Scrollbar->setValue(1.0f);
    // Must follow setValue, because the level is read back from the bar.
    ApplyLevel();
}

void ScrollFilled::OnDrag()
{
    ApplyLevel();
    // Only an exact 0 picks the muted picture; 0.01 already shows the sounding one.
    const std::size_t pick = m_Scrollbar->value != 0.0f ? 1 : 0;
    // With too few sprites the icon keeps its present picture, while the volume has still changed.
    if (pick < audioSprite.size())
        audioImage->sprite = audioSprite[pick];
}

void ScrollFilled::ApplyLevel()
{
    const float level = m_Scrollbar->value;
    m_EventgSource->setVolume(level);
    m_EventgSource02->setVolume(level);
    m_FilledImage->fillAmount = level;
}

const eng::ClassInfo& ScrollFilled::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<ScrollFilled>("ScrollFilled", &eng::Behaviour::staticClass())
                                           .creatable()
                                           .field("m_EventgSource", &ScrollFilled::m_EventgSource, true)
                                           .field("m_EventgSource02", &ScrollFilled::m_EventgSource02, true)
                                           .field("m_Scrollbar", &ScrollFilled::m_Scrollbar, true)
                                           .field("m_FilledImage", &ScrollFilled::m_FilledImage, true)
                                           .field("audioImage", &ScrollFilled::audioImage, true)
                                           .field("audioSprite", &ScrollFilled::audioSprite)
                                           .op("OnDrag", &ScrollFilled::OnDrag)
                                           .build();
    return info;
}
