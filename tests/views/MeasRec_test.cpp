#include <gtest/gtest.h>

#include "views/MeasRec.h"

namespace tervane {
namespace {

TmeasRec Rec(int number) {
    TmeasRec r;
    r.channelNumber = number;
    r.valid = 1;
    return r;
}

TEST(MeasQueue, AcceptsUpToBoundPlusOneAndCountsRefusals) {
    TMeasQueue queue;  // bound 500
    for (int i = 1; i <= 501; ++i) ASSERT_TRUE(queue.Push(Rec(i))) << i;
    EXPECT_FALSE(queue.Push(Rec(502)));
    EXPECT_EQ(queue.Dropped(), 1u);
    ASSERT_TRUE(queue.Pop().has_value());
    EXPECT_TRUE(queue.Push(Rec(503)));
    EXPECT_EQ(queue.Count(), 501);
}

TEST(MeasQueue, PopsInPushOrderAndNeverBlocksWhenEmpty) {
    TMeasQueue queue(10);
    EXPECT_FALSE(queue.Pop().has_value());
    for (int i = 0; i < 5; ++i) queue.Push(Rec(i));
    EXPECT_EQ(queue.Pop()->channelNumber, 0);
    std::vector<TmeasRec> rest;
    EXPECT_EQ(queue.PopAll(rest), 4u);
    ASSERT_EQ(rest.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rest[std::size_t(i)].channelNumber, i + 1);
    EXPECT_TRUE(queue.FreeAll());  // also when empty
    queue.Push(Rec(9));
    EXPECT_TRUE(queue.FreeAll());
    EXPECT_EQ(queue.Count(), 0);
}

TEST(MeasStatus, ErrorCodesTranslateToStatusWords) {
    struct Case {
        std::int32_t code;
        int context;
        std::uint32_t status;
    } cases[] = {
        {0, CTX_LIVE, 0},
        {ERR_NO_ANSWER, CTX_LIVE, 0x80000000u},
        {255, CTX_LIVE, 255},  // a device code: a gap in the chart
        {255, CTX_LOGGER, 0x80000000u},
        {MEAS_ERR_GAP, CTX_LIVE, 0x88000000u},
        {ERR_ABOVE_MAX, CTX_LIVE, 0x20000000u},
        {ERR_BELOW_MIN, CTX_LOGGER, 0x10000000u},
        {ERR_COMM, CTX_LIVE, 0xFFFFFFFEu},
        {7, CTX_LOGGER, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::uint32_t(ErrorCodeToStatus(c.code, c.context)), c.status)
            << c.code << " in context " << c.context;
}

TEST(MeasStatus, RedGapAndBreakFlags) {
    struct Case {
        std::uint32_t status;
        bool red, gap, brk;
    } cases[] = {
        {0, false, false, false},          {0x10000000u, true, false, false},
        {0x20000000u, true, false, false}, {0x80000000u, true, true, false},
        {0x00000005u, true, true, false},  {0x88000000u, true, true, true},
        {0x08000000u, false, false, true}, {0xFFFFFFFFu, true, true, true},
    };
    for (const Case& c : cases) {
        const auto s = std::int32_t(c.status);
        EXPECT_EQ(StatusIsRed(s), c.red) << std::hex << c.status;
        EXPECT_EQ(StatusIsGap(s), c.gap) << std::hex << c.status;
        EXPECT_EQ(StatusIsBreak(s), c.brk) << std::hex << c.status;
    }
}

}  // namespace
}  // namespace tervane
