#pragma once
// A running scene: the object tree, its scheduler, UI event system and the frame loop.
// The runner owns it and the services it is given; main thread only.
#include "engine/core/DateTime.h"
#include "engine/core/Effects.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/reflect/Object.h"
#include "engine/scene/Sequence.h"
#include "engine/storage/KeyValueStore.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class Behaviour;
class Camera;
class EventSystem;
class SceneObject;
class AudioOutput;
class HttpClient;
class VideoService;
class Registry;
class Renderer;
class ImageEncoder;
class Files;
class Gallery;
class BackgroundWork;
class AssetSource;

// Opening pages and quitting belong to the host system.
class SystemServices {
public:
    virtual ~SystemServices() = default;
    virtual void openUrl(const std::string& url) = 0;
    virtual void quit() = 0;
    virtual bool networkReachable() const = 0;
};

// What a scene gets from its surroundings. Pointers are borrowed; all but the optional
// ones must be set.
struct Services {
    Log* log = nullptr;
    Effects* effects = nullptr;
    KeyValueStore* store = nullptr;
    WallClock* wallClock = nullptr;
    InputSource* input = nullptr;
    SystemServices* system = nullptr;
    AudioOutput* audio = nullptr; // optional: no sound without it
    HttpClient* http = nullptr;   // optional: every request fails without it
    VideoService* video = nullptr; // optional: video players never prepare without it
    // The content server's base address (scheme, host, port: "http://127.0.0.1:8080");
    // documents are found by joining their path to it.
    std::string contentBaseUrl;
    const Registry* registry = nullptr;
    int screenWidth = 1080;
    int screenHeight = 2340;
    // The scene's assets by name, which every reader goes through (the host's: the files
    // below the scene's folder on the desktop, a bundle on the web). Must be set.
    const AssetSource* assets = nullptr;
    // The scene's folder, for the drawing alone, which still opens picture files by path.
    std::string assetRoot;
    // Optional services of screen capture (all may be empty: a capture is then black, a
    // save is skipped). The renderer draws in step 8 and reads the drawn frame back; slow
    // work runs on `background`, whose completions the scene delivers in step 3.
    Renderer* renderer = nullptr;
    ImageEncoder* imageEncoder = nullptr;
    Files* files = nullptr;
    Gallery* gallery = nullptr;
    BackgroundWork* background = nullptr;
    std::string dataDir; // the app's own data folder (absolute); its relative paths resolve here
    // Draw in step 8 only when end-of-frame work will read the frame (a capture), or when
    // drawNow() asks; headless runs then pay nothing for frames nobody looks at.
    bool drawOnlyWhenRead = false;
};

class Scene {
public:
    explicit Scene(Services services);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const Services& services() const { return m_services; }
    Log& log() const { return *m_services.log; }
    const Effects& effects() const { return *m_services.effects; }
    KeyValueStore& store() const { return *m_services.store; }
    const Input& input() const { return m_input; }
    Scheduler& scheduler() { return m_scheduler; }
    EventSystem& eventSystem() { return *m_eventSystem; }
    int screenWidth() const { return m_services.screenWidth; }
    int screenHeight() const { return m_services.screenHeight; }

    SceneObject& root() { return *m_root; } // invisible container of the scene's top-level objects
    SceneObject* find(std::string_view path) const;
    Camera* mainCamera() const;

    // Runs the created and shown hooks of everything active. Call once, after loading.
    void launch();
    bool launched() const { return m_launched; }
    // One frame of `dt` seconds, in the engine's fixed order (see DESIGN).
    void frame(double dt);

    double time() const { return m_time; }       // seconds since launch
    double deltaTime() const { return m_dt; }    // duration of the current frame
    std::uint64_t frameCount() const { return m_frame; }

    // Work that platform backends do in step 3 (AR notifications, finished requests, video).
    void addPlatformUpdate(std::function<void()> update) { m_platformUpdates.push_back(std::move(update)); }
    // Drawing in step 8, when a renderer is attached.
    void setRenderer(std::function<void(Scene&)> draw) { m_draw = std::move(draw); }
    // Draws the scene as it is now unless the current frame was drawn already (or no frame
    // has run yet).
    void drawNow();

    // Assets (pictures, sounds, run-time textures) live as long as the scene.
    Object* findAsset(const std::string& key) const;
    Object& adoptAsset(std::string key, std::unique_ptr<Object> asset);

    // Behaviours in scene order; rebuilt when the tree changes.
    const std::vector<Behaviour*>& behaviours();
    void treeChanged()
    {
        m_behavioursDirty = true;
        ++m_activity;
    }
    // Something a behaviour's activity depends on changed (an object shown or hidden, a
    // component enabled or disabled): the frame's lists of what to start and update are
    // made again.
    void activityChanged() { ++m_activity; }

private:
    Services m_services;
    Input m_input;
    Scheduler m_scheduler;
    std::map<std::string, std::unique_ptr<Object>> m_assets;
    std::unique_ptr<SceneObject> m_root;
    std::unique_ptr<EventSystem> m_eventSystem;
    // A deque, because an update may add updates (a player prepared from a notification)
    // and the one running must stay where it is.
    std::deque<std::function<void()>> m_platformUpdates;
    std::function<void(Scene&)> m_draw;
    std::vector<Behaviour*> m_behaviours;
    std::vector<Behaviour*> m_running; // the frame's copy of m_behaviours (a start may add objects)
    // Activity changes are counted: while the count stays, no behaviour waits for its start
    // and the same ones are updated, so a still frame walks neither the whole list nor
    // every behaviour's parents.
    std::uint64_t m_activity = 0;
    std::uint64_t m_startsDoneAt = ~std::uint64_t(0); // count at a start pass that left none waiting
    struct Update {
        Behaviour* behaviour;
        std::size_t index; // its place in m_updateOrder
    };
    std::vector<Behaviour*> m_updateOrder; // m_behaviours when m_updates was made
    std::vector<Update> m_updates;         // the started, active ones with a per-frame step
    std::uint64_t m_updatesAt = ~std::uint64_t(0);
    bool m_behavioursDirty = true;
    bool m_launched = false;
    double m_time = 0;
    double m_dt = 0;
    std::uint64_t m_frame = 0;
    std::uint64_t m_drawnFrame = ~std::uint64_t(0);
};

} // namespace eng
