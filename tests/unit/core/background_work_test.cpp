// Background work in both modes: the work done by the time waitIdle returns, and each
// completion run in posting order by deliverFinished only (never in post), so a simulated
// frame sees the same results whether the target has threads or not.
#include "engine/core/BackgroundWork.h"

#include <string>

#include <gtest/gtest.h>

namespace {

class BackgroundWorkTest : public ::testing::TestWithParam<eng::WorkMode> {};

TEST_P(BackgroundWorkTest, CompletionsArriveInPostingOrderAtDeliveryOnly)
{
    eng::BackgroundWork background(GetParam());
    std::string worked, delivered;
    for (char c : std::string("abc"))
        background.post([&worked, c] { worked += c; }, [&delivered, c] { delivered += c; });
    background.post([&worked] { worked += 'd'; }); // no completion
    background.waitIdle();
    EXPECT_TRUE(background.idle());
    EXPECT_EQ(worked, "abcd");
    EXPECT_EQ(delivered, "") << "completions wait for the frame's delivery step";
    background.deliverFinished();
    EXPECT_EQ(delivered, "abc");
    background.deliverFinished();
    EXPECT_EQ(delivered, "abc") << "each completion runs once";
}

TEST_P(BackgroundWorkTest, WorkPostedByACompletionArrivesAtTheNextDelivery)
{
    eng::BackgroundWork background(GetParam());
    std::string delivered;
    background.post({}, [&] {
        delivered += '1';
        background.post({}, [&] { delivered += '2'; });
    });
    background.waitIdle();
    background.deliverFinished();
    EXPECT_EQ(delivered, "1");
    background.waitIdle();
    background.deliverFinished();
    EXPECT_EQ(delivered, "12");
}

INSTANTIATE_TEST_SUITE_P(Modes, BackgroundWorkTest, ::testing::Values(eng::WorkMode::Worker, eng::WorkMode::Inline),
                         [](const auto& info) { return info.param == eng::WorkMode::Worker ? "Worker" : "Inline"; });

} // namespace
