#pragma once
// One run of the app: a scene loaded from its file with every type the app knows, its host,
// and the observers that turn what the app does into effects. Owned by the runner (or a
// test or benchmark); main thread only.
#include "engine/reflect/ClassInfo.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "session/DataRoot.h"

#include <memory>
#include <string>

class GameManager;

namespace runner {

// Every class the engine and the app describe.
const eng::Registry& appRegistry();

class AppSession {
public:
    explicit AppSession(eng::Services services);
    ~AppSession();

    // Loads the scene file at `scenePath`, read by its file name through the services' asset
    // source, which the host made for the scene's folder (its assets are beside it).
    eng::LoadResult load(const std::string& scenePath);
    // The same from the scene's text; `name` stands for the file in messages.
    eng::LoadResult loadText(const std::string& text, const std::string& name);
    // Runs the created and shown hooks and attaches the effect observers.
    void launch();

    eng::Scene& scene() { return *m_scene; }
    GameManager* host() const { return m_host; }

private:
    // The app's own checks of a scene the loader accepted: one host, the views the screens need.
    eng::LoadResult checked(eng::LoadResult loaded, const std::string& scenePath);

    eng::Services m_services;
    std::unique_ptr<eng::Scene> m_scene;
    GameManager* m_host = nullptr;
};

} // namespace runner
