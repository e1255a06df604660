#pragma once
// The remote web switch: a small document on the content server decides whether the app's
// web-related buttons are offered; without network a second group of objects is switched.
// A scene behaviour; main thread only. Fetches run in the background of the engine's HTTP
// client and resume here on the main thread.
#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Sequence.h"

#include <string>
#include <vector>

class HideWeb final : public eng::Behaviour {
    MV_OBJECT(HideWeb)
public:
    // Where the document lives on the content server.
    static constexpr const char* kDocumentPath = "/ftp/1tamblinwork/3212/Harbell/HarbellHideDate.txt";

    std::vector<eng::SceneObject*> hideButton;
    eng::SceneObject* unHideButton = nullptr;
    std::vector<eng::SceneObject*> m_DisableObj;
    bool isOpen = false;

    void OnClickHideWeb();
    eng::Sequence GetText();
    void CheckDate();
    static bool JsonParserBoolean(const std::string& strMetaData, const std::string& strKey);
    // Why a document as received cannot be read as the switch (then it counts as closed);
    // empty when it can. For the host, which says so where the app shows only a closed show.
    static std::string DocumentProblem(const std::string& body);

    // The content server's base address joined with the document's path.
    std::string DocumentUrl() const;

protected:
    void onStart() override;
};
