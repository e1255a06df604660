// The default scene with one view array cut short (or one element emptied) does not start:
// the message names the file, the view, the element and the screen that needs it.
#include "support/TestWorld.h"

#include "engine/json/Json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using eng::json::Value;

std::string readDefaultScene()
{
    std::ifstream in(runner::defaultScenePath(), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The object list with the UITemplate array `array` of the object at `path` changed by `edit`.
template <class Edit>
Value::Array editObjects(const Value::Array& objects, const std::string& parent, const std::string& path, const std::string& array,
                         const Edit& edit)
{
    Value::Array out;
    for (const Value& o : objects) {
        const std::string here = parent + "/" + o.find("name")->asString();
        if (here != path && path.rfind(here + "/", 0) != 0) {
            out.push_back(o);
            continue;
        }
        Value::Object members;
        for (const auto& [key, value] : o.asObject()) {
            if (key == "children" && here != path) {
                members.emplace_back(key, Value::makeArray(editObjects(value.asArray(), here, path, array, edit)));
            } else if (key == "components" && here == path) {
                Value::Array comps;
                for (const Value& c : value.asArray()) {
                    if (c.find("type")->asString() != "UITemplate") {
                        comps.push_back(c);
                        continue;
                    }
                    Value::Object fields;
                    for (const auto& [name, v] : c.asObject())
                        fields.emplace_back(name, name == array ? Value::makeArray(edit(v.asArray())) : v);
                    comps.push_back(Value::makeObject(std::move(fields)));
                }
                members.emplace_back(key, Value::makeArray(std::move(comps)));
            } else {
                members.emplace_back(key, value);
            }
        }
        out.push_back(Value::makeObject(std::move(members)));
    }
    return out;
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
    const Value scene = *eng::json::parse(readDefaultScene());
    const auto edit = [&](const Value::Array& elements) {
        Value::Array out(elements.begin(), elements.begin() + static_cast<std::ptrdiff_t>(std::min(c.keep, elements.size())));
        if (c.empty) {
            out = elements;
            out[c.keep] = Value();
        }
        return out;
    };
    const Value edited = Value::makeObject({{"objects", Value::makeArray(editObjects(scene.find("objects")->asArray(), "", c.view, c.array, edit))}});
    TestWorld w;
    runner::AppSession session(w.services());
    const std::filesystem::path file = runner::defaultScenePath();
    return session.loadText(eng::json::serialize(edited), file.filename().string(), file.parent_path().string());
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
