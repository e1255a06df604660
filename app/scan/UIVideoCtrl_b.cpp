/*
 * Drives a video player so that showing or clicking its object restarts the video through one
 * shared sequence. WaitAndPlay lends this control's surface to the player and blanks it while the
 * video prepares. Creation has to come first, because it finds the player and, for the streamed
 * marker, sets its address.
 */
#include "app/scan/UIVideoCtrl_b.h"

#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

std::string UIVideoCtrl_b::Marker09Url(std::string base)
{
    // The path starts with its own slash, so "base//" is cut to "base" and the join has exactly
    // one; an empty base yields the bare path.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + kMarker09Path;
}

void UIVideoCtrl_b::onCreated()
{
    videoPlayer = object().get<eng::VideoPlayer>();
    if (isMarker09 && videoPlayer)
        videoPlayer->source = Marker09Url(scene().services().contentBaseUrl);
}

void UIVideoCtrl_b::onShown()
{
    // Tests for prepared, not playing, so a video that is ready but not running is stopped too.
    if (videoPlayer && videoPlayer->isPrepared())
        videoPlayer->stop();
    if (m_RawImage)
        startSequence(WaitAndPlay());
}

void UIVideoCtrl_b::onHidden()
{
    if (m_RawImage)
        m_RawImage->setEnabled(false);
}

void UIVideoCtrl_b::OnClick()
{
    if (videoPlayer && videoPlayer->isPlaying())
        videoPlayer->stop();
    if (m_RawImage)
        startSequence(WaitAndPlay());
}

eng::Sequence UIVideoCtrl_b::WaitAndPlay()
{
    if (!videoPlayer)
        co_return;
    // The player draws on whichever surface this control was given last.
    videoPlayer->targetImage = m_RawImage;
    videoPlayer->prepare();
    if (m_RawImage)
        m_RawImage->setEnabled(false);
    co_await eng::nextFrame();
    // Checks once per frame, so the surface stays blank for as long as preparing takes.
    while (!videoPlayer->isPrepared())
        co_await eng::nextFrame();
    // After preparing, so that the surface never shows a picture of an unprepared video.
    co_await eng::seconds(0.3);
    if (m_RawImage)
        m_RawImage->setEnabled(true);
    videoPlayer->play();
}

const eng::ClassInfo& UIVideoCtrl_b::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<UIVideoCtrl_b>("UIVideoCtrl_b", &eng::Behaviour::staticClass())
                                           .creatable()
                                           .state("videoPlayer", &UIVideoCtrl_b::videoPlayer)
                                           .field("m_RawImage", &UIVideoCtrl_b::m_RawImage)
                                           .field("isMarker09", &UIVideoCtrl_b::isMarker09)
                                           .op("OnClick", &UIVideoCtrl_b::OnClick)
                                           .op("WaitAndPlay", &UIVideoCtrl_b::WaitAndPlay)
                                           .build();
    return info;
}
