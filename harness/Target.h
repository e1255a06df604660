#pragma once
// Resolves the targets of scenario scripts ("host.m_EnterAnim", "mainUI.obj[4]",
// "DynamicImageLibrary.m_CameraDictionary[\"Marker03\"]", "/Canvas/Main/Visual") to an
// object or to a readable and writable place. Main thread only.
#include "engine/reflect/ClassInfo.h"
#include "engine/scene/SceneObject.h"

#include <string>
#include <string_view>

namespace runner {

class AppSession;

struct Resolved {
    eng::Object* object = nullptr; // the target is an object (scene object, component, state)
    eng::Ref ref;                  // the target is a value place
    std::string error;             // set when nothing was found

    bool ok() const { return error.empty(); }
    // The object itself, or the object a reference place points at.
    eng::Object* target() const;
    eng::Value read() const;
    // The scene object the target is or is carried by; nullptr for other objects.
    eng::SceneObject* sceneObject() const;
};

Resolved resolveTarget(AppSession& app, std::string_view text);

// Whether `pattern` matches `text` in full; `*` matches any text.
bool globMatch(std::string_view pattern, std::string_view text);

} // namespace runner
