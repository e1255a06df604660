// What the browser tests and the bench ask of the running app, by the names scenario scripts
// use ("userTermUI.btn[1]", "host.m_EnterAnim", "/Canvas/Main/Visual"): where an element lies
// on the page, whether it is shown, a value. Answers are text, kept until the next question.
#include "harness/Target.h"
#include "hosts/web/WebHost.h"

#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Ui.h"

#include <emscripten.h>
#include <fmt/format.h>

#include <cstdlib>

namespace {
std::string g_answer;
}

extern "C" {

// "rect TARGET": the element's centre in the canvas's CSS pixels, "X Y"; "shown TARGET":
// "1" or "0"; "value TARGET": the value as scenario expectations print it; "store KEY":
// the store's entry or "none"; "frame": the session's frame and time; "present": the canvas's
// presents, frames painted, camera pictures taken up, the milliseconds spent painting, taking
// the frame up, taking the camera up and drawing, the frame's pixels taken up, then the session's
// frames and the milliseconds they took, all summed; "at TARGET": where a scene object's world
// position falls on the page, "X Y" (the main camera's view); "bar TARGET V": where a scroll
// bar's handle stands at value V, "X Y". An error starts with "error".
EMSCRIPTEN_KEEPALIVE const char* mv_probe(const char* question)
{
    web::WebHost* host = web::WebHost::current();
    const std::string q = question;
    const std::size_t space = q.find(' ');
    const std::string kind = q.substr(0, space), what = space == std::string::npos ? "" : q.substr(space + 1);
    if (!host || !host->session().app()) {
        g_answer = "error no app";
        return g_answer.c_str();
    }
    if (kind == "frame") {
        g_answer = fmt::format("{} {:.4f}", host->session().frame(), host->session().time());
        return g_answer.c_str();
    }
    if (kind == "present") {
        const web::PresentCosts& c = host->renderer()->costs();
        g_answer = fmt::format("{} {} {} {:.3f} {:.3f} {:.3f} {:.3f} {} {} {:.3f}", c.presents, c.painted, c.cameraPictures, c.paintMs, c.uploadMs,
                               c.cameraMs, c.drawMs, c.pixelsUploaded, host->framesRun(), host->frameMs());
        return g_answer.c_str();
    }
    if (kind == "store") {
        const std::optional<int> v = host->session().scene().store().find(what);
        g_answer = v ? std::to_string(*v) : "none";
        return g_answer.c_str();
    }
    std::string target = what;
    float barValue = 0;
    if (kind == "bar") {
        const std::size_t last = what.rfind(' ');
        if (last == std::string::npos) {
            g_answer = "error bar TARGET VALUE";
            return g_answer.c_str();
        }
        target = what.substr(0, last);
        barValue = std::strtof(what.c_str() + last + 1, nullptr);
    }
    const runner::Resolved r = runner::resolveTarget(*host->session().app(), target);
    if (!r.ok()) {
        g_answer = "error " + r.error;
        return g_answer.c_str();
    }
    if (kind == "rect" || kind == "shown") {
        eng::SceneObject* o = r.sceneObject();
        if (!o || (kind == "rect" && !o->uiRect())) {
            g_answer = "error not a UI element";
            return g_answer.c_str();
        }
        if (kind == "shown") {
            g_answer = o->isShown() ? "1" : "0";
            return g_answer.c_str();
        }
        const eng::Vec2 c = o->uiRect()->screenRect().center();
        const eng::Vec2 page = host->screenToPage(c);
        g_answer = fmt::format("{:.1f} {:.1f}", page.x, page.y);
        return g_answer.c_str();
    }
    if (kind == "at" || kind == "bar") {
        eng::SceneObject* o = r.sceneObject();
        eng::Camera* cam = host->session().scene().mainCamera();
        eng::Scrollbar* bar = o && kind == "bar" ? o->get<eng::Scrollbar>() : nullptr;
        if (!o || (kind == "at" && !cam) || (kind == "bar" && !bar)) {
            g_answer = kind == "at" ? "error no scene object or camera" : "error not a scroll bar";
            return g_answer.c_str();
        }
        const eng::Vec2 screen = kind == "bar" ? bar->pointOf(barValue) : [&] {
            const eng::Vec3 s = cam->worldToScreenPoint(o->position());
            return eng::Vec2{s.x, s.y};
        }();
        const eng::Vec2 page = host->screenToPage(screen);
        g_answer = fmt::format("{:.1f} {:.1f}", page.x, page.y);
        return g_answer.c_str();
    }
    if (kind == "value") {
        g_answer = eng::describe(r.read());
        return g_answer.c_str();
    }
    g_answer = "error unknown question " + kind;
    return g_answer.c_str();
}

// The canvas drawn again as it is, for a script that reads its pixels right after (the page's
// canvas keeps no copy of what it showed).
EMSCRIPTEN_KEEPALIVE void mv_redraw()
{
    if (web::WebHost* host = web::WebHost::current(); host && host->renderer())
        host->renderer()->redraw();
}

} // extern "C"
