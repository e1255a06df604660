// Expectations: what the app did (state, store, effects, log) and values compared.
#include "harness/ScenarioRun.h"

#include "app/core/Abstract_Core.h"
#include "app/core/GameManager.h"

#include <fmt/format.h>

namespace runner::scenario {

// Covers the effects from index m_mark to the newest, oldest first, as pointers into m_effectsSeen
// rather than copies. Callers use them at once, before more effects are recorded.
std::vector<const Recorded*> Run::window() const
{
    std::vector<const Recorded*> out;
    for (std::size_t i = m_mark; i < m_effectsSeen.size(); ++i)
        out.push_back(&m_effectsSeen[i]);
    return out;
}

std::size_t Run::countMatching(const std::string& pattern) const
{
    std::size_t n = 0;
    for (const Recorded* r : window())
        n += globMatch(pattern, r->text);
    return n;
}

// Compares numbers, or vectors of equal length component by component; other pairings are never
// near. With `angles` the difference is taken the short way round the circle: 359 and 1 differ by
// 358, and min(358, 2) gives 2, while 725 and 5 differ by 720, which fmod turns into 0. The added
// 1e-9 absorbs rounding when a difference is exactly the tolerance.
bool Run::near(const eng::Value& a, const eng::Value& b, double tol, bool angles)
{
    auto close = [&](double x, double y) {
        double d = std::fabs(x - y);
        if (angles) {
            d = std::fmod(d, 360.0);
            d = std::min(d, 360.0 - d);
        }
        return d <= tol + 1e-9;
    };
    if (a.kind == eng::Value::Kind::Number && b.kind == eng::Value::Kind::Number)
        return close(a.number, b.number);
    if (a.kind == eng::Value::Kind::Vector && b.kind == eng::Value::Kind::Vector && a.vec.size() == b.vec.size()) {
        for (std::size_t i = 0; i < a.vec.size(); ++i)
            if (!close(a.vec[i], b.vec[i]))
                return false;
        return true;
    }
    return false;
}

bool Run::equal(const eng::Value& a, const eng::Value& b)
{
    using K = eng::Value::Kind;
    if (a.kind == K::Vector && b.kind == K::Vector && a.vec.size() == b.vec.size()) {
        // One side marked as a colour is enough for the looser comparison, which allows one step
        // of an 8-bit channel: 0.5 equals 128/255 (about 0.502), as they differ by less than 1/255
        // (about 0.0039).
        const bool colour = a.isColor || b.isColor;
        for (std::size_t i = 0; i < a.vec.size(); ++i)
            if (colour ? std::fabs(a.vec[i] - b.vec[i]) > 1.0 / 255 + 1e-6 : !sameNumber(a.vec[i], b.vec[i]))
                return false;
        return true;
    }
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case K::None: return true;
    case K::Bool: return a.boolean == b.boolean;
    case K::Number: return sameNumber(a.number, b.number);
    case K::Text: return a.text == b.text;
    case K::Reference: return a.ref == b.ref;
    // Vectors of different lengths end here, since the branch above takes only equal lengths.
    default: return false;
    }
}

eng::Object* Run::identity(eng::Object* o)
{
    // A component and its object stand for the same thing in comparisons.
    if (!o)
        return nullptr;
    // Only components and scene objects are replaced by their scene object. Another kind of object
    // that can also lead to one keeps its own identity, so it does not compare equal to that
    // object.
    if (auto* so = o->as(eng::SceneObject::staticClass()))
        if (dynamic_cast<eng::Component*>(o) || dynamic_cast<eng::SceneObject*>(o))
            return so;
    return o;
}

void Run::expectValue()
{
    const auto& w = m_line->words;
    const bool approx = w[2] == "~";
    // Both callers' syntax is checked here: four words, or five when "~" brings its own tolerance.
    if (w.size() != 4 && !(approx && w.size() == 5))
        malformed("expect TARGET = VALUE or expect TARGET ~ VALUE [TOL]");
    Resolved r = resolve(w[1]);
    const eng::TypeInfo* type = r.ref ? r.ref.type : nullptr;
    const eng::Value got = r.read();
    // References, and targets without a type, are compared by object and not by value. The
    // expected word is then a target of its own or "none", which stands for null.
    if (!type || type->referenceClass()) {
        eng::Object* want = w[3] == "none" ? nullptr : resolve(w[3]).target();
        if (identity(r.target()) != identity(want))
            failed(fmt::format("expected {} = {}, got {}", w[1], w[3], eng::describe(got)));
        return;
    }
    // The expected word is read with the target's own type, so both sides have comparable kinds.
    const eng::Value want = valueFor(type, w[3]);
    if (approx) {
        const double tol = w.size() == 5 ? number(w[4]) : 0.001;
        if (!near(got, want, tol, type->isAngles()))
            failed(fmt::format("expected {} ~ {}, got {}", w[1], eng::describe(want), eng::describe(got)));
    } else if (!equal(got, want)) {
        failed(fmt::format("expected {} = {}, got {}", w[1], eng::describe(want), eng::describe(got)));
    }
}

