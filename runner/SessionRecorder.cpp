/*
 * Writes a session as script lines, holding counted frames back in m_pendingFrames until the next
 * line, so that a run of them becomes one `frame N`. open() comes first: without an open file the
 * writing methods do nothing. Numbers are shortened and then parsed back, which gives the caller
 * the value the written text stands for.
 */
#include "runner/SessionRecorder.h"

#include "engine/reflect/Type.h"

#include <cmath>
#include <fmt/format.h>

namespace runner {

bool SessionRecorder::open(const std::string& file, std::string& error)
{
    m_out.open(file, std::ios::binary | std::ios::trunc);
    if (!m_out) {
        error = "cannot write " + file;
        return false;
    }
    return true;
}

void SessionRecorder::line(const std::string& text)
{
    if (!m_out.is_open())
        return;
    if (m_pendingFrames > 0) {
        m_out << (m_pendingFrames == 1 ? std::string("frame") : fmt::format("frame {}", m_pendingFrames)) << '\n';
        m_pendingFrames = 0;
    }
    m_out << text << '\n';
}

void SessionRecorder::flush()
{
    if (m_out.is_open())
        m_out.flush();
}

void SessionRecorder::finish()
{
    if (!m_out.is_open())
        return;
    // Goes through line() so that frames still pending are written before the file closes.
    line("# end of the session");
    m_out.close();
}

std::string SessionRecorder::number(double v, int decimals)
{
    std::string s = fmt::format("{:.{}f}", v, decimals);
    // 2.500 becomes 2.5 and 3.000 becomes 3; without a point, as in 10, the zeros count and stay.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    // A small negative value such as -0.001 at two decimals prints as -0.00 and is trimmed to
    // this.
    if (s == "-0")
        s = "0";
    return s;
}

float SessionRecorder::asRead(const std::string& word) { return static_cast<float>(eng::parseNumber(word).value_or(0)); }

double SessionRecorder::secondsAsRead(const std::string& word) { return eng::parseNumber(word).value_or(0); }

std::string SessionRecorder::vector(eng::Vec3 v, int decimals, eng::Vec3& back)
{
    const std::string x = number(v.x, decimals), y = number(v.y, decimals), z = number(v.z, decimals);
    back = {asRead(x), asRead(y), asRead(z)};
    return x + " " + y + " " + z;
}

} // namespace runner
