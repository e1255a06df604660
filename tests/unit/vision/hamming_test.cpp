// The nearest two descriptors on the processor's vector unit against the plain loop: the same
// rows, distances and ties on both (the arm64 and WebAssembly replays compare the tracker's
// traces with x86-64's), for row counts that leave every kind of partial block.
#include "platform/vision/Hamming.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using namespace vision::hamming;

// Rows near a query (a few bits flipped) among random ones, with exact repeats so that ties occur.
std::vector<std::uint8_t> rowsAround(const std::vector<std::uint8_t>& query, int count, std::mt19937& random)
{
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(count) * kBytes);
    for (int j = 0; j < count; ++j) {
        std::uint8_t* r = rows.data() + static_cast<std::size_t>(j) * kBytes;
        const int kind = static_cast<int>(random() % 4);
        for (int k = 0; k < kBytes; ++k)
            r[k] = kind == 0 ? query[k] : static_cast<std::uint8_t>(random());
        if (kind == 0)
            for (int flips = static_cast<int>(random() % 40); flips > 0; --flips)
                r[random() % kBytes] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        if (kind == 1 && j > 0)
            std::copy(r - kBytes, r, r);
    }
    return rows;
}

TEST(Hamming, VectorPathFindsWhatThePlainLoopFinds)
{
    std::mt19937 random(7);
    for (const int count : {1, 2, 31, 32, 33, 47, 64, 250}) {
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<std::uint8_t> query(kBytes);
            for (std::uint8_t& b : query)
                b = static_cast<std::uint8_t>(random());
            const std::vector<std::uint8_t> data = rowsAround(query, count, random);
            const Rows rows(data.data(), count);
            const Nearest plain = nearestTwo(query.data(), rows, Path::Plain), best = nearestTwo(query.data(), rows, Path::Best);
            EXPECT_EQ(plain.best, best.best) << count << " rows on " << vectorUnit();
            EXPECT_EQ(plain.second, best.second) << count << " rows on " << vectorUnit();
            EXPECT_EQ(plain.at, best.at) << count << " rows on " << vectorUnit();
        }
    }
}

TEST(Hamming, DistancesAreExactToTheFarthest)
{
    // All bits apart (256: past what a byte of counts holds), one bit apart, and the same.
    std::vector<std::uint8_t> query(kBytes, 0x00), data(3 * kBytes, 0xff);
    std::fill(data.begin() + kBytes, data.end(), 0x00);
    data[kBytes + 5] = 0x10;
    for (const Path path : {Path::Plain, Path::Best}) {
        const Nearest far = nearestTwo(query.data(), Rows(data.data(), 1), path);
        EXPECT_EQ(far.best, 256);
        EXPECT_EQ(far.at, 0);
        const Nearest n = nearestTwo(query.data(), Rows(data.data(), 3), path);
        EXPECT_EQ(n.best, 0);
        EXPECT_EQ(n.second, 1);
        EXPECT_EQ(n.at, 2);
    }
}

} // namespace