// Built once and shared: expect() dispatches on it and scenarioExpectations() lists it, so a new
// row shows up in both. "shown" and "hidden" share a handler, which tells them apart by reading
// the word again.
const std::vector<Run::Command>& Run::expectations()
{
    static const std::vector<Command> table = {
        {"state", "NAME", "the current screen state is NAME (or none)", &Run::expectState},
        {"shown", "TARGET", "the object's own shown flag is set", &Run::expectShown},
        {"hidden", "TARGET", "the object's own shown flag is clear", &Run::expectShown},
        {"store", "KEY VALUE", "the persistent store holds VALUE under KEY (none: absent)", &Run::expectStore},
        {"order", "PATTERN ; PATTERN [; ...]", "effects matching the patterns came in this order since the mark",
         &Run::expectOrder},
        {"effect", "PATTERN", "an effect matching PATTERN came since the mark", &Run::expectEffect},
        {"effects", "N PATTERN", "exactly N such effects came since the mark", &Run::expectEffects},
        {"log", "TEXT", "a log line matching TEXT came since the mark", &Run::expectLog},
        {"no", "effect PATTERN | log TEXT", "no such effect or log line came since the mark", &Run::expectNo},
        {"TARGET", "= VALUE | ~ VALUE [TOL]", "the value equals VALUE, or is within TOL (0.001) of it", &Run::expectValue},
    };
    return table;
}

void Run::expect()
{
    const auto& w = m_line->words;
    if (w.size() < 3)
        malformed("expect what?");
    ensureLaunched();
    // Keywords win over targets of the same name. A word that matches no row is taken as the
    // target of a value comparison.
    for (const Command& kind : expectations())
        if (w[1] == kind.word)
            return (this->*kind.handler)();
    expectValueOrUnknown();
}

// The way back for lines that are no keyword expectation after all. At least four words are
// required because expectValue() reads w[2] and w[3] without checking that they exist.
void Run::expectValueOrUnknown()
{
    const auto& w = m_line->words;
    if (w.size() >= 4 && (w[2] == "=" || w[2] == "~"))
        return expectValue();
    malformed("unknown expectation " + w[1]);
}

void Run::expectState()
{
    const auto& w = m_line->words;
    need(3);
    // A name that is no screen state would fail as a regression of the app would: it is a typo.
    const eng::ClassInfo* named = w[2] == "none" ? nullptr : m_session.app()->scene().services().registry->find(w[2]);
    // The abstract base is refused along with unknown names and classes that are no state.
    // malformed() ends the script with exit code 2, whereas a valid state that is not the current
    // one fails with 1.
    if (w[2] != "none" && !(named && named->isA(States::Abstract_Core::staticClass()) && named != &States::Abstract_Core::staticClass())) {
        std::string states;
        for (const eng::ClassInfo* c : m_session.app()->scene().services().registry->all())
            if (c != &States::Abstract_Core::staticClass() && c->isA(States::Abstract_Core::staticClass()))
                states += (states.empty() ? "" : ", ") + c->name();
        malformed(fmt::format("expect state: {} is no screen state (the states: {}, or none)", w[2], states));
    }
    // Without a current core the state reads as "none", so "expect state none" goes through the
    // same text comparison as a named state.
    auto* core = m_session.host()->CurrentCore();
    const std::string got = core ? core->classInfo().name() : "none";
    if (got != w[2])
        failed(fmt::format("expected state {}, got {}", w[2], got));
}

void Run::expectShown()
{
    const auto& w = m_line->words;
    // A target may itself be called "shown" or "hidden": "expect shown = true" has four words and
    // is compared as a value, while "expect shown Door" has three and checks the flag.
    if (w.size() != 3)
        return expectValueOrUnknown();
    eng::SceneObject* o = sceneObject(w[2]);
    if (o->isShown() != (w[1] == "shown"))
        failed(fmt::format("expected {} {}, got {}", w[1], w[2], o->isShown() ? "shown" : "hidden"));
}

