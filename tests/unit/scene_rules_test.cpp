// The default scene with one view array cut short (or one element emptied) does not start:
// the message names the file, the view, the element and the screen that needs it.
#include "support/TestWorld.h"

#include "engine/core/Json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using eng::Json;

std::string readDefaultScene()
{
    std::ifstream in(runner::defaultScenePath(), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The UITemplate array `array` of the object at `path` in the object list, changed by `edit`.
template <class Edit>
void editObjects(Json& objects, const std::string& parent, const std::string& path, const std::string& array, const Edit& edit)
{
    for (Json& o : objects) {
        const std::string here = parent + "/" + o["name"].get<std::string>();
        if (here == path) {
            for (Json& c : o["components"])
                if (c["type"] == "UITemplate")
                    c[array] = edit(c[array]);
        } else if (path.rfind(here + "/", 0) == 0) {
            editObjects(o["children"], here, path, array, edit);
        }
    }
}

struct Cut {
    const char* view;  // scene path of the view
    const char* array; // its element array
    std::size_t keep;  // elements left; with `empty`, the element at this index is set to none
    bool empty;
    const char* message; // after "main.scene.json: "; empty: the scene still loads
};

eng::LoadResult loadEdited(const Cut& c)
{
    Json scene = *eng::parseJson(readDefaultScene());
    const auto edit = [&](const Json& elements) {
        Json out = Json::array();
        for (std::size_t i = 0; i < std::min(c.keep, elements.size()); ++i)
            out.push_back(elements[i]);
        if (c.empty) {
            out = elements;
            out[c.keep] = nullptr;
        }
        return out;
    };
    editObjects(scene["objects"], "", c.view, c.array, edit);
    TestWorld w;
    runner::AppSession session(w.services());
    const std::filesystem::path file = runner::defaultScenePath();
    return session.loadText(scene.dump(), file.filename().string());
}

} // namespace

TEST(SceneRulesTest, AViewMissingAnIndexAScreenUsesDoesNotStart)
{
    const Cut cases[] = {
        {"/Canvas/Main", "obj", 8, false, ""}, // the default scene as it is
        {"/Canvas/Splash", "obj", 1, false, "/Canvas/Splash: UITemplate.obj[1]: required by Abstract_Splash, the view has 1"},
        {"/Canvas/Terms", "btn", 0, false, "/Canvas/Terms: UITemplate.btn[0]: required by Abstract_Terms, the view has 0"},
        {"/Canvas/Main", "obj", 7, false, "/Canvas/Main: UITemplate.obj[7]: required by Abstract_Main, the view has 7"},
        {"/Canvas/Main", "img", 5, false, "/Canvas/Main: UITemplate.img[5]: required by Abstract_Main, the view has 5"},
        {"/Canvas/Main", "btn", 6, true, "/Canvas/Main: UITemplate.btn[6]: required by Abstract_Main, the element is not set"},
        {"/Canvas/Main/Settings Panel/Settings", "sprite", 1, false,
         "/Canvas/Main/Settings Panel/Settings: UITemplate.sprite[1]: required by GameManager, the view has 1"},
        {"/Canvas/Photo", "btn", 7, false, "/Canvas/Photo: UITemplate.btn[7]: required by Abstract_Photo, the view has 7"},
        {"/Canvas/Scan", "btn", 5, false, "/Canvas/Scan: UITemplate.btn[5]: required by Abstract_Scan, the view has 5"},
        {"/Canvas/Scan", "img", 2, true, "/Canvas/Scan: UITemplate.img[2]: required by DynamicImageLibrary, the element is not set"},
        {"/Canvas/Upload", "btn", 3, false, "/Canvas/Upload: UITemplate.btn[3]: required by Abstract_Upload, the view has 3"},
        // Elements no screen indexes may go: the scan view's diagnostic labels, image 0.
        {"/Canvas/Scan", "text", 0, false, ""},
        {"/Canvas/Scan", "img", 0, true, ""},
    };
    for (const Cut& c : cases) {
        const eng::LoadResult r = loadEdited(c);
        if (*c.message == '\0') {
            EXPECT_TRUE(r.ok) << c.view << " " << c.array << ": " << r.error;
            continue;
        }
        EXPECT_FALSE(r.ok) << c.message;
        EXPECT_EQ(r.error, std::string("main.scene.json: ") + c.message);
    }
}
