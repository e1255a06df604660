#include "engine/scene/Scene.h"

#include "engine/scene/Camera.h"
#include "engine/core/BackgroundWork.h"
#include "engine/render/Renderer.h"
#include "engine/net/HttpClient.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/EventSystem.h"

namespace eng {

Scene::Scene(Services services)
    : m_services(std::move(services)), m_root(std::make_unique<SceneObject>("", *this)),
      m_eventSystem(std::make_unique<EventSystem>(*this))
{
    if (Renderer* r = m_services.renderer)
        m_draw = [r](Scene& s) { r->draw(s); };
}

Scene::~Scene()
{
    // Sequences refer to behaviours; end them before the tree goes.
    m_scheduler.~Scheduler();
    new (&m_scheduler) Scheduler();
    m_root.reset();
}

SceneObject* Scene::find(std::string_view path) const
{
    if (path.empty() || path.front() != '/')
        return nullptr;
    SceneObject* o = m_root.get();
    std::size_t start = 1;
    while (o && start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        o = o->findChild(part);
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return o == m_root.get() ? nullptr : o;
}

Camera* Scene::mainCamera() const
{
    Camera* fallback = nullptr;
    Camera* found = nullptr;
    m_root->forEach([&](SceneObject& o) {
        if (found)
            return;
        if (auto* c = o.get<Camera>(); c && c->isMain) {
            if (c->isActive())
                found = c;
            else if (!fallback)
                fallback = c;
        }
    });
    return found ? found : fallback;
}

Object* Scene::findAsset(const std::string& key) const
{
    auto it = m_assets.find(key);
    return it == m_assets.end() ? nullptr : it->second.get();
}

Object& Scene::adoptAsset(std::string key, std::unique_ptr<Object> asset)
{
    auto& slot = m_assets[std::move(key)];
    slot = std::move(asset);
    return *slot;
}

const std::vector<Behaviour*>& Scene::behaviours()
{
    if (m_behavioursDirty) {
        m_behaviours.clear();
        m_root->forEach([&](SceneObject& o) {
            for (const auto& c : o.components())
                if (auto* b = dynamic_cast<Behaviour*>(c.get()))
                    m_behaviours.push_back(b);
        });
        m_behavioursDirty = false;
    }
    return m_behaviours;
}

void Scene::launch()
{
    if (m_launched)
        return;
    m_launched = true;
    const std::vector<Behaviour*> all = behaviours();
    std::vector<Behaviour*> active;
    for (Behaviour* b : all)
        if (b->isActive())
            active.push_back(b);
    for (Behaviour* b : active)
        b->runCreated();
    for (Behaviour* b : active)
        if (b->isActive())
            b->onShown();
}

void Scene::frame(double dt)
{
    // 1. Clock.
    ++m_frame;
    m_dt = dt;
    m_time += dt;
    m_scheduler.beginFrame(m_time, m_frame);
    // 2. Input.
    m_input.advance(m_services.input->sample(), m_services.input->platform());
    // 3. Platform updates, finished HTTP requests among them.
    for (std::size_t i = 0; i < m_platformUpdates.size(); ++i)
        m_platformUpdates[i]();
    if (m_services.http)
        m_services.http->update();
    if (m_services.background)
        m_services.background->deliverFinished();
    // 4. First start of behaviours shown since the last frame. The list is copied because a
    // start may add objects. Skipped while nothing changed since a pass that left none
    // waiting.
    if (m_startsDoneAt != m_activity) {
        const std::uint64_t at = m_activity;
        bool started = false;
        // Copied into a list kept across frames: a frame allocates nothing for it.
        m_running = behaviours();
        for (Behaviour* b : m_running)
            if (!b->m_started && b->isActive()) {
                b->m_started = true;
                started = true;
                b->onStart();
            }
        if (started)
            m_updatesAt = ~std::uint64_t(0);
        // A start that showed, hid or added something may have left one waiting.
        if (m_activity == at)
            m_startsDoneAt = at;
    }
    // 5. UI events.
    m_eventSystem->process();
    // 6. Per-frame steps, of the behaviours found when the list was last made; once a step
    // changes what is active, the rest of the list is checked one by one as before.
    {
        if (m_updatesAt != m_activity) {
            m_updateOrder = behaviours();
            m_updates.clear();
            for (std::size_t i = 0; i < m_updateOrder.size(); ++i) {
                Behaviour* b = m_updateOrder[i];
                if (b->m_started && b->m_hasUpdate && b->isActive())
                    m_updates.push_back({b, i});
            }
            m_updatesAt = m_activity;
        }
        const std::uint64_t at = m_activity;
        for (std::size_t k = 0; k < m_updates.size(); ++k) {
            if (m_activity != at) {
                // m_updateOrder is the list as it was when this step began (it is made again
                // only here); the rest of it checked one by one.
                for (std::size_t i = k == 0 ? 0 : m_updates[k - 1].index + 1; i < m_updateOrder.size(); ++i) {
                    Behaviour* b = m_updateOrder[i];
                    if (b->m_started && b->isActive())
                        b->onUpdate();
                }
                m_updatesAt = ~std::uint64_t(0);
                break;
            }
            m_updates[k].behaviour->onUpdate();
        }
    }
    // 7. Sequences whose wait is over.
    m_scheduler.resumeDue(m_time, m_frame);
    // 8. Draw.
    if (m_draw && (!m_services.drawOnlyWhenRead || m_scheduler.endOfFrameWaits() > 0)) {
        m_draw(*this);
        m_drawnFrame = m_frame;
    }
    // 9. End-of-frame sequences.
    m_scheduler.resumeEndOfFrame(m_frame);
}

void Scene::drawNow()
{
    // Before the first frame there is nothing drawn to stand in for.
    if (m_draw && m_frame > 0 && m_drawnFrame != m_frame) {
        m_draw(*this);
        m_drawnFrame = m_frame;
    }
}

} // namespace eng