void Run::expectStore()
{
    const auto& w = m_line->words;
    need(4);
    auto v = m_core.store.find(w[2]);
    // Both sides become text so that "none" can stand for an absent key. The expected number goes
    // through integer() first, so both are written the same way.
    const std::string got = v ? std::to_string(*v) : "none";
    const std::string want = w[3] == "none" ? "none" : std::to_string(integer(w[3]));
    if (got != want)
        failed(fmt::format("expected store {} {}, got {}", w[2], want, got));
}

void Run::expectOrder()
{
    std::vector<std::string> patterns;
    std::string rest = m_line->rest(2);
    std::size_t start = 0;
    while (true) {
        // Splits the rest of the line at semicolons and trims each piece: "a ; b" gives "a" and
        // "b". The last piece has no semicolon after it and ends the loop.
        const std::size_t semi = rest.find(';', start);
        patterns.push_back(trimBlanks(rest.substr(start, semi == std::string::npos ? std::string::npos : semi - start)));
        if (semi == std::string::npos)
            break;
        start = semi + 1;
    }
    const auto win = window();
    // One pass over the window, in which each pattern takes the earliest match after the previous
    // one; this leaves the most effects for the patterns still to come. With effects x, a, c, b
    // the patterns "a ; b" match at 1 and 3, and c is skipped.
    std::size_t at = 0;
    for (const std::string& p : patterns) {
        while (at < win.size() && !globMatch(p, win[at]->text))
            ++at;
        if (at == win.size())
            failed(fmt::format("expected order {}, got no \"{}\" after the ones before it{}", rest, p, lastEffects()));
        // Steps past the matched effect, so that one effect cannot satisfy two patterns: "a ; a"
        // needs two of them.
        ++at;
    }
}

void Run::expectEffect()
{
    // The pattern is the whole rest of the line, because effects contain blanks: "expect effect
    // store level 3" looks for "store level 3", as RecordingStore writes it.
    const std::string p = trimBlanks(m_line->rest(2));
    if (countMatching(p) == 0)
        failed(fmt::format("expected effect {}, got none{}", p, lastEffects()));
}

void Run::expectEffects()
{
    const auto& w = m_line->words;
    if (w.size() < 4)
        malformed("expect effects N PATTERN");
    const int n = integer(w[2]);
    const std::string p = trimBlanks(m_line->rest(3));
    // The count must match exactly, so more effects than N fail as well, and N = 0 demands that
    // none came.
    const std::size_t got = countMatching(p);
    if (got != static_cast<std::size_t>(n))
        failed(fmt::format("expected effects {} {}, got {}{}", n, p, got, lastEffects()));
}

void Run::expectLog()
{
    // Log lines are found among the recorded effects by their "log " prefix, so "expect log ready"
    // searches for "log ready".
    const std::string p = "log " + trimBlanks(m_line->rest(2));
    if (countMatching(p) == 0)
        failed(fmt::format("expected {}, got none{}", p, lastEffects()));
}

void Run::expectNo()
{
    const auto& w = m_line->words;
    // Needs "effect" or "log" and a pattern after it. Otherwise "no" may be a target's name, as in
    // "expect no = 3", which is compared as a value.
    if (w.size() < 4 || (w[2] != "effect" && w[2] != "log"))
        return expectValueOrUnknown();
    const std::string p = (w[2] == "log" ? "log " : "") + trimBlanks(m_line->rest(3));
    // A non-zero count is the failure here, and the message gives it.
    if (std::size_t got = countMatching(p))
        failed(fmt::format("expected no effect {}, got {}", p, got));
}

std::string Run::lastEffects() const
{
    const auto win = window();
    if (win.empty())
        return " (no effects since the mark)";
    std::string s = " (effects since the mark:";
    // Keeps failure messages short by showing at most the 12 newest effects: with 15 in the
    // window, from is 3, so "..." stands for the first three and the other 12 follow in order.
    const std::size_t from = win.size() > 12 ? win.size() - 12 : 0;
    if (from > 0)
        s += " ...";
    for (std::size_t i = from; i < win.size(); ++i)
        s += " [" + win[i]->text + "]";
    return s + ")";
}

} // namespace runner::scenario
