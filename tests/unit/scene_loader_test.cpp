// A bad scene does not start, and its one message names the file, the object and the field.
#include "support/TestWorld.h"

#include "app/core/GameManager.h"
#include "engine/assets/MemoryAssets.h"
#include "engine/media/Audio.h"
#include "engine/media/VideoPlayer.h"
#include "engine/ui/Ui.h"
#include "platform/png/PngCodec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

// Gives the loader small scenes with one fault apiece and checks that the message leads to it: the
// object's path, then component and field, then the entry's index where the field is a list.
TEST(SceneLoaderTest, BadScenesNameFileObjectAndField)
{
    struct Case {
        const char* json;
        const char* message;
    };
    // A reference that is not set and one whose object lacks the component get different messages.
    // Broken JSON is reported by line and column instead of a path, since no object exists yet.
    // Control characters in names come out escaped, which keeps the message on one line.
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
        // A new world for every row: nearly all rows name their object A, and a path used twice is
        // an error of its own.
        TestWorld w;
        const eng::LoadResult r = w.loadJson(c.json);
        EXPECT_FALSE(r.ok) << c.json;
        // Compares the start only, because the place in the text follows the message.
        EXPECT_EQ(r.error.rfind(c.message, 0), 0u) << "got: " << r.error;
    }
}

// Builds a scene folder with one good picture and several names that must be refused, next to a
// picture outside it, then loads a one-image scene for each name.
TEST(SceneLoaderTest, AssetsAreRegularFilesInsideTheSceneFolder)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("mv-assets-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left; mkfifo, create_symlink
    // and copy_file all fail on a name that exists.
    fs::remove_all(dir);
    // Makes the scene folder too, as the parent of a directory that merely has a picture's name.
    fs::create_directories(dir / "scene" / "folder.png");
    // A real picture, so the refusals of ../outside.png and link.png come from where the file lies
    // and not from its contents.
    fs::copy_file(fs::path(runner::defaultScenePath()).parent_path() / "assets" / "frames" / "frame1_thumb.png", dir / "outside.png");
    ASSERT_EQ(::mkfifo((dir / "scene" / "fifo.png").c_str(), 0644), 0);
    // The link's own path lies inside the folder and its target outside, so a check of the path's
    // text alone would let it through.
    fs::create_symlink(dir / "outside.png", dir / "scene" / "link.png");
    fs::copy_file(dir / "outside.png", dir / "scene" / "inside.png");
    // The second row gives the full path of the same file that the first row loads: an absolute
    // path is refused even when it points inside the folder.
    struct Case {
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
        // The services hold a plain pointer to this, so it is declared before the scene and
        // outlives it.
        const eng::desktop::FolderAssets assets(dir / "scene");
        eng::Services s = w.services();
        s.assets = &assets;
        eng::Scene scene(s);
        // The raw string is closed and reopened around the sprite name, which enters the JSON
        // unescaped. A name with a quote or backslash would break the text.
        const eng::LoadResult r = eng::loadSceneText(
            scene, R"({"objects": [{"name": "A", "components": [{"type": "Image", "sprite": ")" + c.sprite + R"("}]}]})", "test.json");
        EXPECT_EQ(r.ok, c.message.empty());
        // The message, then where the value is in the text.
        const std::string want = c.message.empty() ? "" : "test.json: /A: Image.sprite: " + c.message + " (line 1, column ";
        // For the row that loads, want is empty and this compares two empty strings; the check of
        // r.ok above decides that row.
        EXPECT_EQ(r.error.substr(0, want.size()), want);
    }
    fs::remove_all(dir);
}

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// A PCM WAV header saying `seconds` of 8 kHz mono 8-bit sound, with no samples after it.
std::vector<std::uint8_t> wavHeader(double seconds)
{
    // WAV numbers are little-endian, lowest byte first: 8000 is 0x1F40 and becomes 40 1F 00 00.
    const auto u32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    // The explicit length 4 is needed because the literals contain zero bytes, at which a plain
    // conversion to std::string would stop. The fields are PCM, one channel, 8000 samples and 8000
    // bytes a second, one byte per sample frame, 8 bits.
    const std::string fmt = std::string("\x01\x00\x01\x00", 4) + u32(8000) + u32(8000) + std::string("\x01\x00\x08\x00", 4);
    // The data size stands for the duration: 1.5 s gives 12000 bytes. The RIFF size 36 counts
    // "WAVE" (4), the fmt chunk (8 + 16) and the data chunk's header (8), but no samples.
    return bytesOf("RIFF" + u32(36) + "WAVE" + "fmt " + u32(16) + fmt + "data" + u32(std::uint32_t(seconds * 8000)));
}

} // namespace

