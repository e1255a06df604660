// Input and the AR world: the finger, the back key, the camera, images and planes.
#include "harness/ScenarioRun.h"

#include "engine/ui/EventSystem.h"

namespace runner::scenario {

// Launches first because the TARGET form of point() looks the object up in the loaded scene. No
// frame runs here: the finger stays down until a later release, and the script decides how many
// frames pass in between.
void Run::pressCommand()
{
    ensureLaunched();
    m_core.input.press(point(1));
}

void Run::moveCommand()
{
    need(3);
    m_core.input.move({static_cast<float>(number(words()[1])), static_cast<float>(number(words()[2]))});
}

void Run::releaseCommand()
{
    need(1);
    m_core.input.release();
}

// The frame after the press lets the app run once with the finger down. Without it, press and
// release would both land before the same frame. The second frame lets the app react to the
// release before the next command.
void Run::tapCommand()
{
    ensureLaunched();
    m_core.input.press(point(1));
    runFrame();
    m_core.input.release();
    runFrame();
}

void Run::dragCommand()
{
    need(3);
    ensureLaunched();
    auto* bar = component<eng::Scrollbar>(words()[1]);
    const double to = number(words()[2]);
    // The press lands at the point for the bar's current value, so the drag starts where the bar
    // stands. Press, move and release each get a frame of their own, so the app sees them one
    // after another.
    m_core.input.press(bar->pointOf(bar->value));
    runFrame();
    m_core.input.move(bar->pointOf(static_cast<float>(to)));
    runFrame();
    m_core.input.release();
    runFrame();
}

void Run::clickCommand()
{
    need(2);
    ensureLaunched();
    m_session.scene().eventSystem().queueClick(*component<eng::Button>(words()[1]));
    runFrame();
}

void Run::backCommand()
{
    const auto& w = words();
    need(2);
    if (w[1] != "down" && w[1] != "up")
        malformed("back down or back up");
    m_core.input.setBack(w[1] == "down");
}

void Run::cameraCommand()
{
    need(7);
    m_session.ar().setCamera(vec3(1), vec3(4));
}

void Run::planeCommand()
{
    const auto& w = words();
    // The removal form is told by its three words and has to be tried before need(7), which would
    // refuse it.
    if (w.size() == 3 && w[2] == "removed") {
        m_session.ar().removePlane(integer(w[1]));
        return;
    }
    need(7);
    // `plane 3 0 0 1 2 1.5` is seven words: the id is 3, the position (0, 0, 1) comes from words 2
    // to 4, and the size is 2 by 1.5. A zero or negative size is malformed.
    m_session.ar().setPlane(integer(w[1]), vec3(2), {static_cast<float>(positive(w[5])), static_cast<float>(positive(w[6]))});
}

void Run::imageCommand()
{
    const auto& w = m_line->words;
    if (m_vision)
        malformed("image: with ar vision the tracker finds the images (ar oracle takes image commands)");
    if (w.size() == 3 && w[2] == "removed") {
        m_session.ar().removeImage(w[1]);
        return;
    }
    // The word count alone says which optional parts are given. `image card limited 0 0 1` has six
    // words, so it sets a position and leaves the rotation empty; nine words give both, and three
    // give neither.
    if (w.size() != 3 && w.size() != 6 && w.size() != 9)
        malformed("image NAME tracking|limited|none [X Y Z [RX RY RZ]] or image NAME removed");
    eng::TrackingState state;
    if (w[2] == "tracking")
        state = eng::TrackingState::Tracking;
    else if (w[2] == "limited")
        state = eng::TrackingState::Limited;
    else if (w[2] == "none")
        state = eng::TrackingState::None;
    else
        malformed("tracking, limited, none or removed: " + w[2]);
    std::optional<eng::Vec3> position;
    std::optional<eng::Quat> rotation;
    if (w.size() >= 6)
        position = vec3(3);
    if (w.size() == 9)
        rotation = eng::Quat::euler(vec3(6));
    m_session.ar().setImage(w[1], state, position, rotation);
}

// The number of words, not their content, picks the form. With `at` 1, `press 540 1200` has three
// words and is read as coordinates, while `press Play` has two and gives the centre of that
// object's screen rectangle. An object without a UI rectangle is malformed.
eng::Vec2 Run::point(std::size_t at)
{
    const auto& w = m_line->words;
    if (w.size() == at + 2)
        return {static_cast<float>(number(w[at])), static_cast<float>(number(w[at + 1]))};
    if (w.size() != at + 1)
        malformed(w[0] + " X Y or " + w[0] + " TARGET");
    eng::SceneObject* o = sceneObject(w[at]);
    if (!o->uiRect())
        malformed(w[at] + " is not a UI element");
    return o->uiRect()->screenRect().center();
}

} // namespace runner::scenario
