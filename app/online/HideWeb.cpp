/*
 * Switches two sets of scene objects by a boolean fetched from the content server. With a network,
 * both the first start and a click run GetText, which downloads the document, stores its IsOpen
 * value in isOpen and lets CheckDate apply it. Without one, nothing is fetched and only the
 * m_DisableObj objects change: shown at start, hidden on a click.
 */
#include "app/online/HideWeb.h"

#include "engine/core/Json.h"
#include "engine/net/HttpClient.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Ui.h"

namespace {

// The document is a few bytes; anything far larger or deeper is not it.
eng::JsonLimits documentLimits()
{
    // At most 65,536 bytes and 64 levels. Both parsers below share these limits, so
    // DocumentProblem rejects as unreadable the same bodies that JsonParserBoolean turns into
    // false.
    eng::JsonLimits limits;
    limits.maxBytes = 64 * 1024;
    limits.maxDepth = 64;
    return limits;
}

} // namespace

void HideWeb::onStart()
{
    if (scene().services().system->networkReachable()) {
        startSequence(GetText());
        return;
    }
    for (eng::SceneObject* o : m_DisableObj)
        if (o)
            o->show();
}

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

std::string HideWeb::DocumentUrl() const
{
    std::string base = scene().services().contentBaseUrl;
    // Drops every trailing slash, so a base ending in "//" joins the path just as one without any;
    // an empty base stays empty.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + kDocumentPath;
}

eng::Sequence HideWeb::GetText()
{
    co_await eng::nextFrame();
    // No time-out of our own: the client bounds every request.
    auto request = eng::HttpRequest::get(scene().services().http, DocumentUrl());
    // The condition holds a plain pointer: g++ 12 may destroy a temporary of a co_await
    // expression twice, which would release a captured shared_ptr once too often. The
    // request itself stays alive in this frame.
    const eng::HttpRequest* pending = request.get();
    co_await eng::until([pending] { return pending->isDone(); });
    const eng::HttpResponse& response = request->response();
    // A failed request leaves isOpen at its last value, at first the one the scene gave, and
    // CheckDate still applies it. A response that arrives but cannot be read sets it to false.
    if (!response.ok())
        scene().log().write(response.error);
    else
        isOpen = JsonParserBoolean(response.body, "IsOpen");
    // `response` refers into the request, so nothing may read it after this.
    request.reset();
    CheckDate();
}

void HideWeb::CheckDate()
{
    // With isOpen true, the hideButton objects are shown and unHideButton is made transparent and
    // hidden; with false, the hideButton objects are hidden and unHideButton is shown, its colours
    // untouched.
    if (isOpen && unHideButton) {
        // Components 0 to 255 with alpha 0: fully transparent. Nothing restores them.
        const eng::Color transparent{255.0f, 255.0f, 255.0f, 0.0f};
        if (auto* image = unHideButton->get<eng::Image>())
            image->color = transparent;
        if (eng::SceneObject* first = unHideButton->child(0))
            if (auto* label = first->get<eng::Text>())
                label->color = transparent;
    }
    for (eng::SceneObject* o : hideButton)
        if (o)
            o->setShown(isOpen);
    if (unHideButton)
        unHideButton->setShown(!isOpen);
}

bool HideWeb::JsonParserBoolean(const std::string& strMetaData, const std::string& strKey)
{
    const auto document = eng::parseJson(strMetaData, nullptr, documentLimits());
    const eng::Json* member = document ? eng::jsonMember(*document, strKey) : nullptr;
    // Only a JSON true gives true. Unreadable text, a missing key, the number 1 or the string
    // "true" all give false.
    return member && member->is_boolean() && member->get<bool>();
}

// Tells apart the cases that JsonParserBoolean folds into false. An empty result means the
// document is usable, whether IsOpen is true or false.
std::string HideWeb::DocumentProblem(const std::string& body)
{
    eng::JsonError error;
    const auto document = eng::parseJson(body, &error, documentLimits());
    if (!document)
        return "the switch document is not readable JSON (line " + std::to_string(error.at.line) + ", column " + std::to_string(error.at.column) +
               ": " + error.message + ")";
    const eng::Json* member = eng::jsonMember(*document, "IsOpen");
    if (!member || !member->is_boolean())
        return "the switch document has no IsOpen true or false";
    return {};
}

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