// The scene file, its pictures and its sounds come from the scene's asset source alone: none
// of these names is a file anywhere, and a name that would lead out is refused by the source.
TEST(SceneLoaderTest, AnInMemorySceneLoadsWithItsPictureAndSoundAndTouchesNoFile)
{
    // Three by two pixels of three bytes make 18 bytes. The sides differ, so swapped width and
    // height would show below.
    eng::RgbImage picture{3, 2, std::vector<std::uint8_t>(3 * 2 * 3, 200)};
    std::vector<std::uint8_t> png;
    std::string error;
    ASSERT_TRUE(eng::png::PngEncoder().encodePng(picture, png, error)) << error;
    // The address is put before asset names in messages and video locations. Names under .invalid
    // are reserved and do not resolve, so nothing can be fetched from it by accident.
    eng::MemoryAssets bundle("https://bundle.invalid/");
    bundle.add("in-memory/pictures/dot.png", png);
    bundle.add("in-memory/sounds/beep.wav", wavHeader(1.5));
    bundle.add("in-memory/scene.json", bytesOf(R"({"objects": [
        {"name": "A", "components": [{"type": "Image", "sprite": "in-memory/pictures/dot.png"},
                                     {"type": "AudioSource", "clip": "in-memory/sounds/beep.wav"},
                                     {"type": "VideoPlayer", "source": "in-memory/videos/v.mp4"}]},
        {"name": "B", "components": [{"type": "VideoPlayer", "source": "http://example.invalid/v.mp4"}]}]})"));
    // A real folder of this name in the working directory would spoil the proof that the load
    // needs no file.
    ASSERT_FALSE(std::filesystem::exists("in-memory"));

    TestWorld w;
    eng::Services s = w.services();
    // A pointer to the bundle, not a copy, so scenes added to the bundle further down are found
    // through the same services.
    s.assets = &bundle;
    eng::Scene scene(s);
    // The last argument is what messages call the scene; the asset's own name does not appear as
    // their prefix.
    const eng::LoadResult r = eng::loadScene(scene, "in-memory/scene.json", "the bundle's scene");
    ASSERT_TRUE(r.ok) << r.error;
    eng::SceneObject& a = *scene.find("/A");
    const eng::Sprite* sprite = a.get<eng::Image>()->sprite;
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->path, "in-memory/pictures/dot.png");
    EXPECT_EQ(sprite->width, 3);
    EXPECT_EQ(sprite->height, 2);
    const eng::AudioClip* clip = a.get<eng::AudioSource>()->clip;
    ASSERT_NE(clip, nullptr);
    // No samples follow the header, so the length has to come from the declared size: 12000 bytes
    // at 8000 a second.
    EXPECT_DOUBLE_EQ(clip->length, 1.5);
    // A video's file is where the source says; an address stays an address.
    EXPECT_EQ(a.get<eng::VideoPlayer>()->location(), "https://bundle.invalid/in-memory/videos/v.mp4");
    EXPECT_EQ(scene.find("/B")->get<eng::VideoPlayer>()->location(), "http://example.invalid/v.mp4");

    // Fragments put into an otherwise valid Image. A picture that is missing and an asset that is
    // no PNG give the same message, with the full location.
    const struct {
        std::string_view json, message;
    } bad[] = {
        {R"("sprite": "../dot.png")", "the bundle's scene: /A: Image.sprite: asset paths stay inside the scene's folder: ../dot.png"},
        {R"("sprite": "in-memory/pictures/none.png")",
         "the bundle's scene: /A: Image.sprite: not a readable PNG picture: https://bundle.invalid/in-memory/pictures/none.png"},
        {R"("sprite": "in-memory/sounds/beep.wav")",
         "the bundle's scene: /A: Image.sprite: not a readable PNG picture: https://bundle.invalid/in-memory/sounds/beep.wav"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.json);
        // Every row is stored under the same name, so the loop relies on add replacing the
        // previous text.
        bundle.add("in-memory/bad.json", bytesOf(R"({"objects": [{"name": "A", "components": [{"type": "Image", )" + std::string(c.json) + "}]}]}"));
        eng::Scene other(s);
        const eng::LoadResult failed = eng::loadScene(other, "in-memory/bad.json", "the bundle's scene");
        EXPECT_EQ(failed.error.substr(0, c.message.size()), c.message);
    }
    eng::Scene missing(s);
    // Compared whole: without a text there is no object path and no line or column to add.
    EXPECT_EQ(eng::loadScene(missing, "in-memory/none.json", "the bundle's scene").error, "the bundle's scene: cannot read the scene file");
}

TEST(SceneLoaderTest, TheMessageEndsWithTheLineAndColumnOfTheBadValue)
{
    // Each case: a scene over several lines, and where its bad value starts.
    const struct {
        const char* json;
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
        // Takes the tail of the error: with 80 characters and a place of 19, the text from 61 on.
        // The min keeps the subtraction from wrapping below zero when the error is shorter than
        // the place.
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
    // A fill may be written as a fraction in a string; "1/4" arrives as 0.25.
    EXPECT_FLOAT_EQ(img->fillAmount, 0.25f);
    // The last two of the eight hex digits are alpha, scaled by 255.
    EXPECT_FLOAT_EQ(img->color.a, 0x80 / 255.0f);
    auto* go = w.scene->find("/Canvas/Go")->get<eng::Button>();
    EXPECT_FALSE(go->interactable);
    ASSERT_EQ(go->onClick.calls.size(), 1u);
    // Invokes the event list directly and not through a click, so it runs although the button is
    // not interactable. Its one call shows the panel that the scene loaded hidden.
    go->onClick.invoke(*w.scene);
    EXPECT_TRUE(w.scene->find("/Canvas/Panel")->isShown());
}

TEST(SceneLoaderTest, TheDefaultSceneLoads)
{
    TestWorld w;
    // Goes through the session and not a bare scene, so the load also has to provide the host
    // checked below.
    runner::AppSession app(w.services());
    const eng::LoadResult r = app.load(runner::defaultScenePath());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_NE(app.host(), nullptr);
}
