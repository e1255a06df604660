/*
 * Builds a scene from a file or text, rejects it unless it has one GameManager and passes the
 * screen rules, then reports state changes and sounds as lines of effect text. A load must succeed
 * before launch(), which uses the host that checked() found.
 */
#include "session/AppSession.h"

#include "app/AppTypes.h"
#include "app/SceneRules.h"
#include "app/core/GameManager.h"
#include "app/core/SoundManager.h"
#include "engine/scene/EngineTypes.h"
#include "engine/scene/SceneObject.h"
#include "session/DataRoot.h"

#include <algorithm>
#include <filesystem>

namespace runner {

const eng::Registry& appRegistry()
{
    // Built once and kept until the program ends, so the pointer each session puts in its services
    // stays valid.
    static const eng::Registry registry = [] {
        eng::Registry r;
        eng::registerEngineTypes(r);
        registerAppTypes(r);
        return r;
    }();
    return registry;
}

AppSession::AppSession(eng::Services services) : m_services(std::move(services))
{
    m_services.registry = &appRegistry();
}

AppSession::~AppSession()
{
    // The scene goes first, so its objects are destroyed before the states are reset.
    m_scene.reset();
    // A new run starts with no screen states, as a new process would.
    States::Abstract_Core::ResetAll();
}

eng::LoadResult AppSession::load(const std::string& scenePath)
{
    const std::filesystem::path path(scenePath);
    // For "scene/main.scene.json" the root is "scene" and the name read is "main.scene.json".
    m_services.assetRoot = path.parent_path().string();
    m_scene = std::make_unique<eng::Scene>(m_services);
    return checked(eng::loadScene(*m_scene, path.filename().string(), scenePath), scenePath);
}

eng::LoadResult AppSession::loadText(const std::string& text, const std::string& name)
{
    m_scene = std::make_unique<eng::Scene>(m_services);
    return checked(eng::loadSceneText(*m_scene, text, name), name);
}

eng::LoadResult AppSession::checked(eng::LoadResult r, const std::string& scenePath)
{
    if (!r.ok)
        return r;
    int hosts = 0;
    m_scene->root().forEach([&](eng::SceneObject& o) {
        if (auto* h = o.get<GameManager>()) {
            m_host = h;
            ++hosts;
        }
    });
    // Must precede the rules check, which dereferences m_host; none or several both fail here.
    if (hosts != 1)
        return {false, scenePath + ": the scene needs exactly one GameManager, it has " + std::to_string(hosts)};
    // The views must hold every element the screens index.
    if (std::string e = CheckSceneRules(*m_host->uiManager, scenePath); !e.empty())
        return {false, e};
    return r;
}

void AppSession::launch()
{
    const eng::Effects& effects = *m_services.effects;
    // Captures the effects object, not this session, so that object must outlive the callback.
    m_host->onStateEntered = [&effects](const States::Abstract_Core& s) { effects.emit("state " + s.classInfo().name()); };
    if (SoundManager* sm = m_host->soundManager; sm && sm->eventSound) {
        sm->eventSound->addListener([sm, &effects](eng::AudioEvent e, const eng::AudioClip* clip) {
            if (e == eng::AudioEvent::Stop) {
                effects.emit("sound stop");
                return;
            }
            // The clip is reported by its position: the third gives "sound play 2", an unlisted
            // one "?".
            auto it = std::find(sm->audioClips.begin(), sm->audioClips.end(), clip);
            const std::string index = it == sm->audioClips.end() ? "?" : std::to_string(it - sm->audioClips.begin());
            effects.emit(std::string(e == eng::AudioEvent::OneShot ? "sound oneshot " : "sound play ") + index);
        });
    }
    // Comes last so that states entered and sounds played during startup are reported too.
    m_scene->launch();
}

} // namespace runner
