// A bad scene does not start, and its one message names the file, the object and the field.
#include "support/TestWorld.h"

#include "app/core/GameManager.h"
#include "engine/ui/Ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

// Feeds small scenes to the loader and checks that a bad one is refused with a message giving the
// file, the object path, the field and the place in the text, while a good one arrives with its
// values and references in place. Most scenes are JSON written in the test and loaded into a new
// TestWorld, so no objects carry over between cases. The asset test builds a folder of real files
// instead, and the last test loads the default scene from disk.
TEST(SceneLoaderTest, BadScenesNameFileObjectAndField)
{
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})", "test.json: /A: unknown component type \"Nope\""},
        {R"({"objects": [{"name": "A", "components": [{"type": "Image", "colour": "#FFFFFF"}]}]})", "test.json: /A: Image.colour: unknown field"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Image", "color": "white"}]}]})", "test.json: /A: Image.color: expected a colour"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Image", "fill": true}]}]})", "test.json: /A: Image.fill: expected a number"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Button", "onClick": [{"target": "/B", "op": "show"}]}]}]})",
         "test.json: /A: Button.onClick: [0]: no object at /B"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Button", "onClick": [{"target": "/A", "op": "Image.SetColor"}]}]}]})",
         "test.json: /A: Button.onClick: [0]: /A has no Image"},
        {R"({"objects": [{"name": "A", "components": [{"type": "ParticleManager"}]}]})",
         "test.json: /A: ParticleManager.gameManager: required reference is not set"},
        {R"({"objects": [{"name": "A", "components": [{"type": "ParticleManager", "gameManager": "/A"}]}]})",
         "test.json: /A: ParticleManager.gameManager: /A has no GameManager"},
        {R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Image", "sprite": "nowhere.png"}]}]}]})",
         "test.json: /A/B: Image.sprite: not a readable PNG picture"},
        {R"({"objects": [{"name": "A"}, {"name": "A"}]})", "test.json: /A: two objects have this path"},
        {R"({"objects": [{"name": "A", "shine": 1}]})", "test.json: /A: unknown object property \"shine\""},
        {R"({"objects": [{"name": "A",]})", "test.json: line 1, column"},
        {R"({"objects": [{"name": "A\r\nB", "components": [{"type": "No\u001b[2Jpe"}]}]})",
         "test.json: /A\\r\\nB: unknown component type \"No\\x1b[2Jpe\""},
    };
    for (const Case& c : cases) {
        TestWorld w;
        const eng::LoadResult r = w.loadJson(c.json);
        EXPECT_FALSE(r.ok) << c.json;
        // Only the start is compared, because the line and column of the bad value may follow.
        EXPECT_EQ(r.error.rfind(c.message, 0), 0u) << "got: " << r.error;
    }
}

TEST(SceneLoaderTest, AssetsAreRegularFilesInsideTheSceneFolder)
{
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folders.
    const fs::path dir = fs::temp_directory_path() / ("mv-assets-" + std::to_string(::getpid()));
    // Leftovers from an earlier process with the same id would make mkfifo and create_symlink
    // below fail.
    fs::remove_all(dir);
    // Creates the scene folder and, inside it, a directory whose name looks like a picture.
    fs::create_directories(dir / "scene" / "folder.png");
    // A readable picture from the default scene is used, so that a refusal of outside.png can only
    // come from where it lies, not from its content.
    fs::copy_file(fs::path(runner::defaultScenePath()).parent_path() / "assets" / "frames" / "frame1_thumb.png", dir / "outside.png");
    // Opening a FIFO for reading normally blocks until a writer appears, so a loader that opened
    // it before checking its type would hang here.
    ASSERT_EQ(::mkfifo((dir / "scene" / "fifo.png").c_str(), 0644), 0);
    // The link's own path lies inside the scene folder; only following it reveals that the file is
    // outside.
    fs::create_symlink(dir / "outside.png", dir / "scene" / "link.png");
    fs::copy_file(dir / "outside.png", dir / "scene" / "inside.png");
    struct Case {
        // The second case names the same file as the first by its absolute path, and is refused
        // for the form of the path alone.
        std::string sprite;
        std::string message; // empty: loads
    } cases[] = {
        {"inside.png", ""},
        {(dir / "scene" / "inside.png").string(), "asset paths are relative to the scene's folder: " + (dir / "scene" / "inside.png").string()},
        {"../outside.png", "asset paths stay inside the scene's folder: ../outside.png"},
        {"link.png", "asset paths stay inside the scene's folder: link.png leads to " + (dir / "outside.png").string()},
        {"fifo.png", "not a regular file: " + (dir / "scene" / "fifo.png").string()},
        {"folder.png", "not a regular file: " + (dir / "scene" / "folder.png").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sprite);
        TestWorld w;
        eng::Services s = w.services();
        // The asset root has to be set before the scene is built from these services, since sprite
        // paths are resolved against it.
        s.assetRoot = (dir / "scene").string();
        eng::Scene scene(s);
        const eng::LoadResult r = eng::loadSceneText(
            scene, R"({"objects": [{"name": "A", "components": [{"type": "Image", "sprite": ")" + c.sprite + R"("}]}]})", "test.json");
        EXPECT_EQ(r.ok, c.message.empty());
        // The message, then where the value is in the text.
        const std::string want = c.message.empty() ? "" : "test.json: /A: Image.sprite: " + c.message + " (line 1, column ";
        EXPECT_EQ(r.error.substr(0, want.size()), want);
    }
    fs::remove_all(dir);
}

