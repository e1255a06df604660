#pragma once
// Builds a scene from its JSON file through the registry: objects, children, components with
// their fields, references by path and assets by relative path. A bad scene stops with one
// message naming the file, the object path and the field. Main thread only.
#include <string>

namespace eng {

class Scene;

struct LoadResult {
    bool ok = false;
    std::string error; // "FILE: /Object/Path: Component.field: reason"
};

// Loads `file` into the (empty, not yet launched) scene.
LoadResult loadScene(Scene& scene, const std::string& file);
// The same from text; `name` stands for the file in messages.
LoadResult loadSceneText(Scene& scene, const std::string& text, const std::string& name);

} // namespace eng
