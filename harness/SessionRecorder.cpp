/*
 * Builds the script text of a session and writes it to the file, either directly or through a list
 * held in memory. Frames are only counted until a line, a hold or the end needs them written,
 * which is how plain frames fuse into one command. While a hold is open, text collects in m_held
 * and late additions in m_inserts; the last release merges the two into the stream. The first
 * write failure is kept and closes the stream, after which further lines are ignored.
 */
#include "harness/SessionRecorder.h"

#include "engine/core/Text.h"

#include "engine/reflect/Type.h"
#include "platform/desktop/DesktopFiles.h"

#include <cmath>
#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace runner {

bool SessionRecorder::open(const std::string& file, std::string& error)
{
    // Opened safely first (a new or regular file, never through a link, never a FIFO or a
    // device), then the stream opened on that very file by its descriptor's name, so that
    // nothing put at the name in between is written.
    std::string why;
    const int fd = eng::desktop::openForWriting(file, why);
    if (fd < 0) {
        error = "cannot write " + file + ": " + why;
        return false;
    }
    // The stream gets a descriptor of its own, so fd can be closed at once, whether or not this
    // open worked.
    m_out.open("/proc/self/fd/" + std::to_string(fd), std::ios::binary | std::ios::trunc);
    ::close(fd);
    if (!m_out) {
        error = "cannot write " + file;
        return false;
    }
    m_file = file;
    return true;
}

void SessionRecorder::check()
{
    if (m_out.good() || !m_error.empty())
        return;
    // The stream keeps no reason; errno is still the failed write's.
    const int e = errno;
    m_error = "cannot write " + m_file + ": " + (e ? std::strerror(e) : "the write failed") + "; the recording is cut short";
    m_out.close();
}

std::string SessionRecorder::takeFailure()
{
    if (m_error.empty() || m_errorTaken)
        return {};
    m_errorTaken = true;
    return m_error;
}

void SessionRecorder::line(const std::string& text)
{
    if (!m_out.is_open())
        return;
    if (m_pendingFrames > 0) {
        write(m_pendingFrames == 1 ? std::string("frame") : fmt::format("frame {}", m_pendingFrames));
        m_pendingFrames = 0;
    }
    write(text);
}

void SessionRecorder::write(const std::string& text)
{
    if (m_holds > 0)
        m_held.push_back(text);
    else
        m_out << text << '\n';
}

// With three frames pending and nothing held, this writes "frame 2" and "frame" and answers before
// = 1, after = 2. The count of holds goes up first so that these lines land in m_held, where the
// places point.
SessionRecorder::Mark SessionRecorder::hold()
{
    ++m_holds;
    if (m_markedThisFrame)
        return m_mark;
    if (m_pendingFrames > 1)
        write(fmt::format("frame {}", m_pendingFrames - 1));
    m_mark.before = m_held.size();
    if (m_pendingFrames > 0)
        write("frame");
    m_pendingFrames = 0;
    m_mark.after = m_held.size();
    m_markedThisFrame = true;
    return m_mark;
}

void SessionRecorder::insert(std::size_t at, std::string text)
{
    // Without a hold there is no list for the place to refer to, and the text is dropped.
    if (m_holds > 0)
        m_inserts.emplace(at, std::move(text));
}

void SessionRecorder::release()
{
    if (m_holds == 0 || --m_holds > 0)
        return;
    auto ins = m_inserts.begin();
    // Runs one past the last line so that text placed at the very end is written too. Inserts for
    // the same place come out in the order they were added.
    for (std::size_t i = 0; i <= m_held.size(); ++i) {
        for (; ins != m_inserts.end() && ins->first == i; ++ins)
            m_out << ins->second << '\n';
        if (i < m_held.size())
            m_out << m_held[i] << '\n';
    }
    m_held.clear();
    m_inserts.clear();
    // The mark pointed into the list just cleared, so the next hold has to work out a new one.
    m_markedThisFrame = false;
}

void SessionRecorder::flush()
{
    if (!m_out.is_open())
        return;
    // Cleared so that check does not report the reason of some earlier, unrelated failure.
    errno = 0;
    m_out.flush();
    check();
}

void SessionRecorder::finish()
{
    if (!m_out.is_open())
        return;
    // Holds still open are ended first; otherwise the closing line would go into m_held and never
    // reach the file.
    while (m_holds > 0)
        release();
    line("# end of the session");
    errno = 0;
    m_out.flush();
    check();
    // check closes the stream on failure, and closing can itself fail, so it is checked again.
    if (m_out.is_open()) {
        m_out.close();
        check();
    }
}

std::string SessionRecorder::number(double v, int decimals) { return eng::trimmedDecimal(v, decimals); }

float SessionRecorder::asRead(const std::string& word) { return static_cast<float>(eng::parseNumber(word).value_or(0)); }

double SessionRecorder::secondsAsRead(const std::string& word) { return eng::parseNumber(word).value_or(0); }

std::string SessionRecorder::vector(eng::Vec3 v, int decimals, eng::Vec3& back)
{
    // The text is made first and the vector read from it: 1.4004 at three decimals is written as
    // 1.4, and back holds 1.4 too.
    const std::string x = number(v.x, decimals), y = number(v.y, decimals), z = number(v.z, decimals);
    back = {asRead(x), asRead(y), asRead(z)};
    return x + " " + y + " " + z;
}

} // namespace runner
