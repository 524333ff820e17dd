/*
 * Checks the bounded queue of measurement records and the status words that go with a measurement.
 * The queue tests number their records from a running counter and compare what comes out with a
 * second counter, so a lost, repeated or swapped record shows at once. The status tests are
 * tables: one turns error codes into status words, depending on the context, and the other reads
 * the red, gap and break flags back out of such words.
 */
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
    // A bound of 500 admits 501 records; the next one is refused and counted, not put in place of
    // an older one.
    for (int i = 1; i <= 501; ++i) ASSERT_TRUE(queue.Push(Rec(i))) << i;
    EXPECT_FALSE(queue.Push(Rec(502)));
    EXPECT_EQ(queue.Dropped(), 1u);
    // One pop frees exactly one place, so 503 gets in and the count is back at 501.
    ASSERT_TRUE(queue.Pop().has_value());
    EXPECT_TRUE(queue.Push(Rec(503)));
    EXPECT_EQ(queue.Count(), 501);
}

TEST(MeasQueue, PopsInPushOrderAndNeverBlocksWhenEmpty) {
    TMeasQueue queue(10);
    // Pop on an empty queue returns an empty optional at once, so a consumer can poll it.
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

// Pushes and pops that wrap around the ring and make it grow while it
// wraps keep the order, and a frame past the bound is cut at bound + 1.
TEST(MeasQueue, OrderSurvivesWrapAndGrowthAndFramesStopAtTheBound) {
    constexpr int kBound = 200;
    TMeasQueue queue(kBound);
    int pushed = 0, popped = 0;
    for (int round = 0; round < 12; ++round) {
        // Each round pushes 3 + 4r records and pops 2 + 3r, so the queue grows by 1 + r and holds
        // 78 after twelve rounds. It never reaches the bound here, so every push must succeed.
        for (int i = 0; i < 3 + round * 4; ++i) ASSERT_TRUE(queue.Push(Rec(pushed++)));
        for (int i = 0; i < 2 + round * 3; ++i) {
            const auto rec = queue.Pop();
            ASSERT_TRUE(rec.has_value());
            ASSERT_EQ(rec->channelNumber, popped++);
        }
    }
    std::vector<TmeasRec> frame;
    // The frame goes on from the last number pushed, so the part that is accepted still matches
    // the counter below.
    for (int i = 0; i < 2 * kBound; ++i) frame.push_back(Rec(pushed + i));
    // With 78 records held there is room for 201 - 78 = 123. PushAll takes the first 123 of the
    // 400 and counts the other 277 as dropped.
    const int room = kBound + 1 - queue.Count();
    ASSERT_GT(room, 0);
    EXPECT_EQ(queue.PushAll(frame), std::size_t(room));
    EXPECT_EQ(queue.Dropped(), std::uint64_t(2 * kBound - room));
    std::vector<TmeasRec> out(1, Rec(-7));  // PopAll appends
    ASSERT_EQ(queue.PopAll(out), std::size_t(kBound + 1));
    // The record that was already in the vector stays at index 0 and 201 follow it, which is why
    // the loop starts at 1.
    ASSERT_EQ(out.size(), std::size_t(kBound + 2));
    for (std::size_t i = 1; i < out.size(); ++i) ASSERT_EQ(out[i].channelNumber, popped++);
    EXPECT_EQ(queue.PushAll(frame), std::size_t(kBound + 1));  // empty: room for bound + 1
}

// A long run of single pops (the storage is compacted on the way), then
// takes into empty vectors that swap storage with the queue: the order and
// the bound hold throughout, and what a consumer took stays its own.
TEST(MeasQueue, OrderAndBoundHoldAcrossCompactionAndSwappedTakes) {
    constexpr int kBound = 5000;
    TMeasQueue queue(kBound);
    int pushed = 0, popped = 0;
    // 3000 go in, then 2500 come out while every third pop lets one more in, 834 in all, which
    // leaves 1334.
    for (int i = 0; i < 3000; ++i) ASSERT_TRUE(queue.Push(Rec(pushed++)));
    for (int i = 0; i < 2500; ++i) {
        ASSERT_EQ(queue.Pop()->channelNumber, popped++);
        if (i % 3 == 0) {
            ASSERT_TRUE(queue.Push(Rec(pushed++)));
        }
    }
    EXPECT_EQ(queue.Count(), pushed - popped);
    std::vector<TmeasRec> first, second;
    ASSERT_EQ(queue.PopAll(first), std::size_t(pushed - popped));
    for (const TmeasRec& r : first) ASSERT_EQ(r.channelNumber, popped++);
    for (int round = 0; round < 4; ++round) {
        // The two vectors take turns, so storage that went to a consumer in one round can come
        // back to the queue in a later one. PopAll appends, so the vector is cleared first.
        std::vector<TmeasRec>& out = round % 2 ? first : second;
        out.clear();
        std::vector<TmeasRec> frame;
        for (int i = 0; i < 2 * kBound; ++i) frame.push_back(Rec(pushed + i));
        ASSERT_EQ(queue.PushAll(frame), std::size_t(kBound + 1));
        // Only the accepted part of the frame moves the counter on; the rest never entered the
        // queue.
        pushed += kBound + 1;
        // The queue is full at bound + 1 after each swap, so an exchange of storage must not
        // change the bound.
        EXPECT_FALSE(queue.Push(Rec(-1)));
        ASSERT_EQ(queue.PopAll(out), std::size_t(kBound + 1));
        ASSERT_EQ(out.size(), std::size_t(kBound + 1));
        for (const TmeasRec& r : out) ASSERT_EQ(r.channelNumber, popped++);
        EXPECT_EQ(queue.Count(), 0);
        EXPECT_FALSE(queue.Pop().has_value());
    }
}

TEST(MeasStatus, ErrorCodesTranslateToStatusWords) {
    // The same code can mean different things: 255 stays 255 in the live context but becomes the
    // no-answer word in the logger's. A plain device code such as 7 passes through unchanged.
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
    // The two limit marks are red without a gap, because the value is real. The top bit or a
    // device code in the low bits makes both red and gap. Break has its own bit, 0x08000000, which
    // alone is neither red nor gap.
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
