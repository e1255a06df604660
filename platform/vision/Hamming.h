#pragma once
// The nearest two of many 32-byte binary descriptors (ORB's) to one, by Hamming distance: the
// inner loop of the search by features. The rows are kept twice, as they are for the plain loop
// and interleaved a byte of 32 rows at a time for the vector loop, which compares one
// descriptor with 16 or 32 rows at once; both give the same answer. Built once per marker by
// the feature matcher; read-only afterwards, so any thread may search it.
#include <cstdint>
#include <vector>

namespace vision::hamming {

constexpr int kBytes = 32; // a descriptor's length
constexpr int kBlock = 32; // rows interleaved together

struct Nearest {
    int best = 1 << 20, second = 1 << 20; // distances; 1 << 20 when there are fewer rows
    int at = -1;                          // the row of `best`
};

class Rows {
public:
    Rows() = default;
    // `count` descriptors of kBytes bytes each, one after another.
    Rows(const std::uint8_t* descriptors, int count);
    int count() const { return m_count; }
    const std::uint8_t* plain() const { return m_plain.data(); }
    // Block b's byte k of its row r at [(b * kBytes + k) * kBlock + r]; the last block padded.
    const std::uint8_t* interleaved() const { return m_interleaved.data(); }

private:
    int m_count = 0;
    std::vector<std::uint8_t> m_plain, m_interleaved;
};

enum class Path { Best, Plain };

// Of `rows`, the two nearest to `query` (kBytes bytes); ties go to the earlier row.
Nearest nearestTwo(const std::uint8_t* query, const Rows& rows, Path path = Path::Best);

// The vector unit the Best path runs on ("scalar" when there is none).
const char* vectorUnit();

} // namespace vision::hamming
