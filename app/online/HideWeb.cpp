#include "app/online/HideWeb.h"

#include "engine/scene/Scene.h"

void HideWeb::OnClickHideWeb()
{
    if (scene().services().system->networkReachable()) {
        startSequence(GetText());
        return;
    }
    for (eng::SceneObject* o : m_DisableObj)
        if (o)
            o->hide();
}

eng::Sequence HideWeb::GetText()
{
    co_await eng::nextFrame();
    CheckDate();
}

void HideWeb::CheckDate() {}

bool HideWeb::JsonParserBoolean(const std::string&, const std::string&) { return false; }

const eng::ClassInfo& HideWeb::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<HideWeb>("HideWeb", &eng::Behaviour::staticClass())
                                           .creatable()
                                           .field("hideButton", &HideWeb::hideButton)
                                           .field("unHideButton", &HideWeb::unHideButton)
                                           .field("m_DisableObj", &HideWeb::m_DisableObj)
                                           .field("isOpen", &HideWeb::isOpen)
                                           .op("OnClickHideWeb", &HideWeb::OnClickHideWeb)
                                           .op("GetText", &HideWeb::GetText)
                                           .op("CheckDate", &HideWeb::CheckDate)
                                           .build();
    return info;
}
