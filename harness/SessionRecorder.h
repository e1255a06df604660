#pragma once
// Writes a desktop session as a scenario script (see the scenario format) that
// `moonvale-ar --scenario FILE` replays to the same trace: the set-up, then for each frame
// the changes of input and of the AR world as commands, then `frame` (runs of plain frames
// become `frame N`). Numbers are written with a fixed number of decimals, and the session
// itself uses each value as a replay will read it back (see asRead), so the recorded run and
// its replay see identical values. Without a file it writes nothing but rounds the same way.
// Owned by the desktop runner; main thread only.
#include "engine/math/Math.h"

#include <fstream>
#include <map>
#include <vector>
#include <string>

namespace runner {

class SessionRecorder {
public:
    // Frame times are recorded in steps of this many seconds.
    static constexpr double kDtStep = 0.001;

    bool open(const std::string& file, std::string& error);
    bool recording() const { return m_out.is_open(); }

    void line(const std::string& text);
    void frame()
    {
        ++m_pendingFrames;
        m_markedThisFrame = false;
    }
    // Hands what is written so far to the file (frames still pending stay pending).
    void flush();
    // Writes the frames still pending and closes the file.
    void finish();
    // Why the file could not be written (a full disk, a file size limit), the first time it
    // is asked after a flush or the finish failed; else empty. Nothing more is written then.
    std::string takeFailure();
    // Whether writing the file failed at some point (the recording is cut short).
    bool failed() const { return !m_error.empty(); }

    // While something holds the recording, lines stay in memory, so that a line can still be
    // put before a frame already recorded (a late HTTP answer becomes a delay set before the
    // frame of its request). hold() during a frame writes that frame on its own and answers
    // the places just before and just after its `frame` line; the same for every hold in
    // that frame.
    struct Mark {
        std::size_t before = 0, after = 0;
    };
    Mark hold();
    void insert(std::size_t at, std::string text);
    void release();

    // `v` with at most `decimals` decimals, trailing zeros dropped ("1.4", "-0.25", "3").
    static std::string number(double v, int decimals);
    // A number word as the scenario runner reads it for a vector component.
    static float asRead(const std::string& word);
    // A number word as the scenario runner reads it for a duration.
    static double secondsAsRead(const std::string& word);
    // "X Y Z" with at most `decimals` decimals each, and in `asReadBack` the vector as a
    // replay reads those three words.
    static std::string vector(eng::Vec3 v, int decimals, eng::Vec3& asReadBack);

private:
    void write(const std::string& text);

    void check();

    std::ofstream m_out;
    std::string m_file;
    std::string m_error;
    bool m_errorTaken = false;
    long m_pendingFrames = 0;
    int m_holds = 0;
    std::vector<std::string> m_held;
    std::multimap<std::size_t, std::string> m_inserts; // by the place in m_held they go before
    bool m_markedThisFrame = false;
    Mark m_mark;
};

} // namespace runner
