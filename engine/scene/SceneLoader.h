#pragma once
// Builds a scene from its JSON file through the registry: objects, children, components with
// their fields, references by path and assets by name, read through the scene's AssetSource
// (Services::assets, which must be set). A bad scene stops with one message naming the file,
// the object path and the field. Main thread only.
#include <string>
#include <string_view>

namespace eng {

class Scene;

struct LoadResult {
    bool ok = false;
    std::string error; // "FILE: /Object/Path: Component.field: reason"
};

// Loads the asset `name` (the scene file) into the (empty, not yet launched) scene; `shownAs`
// stands for it in messages (where the host found it, say).
LoadResult loadScene(Scene& scene, std::string_view name, const std::string& shownAs);
// The same from text; `name` stands for the file in messages.
LoadResult loadSceneText(Scene& scene, const std::string& text, const std::string& name);

} // namespace eng
