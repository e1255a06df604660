#pragma once
// A scene loaded from JSON text with every engine and app type, stepped by hand, for tests
// of scene behaviours. Input is scripted; time advances only by the frames a test runs.
#include "engine/core/DateTime.h"
#include "engine/core/Effects.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/SceneObject.h"
#include "engine/storage/MemoryStore.h"
#include "platform/sim/SimCore.h"
#include "session/AppSession.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace behaviours_test {

// The primary pointer as the test sets it; each frame samples the state left by the test.
class ScriptedInput final : public eng::InputSource {
public:
    eng::InputSample sample() override { return m_state; }
    eng::RuntimePlatform platform() const override { return eng::RuntimePlatform::Android; }

    void press(eng::Vec2 p)
    {
        m_state.pointerHeld = true;
        m_state.pointerPosition = p;
    }
    void move(eng::Vec2 p) { m_state.pointerPosition = p; }
    void release() { m_state.pointerHeld = false; }

private:
    eng::InputSample m_state;
};

class TestScene {
public:
    // `objects` is the JSON array of the scene's top-level objects. A scene that does not
    // load throws, which fails the test with the loader's message.
    explicit TestScene(const std::string& objects, int width = 1000, int height = 1000)
    {
        m_core.log.addListener([this](std::string_view line) { logLines.emplace_back(line); });
        eng::Services s = m_core.services();
        s.input = &input;
        s.registry = &runner::appRegistry();
        s.screenWidth = width;
        s.screenHeight = height;
        m_scene = std::make_unique<eng::Scene>(s);
        const eng::LoadResult r = eng::loadSceneText(*m_scene, "{\"objects\": " + objects + "}", "test scene");
        if (!r.ok)
            throw std::runtime_error(r.error);
        m_scene->launch();
    }

    eng::Scene& scene() { return *m_scene; }

    eng::SceneObject& object(const std::string& path)
    {
        eng::SceneObject* o = m_scene->find(path);
        if (!o)
            throw std::runtime_error("no object at " + path);
        return *o;
    }

    template <class T>
    T& get(const std::string& path)
    {
        T* c = object(path).get<T>();
        if (!c)
            throw std::runtime_error(path + " has no " + T::staticClass().name());
        return *c;
    }

    void frames(int n, double dt = 1.0 / 60.0)
    {
        for (int i = 0; i < n; ++i)
            m_scene->frame(dt);
    }

    ScriptedInput input;
    std::vector<std::string> logLines;

private:
    sim::SimCore m_core;
    std::unique_ptr<eng::Scene> m_scene;
};

// Each angle equal modulo 360, within `tol` degrees.
inline ::testing::AssertionResult sameAngles(eng::Vec3 got, eng::Vec3 want, float tol = 0.01f)
{
    auto close = [tol](float a, float b) {
        const float d = eng::wrapDegrees(a - b);
        return d <= tol || 360.0f - d <= tol;
    };
    if (close(got.x, want.x) && close(got.y, want.y) && close(got.z, want.z))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << "), want (" << want.x << ", "
                                         << want.y << ", " << want.z << ")";
}

} // namespace behaviours_test
