// Whatever the framework reports, at the end of every frame at most one content copy and one
// marker camera are shown.
#include "../support/TestWorld.h"

#include "app/core/GameManager.h"
#include "app/scan/Abstract_Scan.h"
#include "app/scan/DynamicImageLibrary.h"
#include "platform/sim/SimArWorld.h"

#include <gtest/gtest.h>
#include <random>

// Drives the image tracker with random reports and counts, after every frame, how many content
// copies and marker cameras are shown. The scene first runs to a settled point and is then
// switched to Abstract_Scan by hand, so the tracker under test belongs to a live host. The fixed
// seed makes a failure repeatable with the same standard library, and both assertions print it
// with the frame number.
TEST(TrackerInvariantTest, AtMostOneCopyAndOneCameraShownWhateverIsReported)
{
    const unsigned seed = 20261223;
    std::mt19937 rng(seed);
    TestWorld world;
    world.store.setInt("App_Input", 1);
    world.store.setInt("Main_Input", 1);
    sim::SimArWorld ar;
    runner::AppSession app(world.services());
    ASSERT_TRUE(app.load(runner::defaultScenePath()).ok);
    ar.attach(app.scene());
    app.launch();
    const double dt = 1.0 / 60.0;
    for (int i = 0; i < 700; ++i)
        app.scene().frame(dt);
    GameManager* host = app.host();
    host->OnChangeCore(States::Abstract_Scan::Instance(host));
    DynamicImageLibrary* tracker = host->m_DynamicImageLibrary;

    const eng::TrackingState states[] = {eng::TrackingState::Tracking, eng::TrackingState::Limited, eng::TrackingState::None};
    std::uniform_int_distribution<int> marker(1, 10), state(0, 2), coin(0, 9);
    for (int frame = 0; frame < 6000; ++frame) {
        // The remainder gives no change in 4 draws of 10, and one or two in 3 of 10 each, so a
        // frame may report the same name twice.
        for (int changes = coin(rng) % 3; changes > 0; --changes) {
            const int m = marker(rng);
            // 10 stands for a name outside the nine.
            const std::string name = m == 10 ? "Stranger" : "Marker0" + std::to_string(m);
            if (coin(rng) == 0)
                ar.removeImage(name);
            else
                ar.setImage(name, states[state(rng)], eng::Vec3{float(m), 0, 1}, std::nullopt);
        }
        // The coin is drawn only while the tracker is hidden, so the later random sequence also
        // depends on how the app behaves.
        if (!tracker->object().isShown() && coin(rng) < 3)
            tracker->object().show(); // the scan screen shows it again on a new visit
        app.scene().frame(dt);
        int copies = 0, cameras = 0;
        for (const auto& [name, copy] : tracker->m_PrefabDictionary)
            copies += copy->isShown();
        for (eng::SceneObject* cam : host->markerCameras)
            cameras += cam->isShown();
        ASSERT_LE(copies, 1) << "frame " << frame << ", seed " << seed;
        ASSERT_LE(cameras, 1) << "frame " << frame << ", seed " << seed;
    }
}
