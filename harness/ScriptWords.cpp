/*
 * Splits a script line by one scan from left to right, noting where each word begins so that
 * ScriptLine::rest can hand back the text unaltered.
 */
#include "harness/ScriptWords.h"

namespace runner {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

} // namespace

bool ScriptLine::idle() const
{
    // The raw text decides, not the first word: a line that starts with "#a" in quotes has the
    // word #a but is no comment.
    const std::string t = trimBlanks(raw);
    return words.empty() || t.empty() || t.front() == '#';
}

bool splitScriptWords(const std::string& raw, ScriptLine& line, std::string& error)
{
    line.raw = raw;
    line.words.clear();
    line.starts.clear();
    std::size_t i = 0;
    while (i < raw.size()) {
        while (i < raw.size() && blank(raw[i]))
            ++i;
        if (i >= raw.size())
            break;
        line.starts.push_back(i);
        if (raw[i] == '"') {
            const std::size_t close = raw.find('"', i + 1);
            if (close == std::string::npos) {
                error = "unclosed quote";
                return false;
            }
            // The quotes are dropped from the word, while its start is the opening quote's offset:
            // say "a b" gives say at 0 and a b at 4.
            line.words.push_back(raw.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            std::size_t j = i;
            while (j < raw.size() && !blank(raw[j]))
                ++j;
            line.words.push_back(raw.substr(i, j - i));
            i = j;
        }
    }
    return true;
}

std::string trimBlanks(std::string s)
{
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

} // namespace runner
