/*
 * Turns an input script's text into a checked list of commands, then plays that list back a frame
 * at a time as the session's controls. Checking is done up front in `parse`, so `apply` can index
 * words and cast numbers without testing them again. Pointer and back key commands go straight
 * into `m_input`; keys and turns gather in `m_controls` until `nextFrame` copies them out.
 */
#include "hosts/desktop/DesktopScript.h"

#include "engine/reflect/Type.h"
#include "engine/storage/ReadFile.h"
#include "harness/Limits.h"
#include "harness/ScriptWords.h"

#include <fmt/format.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace runner {

namespace {
// A pointer position or a turn, in window pixels: far beyond any screen, within a float.
constexpr double kMaxPointerPixels = 1e6;
} // namespace

std::unique_ptr<DesktopScript> DesktopScript::load(const std::string& file, eng::RuntimePlatform platform, std::string& error)
{
    const eng::ReadOutcome read = eng::readFileBounded(file, eng::kTextFileLimit);
    if (!read.bytes) {
        error = file + ": cannot read the input script: " + read.error;
        return nullptr;
    }
    return parse(*read.bytes, file, platform, error);
}

std::unique_ptr<DesktopScript> DesktopScript::parse(const std::string& text, const std::string& name, eng::RuntimePlatform platform,
                                                    std::string& error)
{
    auto script = std::unique_ptr<DesktopScript>(new DesktopScript());
    script->m_input.setPlatform(platform);
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        // `number` counts blank and comment lines too, so the reported line matches what an editor
        // shows.
        auto fail = [&](const std::string& why) {
            error = name + ":" + std::to_string(number) + ": " + why;
            return nullptr;
        };
        ScriptLine line;
        std::string why;
        if (!splitScriptWords(raw, line, why))
            return fail(why);
        if (line.idle())
            continue;
        Command c;
        c.words = std::move(line.words);
        const auto& w = c.words;
        // Does not check `i`, so callers test `w.size()` first. NaN is refused here because it
        // would slip through range checks such as `c.a <= 0`.
        auto num = [&](std::size_t i, double& out) {
            const auto v = eng::parseNumber(w[i]);
            if (!v || !std::isfinite(*v))
                return false;
            out = *v;
            return true;
        };
        const std::string& k = w[0];
        // The bounds of a scenario's frames and frame times: no line runs for days, and
        // every count and position fits the types it is turned into.
        if (k == "frame") {
            // `frame 0` is accepted and runs nothing; `frame 2.5` fails because its floor is 2.
            c.a = 1;
            if (w.size() > 2 || (w.size() == 2 && (!num(1, c.a) || c.a < 0 || c.a != std::floor(c.a))))
                return fail("frame [N]");
            if (c.a > kMaxFramesPerCommand)
                return fail(fmt::format("frame: at most {:.0f} frames at once, not {}", kMaxFramesPerCommand, w[1]));
        } else if (k == "dt") {
            if (w.size() != 2 || !num(1, c.a) || c.a <= 0)
                return fail("dt SECONDS (more than 0)");
            if (c.a < kMinFrameSeconds || c.a > kMaxFrameSeconds)
                return fail(fmt::format("dt: a frame lasts from {} to {} seconds, not {}", kMinFrameSeconds, kMaxFrameSeconds, w[1]));
        } else if (k == "press" || k == "move" || k == "turn") {
            if (w.size() != 3 || !num(1, c.a) || !num(2, c.b))
                return fail(k + (k == "turn" ? " DX DY" : " X Y"));
            if (std::abs(c.a) > kMaxPointerPixels || std::abs(c.b) > kMaxPointerPixels)
                return fail(fmt::format("{}: at most {:.0f} pixels either way", k, kMaxPointerPixels));
        } else if (k == "release" || k == "quit") {
            if (w.size() != 1)
                return fail(k + " takes no arguments");
        } else if (k == "back") {
            if (w.size() != 2 || (w[1] != "down" && w[1] != "up"))
                return fail("back down or back up");
        } else if (k == "key") {
            if (w.size() != 3 || w[1].empty() || (w[2] != "down" && w[2] != "up"))
                return fail("key NAME down or key NAME up");
        } else {
            return fail("unknown command " + k);
        }
        // `w` and `k` refer into `c`, so neither may be used after this move.
        script->m_commands.push_back(std::move(c));
    }
    // A script without commands is valid: its first `nextFrame` returns false.
    return script;
}

void DesktopScript::apply(const Command& c)
{
    const auto& w = c.words;
    const std::string& k = w[0];
    const eng::Vec2 at{static_cast<float>(c.a), static_cast<float>(c.b)};
    if (k == "frame")
        m_framesLeft = static_cast<long>(c.a);
    else if (k == "dt")
        m_dt = c.a;
    else if (k == "press")
        m_input.press(at);
    else if (k == "move")
        m_input.move(at);
    else if (k == "release")
        m_input.release();
    else if (k == "back")
        m_input.setBack(w[1] == "down");
    else if (k == "turn")
        m_controls.turnDrag = m_controls.turnDrag + at;
    else if (k == "quit")
        m_quit = true;
    else if (k == "key" && w[2] == "down") {
        // `insert` reports true only for a key not yet held, so a second `down` without an `up`
        // between adds no second press.
        if (m_controls.keysHeld.insert(w[1]).second)
            m_controls.keysPressed.push_back(w[1]);
    } else if (k == "key")
        m_controls.keysHeld.erase(w[1]);
}

// Returns false at the end of the script, leaving `controls` and `dt` untouched.
bool DesktopScript::nextFrame(ControlInput& controls, double& dt)
{
    // Commands run until one leaves frames to play. With `press 5 5`, `frame 2`, `release`, the
    // first call applies two commands and takes the count from 2 to 1, the second takes it to 0,
    // and the third applies `release` and ends. Nothing after a `quit` is applied.
    while (m_framesLeft == 0) {
        if (m_quit || m_next >= m_commands.size())
            return false;
        apply(m_commands[m_next++]);
    }
    --m_framesLeft;
    controls = m_controls;
    // Presses and drags belong to one frame, so they are cleared once copied: after `turn 10 0`
    // and `frame 3`, only the first frame turns. `keysHeld` stays until an `up`.
    m_controls.keysPressed.clear();
    m_controls.turnDrag = {};
    dt = m_dt;
    return true;
}

} // namespace runner
