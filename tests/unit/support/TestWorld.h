/*
 * Constructing the world wires log and effect capture first, then builds one scene over the
 * simulated services. Objects added in code or loaded from JSON join that scene, and frames()
 * moves the clock and the scene together.
 */
#pragma once
// A scene with simulated services for unit tests: build objects in code or from JSON text,
// then step frames by hand. Its assets are the default scene's files.
#include "engine/core/Effects.h"
#include "engine/core/Log.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/SceneObject.h"
#include "engine/storage/MemoryStore.h"
#include "platform/desktop/FolderAssets.h"
#include "platform/sim/SimCore.h"
#include "platform/sim/SimInput.h"
#include "platform/sim/SimSystem.h"
#include "session/AppSession.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct TestWorld : sim::SimCore {
    eng::desktop::FolderAssets sceneFiles{std::filesystem::path(runner::defaultScenePath()).parent_path()};
    std::vector<std::string> logLines;
    std::vector<std::string> effectLines;
    // Declared last so that it is destroyed first, while the assets and line vectors still exist.
    std::unique_ptr<eng::Scene> scene;

    TestWorld()
    {
        // Listening starts before the scene is built, so lines logged during its construction are
        // kept too.
        log.addListener([this](std::string_view l) { logLines.emplace_back(l); });
        effects.setSink([this](std::string_view e) { effectLines.emplace_back(e); });
        scene = std::make_unique<eng::Scene>(services());
    }

    eng::Services services()
    {
        // The qualifier is needed: this method hides the base's, and an unqualified call would
        // recurse forever.
        eng::Services s = SimCore::services();
        s.registry = &runner::appRegistry();
        s.assets = &sceneFiles;
        return s;
    }

    eng::SceneObject& add(const std::string& name, eng::SceneObject* parent = nullptr)
    {
        // Without a parent the object goes directly under the scene's root.
        eng::SceneObject& p = parent ? *parent : scene->root();
        return p.addChild(std::make_unique<eng::SceneObject>(name, *scene));
    }

    template <class T>
    T& attach(eng::SceneObject& o)
    {
        return static_cast<T&>(o.addComponent(std::make_unique<T>()));
    }

    // Returns the result unasserted, so a test can expect failure; unlike a full start, it doesn't
    // launch the scene.
    eng::LoadResult loadJson(const std::string& json) { return eng::loadSceneText(*scene, json, "test.json"); }

    void frames(int n, double dt = 1.0 / 60.0)
    {
        for (int i = 0; i < n; ++i) {
            // The clock moves first, so the frame sees its new time; frames(30) covers half a
            // second.
            clock.advance(dt);
            scene->frame(dt);
        }
    }
};