TEST(SceneLoaderTest, TheMessageEndsWithTheLineAndColumnOfTheBadValue)
{
    // Each case: a scene over several lines, and where its bad value starts.
    const struct {
        const char* json;
        // Lines and columns count from 1 and include indentation. In the first case four spaces
        // and the text up to the colour put the opening quote of "white" at column 32. For a
        // duplicate path the place is the brace that opens the second object.
        const char* place;
    } cases[] = {
        {"{\"objects\": [\n  {\"name\": \"A\", \"components\": [\n    {\"type\": \"Image\", \"color\": \"white\"}]}]}", "(line 3, column 32)"},
        {"{\"objects\": [\n {\"name\": \"A\",\n  \"components\": [{\"type\": \"Image\", \"fill\": true}]}]}", "(line 3, column 44)"},
        {"{\"objects\": [{\"name\": \"A\"},\n\n   {\"name\": \"A\"}]}", "(line 3, column 4)"},
        {"{\"objects\": [{\"name\": \"A\", \"components\": [\n{\"type\": \"Nope\"}]}]}", "(line 2, column 10)"},
        {"{\"objects\": [{\"name\": \"A\", \"localPosition\": [1,\n 2, -3.5e1, 4]}]}", "(line 1, column 45)"},
    };
    for (const auto& c : cases) {
        TestWorld w;
        const eng::LoadResult r = w.loadJson(c.json);
        ASSERT_FALSE(r.ok) << c.json;
        const std::string place = c.place;
        // Compares the tail of the message. Taking the smaller size keeps the subtraction from
        // wrapping round when the message is shorter than the expected place.
        EXPECT_EQ(r.error.substr(r.error.size() - std::min(r.error.size(), place.size())), place) << r.error;
    }
}

TEST(SceneLoaderTest, ReferencesEventListsAndValuesArrive)
{
    TestWorld w;
    const eng::LoadResult r = w.loadJson(R"({"objects": [
        {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "UIRect"}], "children": [
            {"name": "Panel", "shown": false, "components": [{"type": "UIRect", "sizeDelta": [200, 100]}, {"type": "Image", "color": "#FF000080", "fill": "1/4"}]},
            {"name": "Go", "components": [{"type": "UIRect"}, {"type": "Image"}, {"type": "Button", "interactable": false,
                "onClick": [{"target": "/Canvas/Panel", "op": "SetActive", "args": [true]}]}]}
        ]}]})");
    ASSERT_TRUE(r.ok) << r.error;
    auto* img = w.scene->find("/Canvas/Panel")->get<eng::Image>();
    // The scene gives the fill as the string "1/4", so fractions are accepted besides plain
    // numbers.
    EXPECT_FLOAT_EQ(img->fillAmount, 0.25f);
    EXPECT_FLOAT_EQ(img->color.a, 0x80 / 255.0f);
    auto* go = w.scene->find("/Canvas/Go")->get<eng::Button>();
    EXPECT_FALSE(go->interactable);
    ASSERT_EQ(go->onClick.calls.size(), 1u);
    // The list is invoked directly, not through a click, so it runs although the button is not
    // interactable. Its one call finds the panel by path and passes true, showing an object that
    // was loaded hidden.
    go->onClick.invoke(*w.scene);
    EXPECT_TRUE(w.scene->find("/Canvas/Panel")->isShown());
}

TEST(SceneLoaderTest, TheDefaultSceneLoads)
{
    TestWorld w;
    runner::AppSession app(w.services());
    const eng::LoadResult r = app.load(runner::defaultScenePath());
    ASSERT_TRUE(r.ok) << r.error;
    // The host must be there after load alone; launch is not called here.
    EXPECT_NE(app.host(), nullptr);
}
