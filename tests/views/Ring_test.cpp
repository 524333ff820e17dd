#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "views/Ring.h"

namespace tervane {
namespace {

// The ring against a deque doing the same appends and front drops: the
// contents, indexing and iteration agree while the ring wraps around and
// grows in the middle of a wrap.
TEST(Ring, FollowsADequeThroughWrapsAndGrowth) {
    struct Case {
        const char* name;
        int appendPerStep;
        int dropPerStep;
        int steps;
    };
    const Case cases[] = {{"steady, as a full live series", 1, 1, 200},
                          {"growing while it wraps", 3, 2, 150},
                          {"shrinking to empty and refilled", 2, 3, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRing<int> ring;
        std::deque<int> expected;
        int next = 0;
        for (int i = 0; i < 40; ++i) {
            ring.push_back(next);
            expected.push_back(next++);
        }
        for (int step = 0; step < c.steps; ++step) {
            for (int i = 0; i < c.appendPerStep; ++i) {
                ring.push_back(next);
                expected.push_back(next++);
            }
            for (int i = 0; i < c.dropPerStep && !expected.empty(); ++i) {
                ring.pop_front();
                expected.pop_front();
            }
            ASSERT_EQ(ring.size(), expected.size());
            ASSERT_EQ(ring.empty(), expected.empty());
            if (expected.empty()) continue;
            ASSERT_EQ(ring.front(), expected.front());
            ASSERT_EQ(ring.back(), expected.back());
            ASSERT_EQ(ring[expected.size() / 2], expected[expected.size() / 2]);
            ASSERT_TRUE(std::equal(ring.begin(), ring.end(), expected.begin(), expected.end()));
        }
    }
}

TEST(Ring, IteratorsCopiesAndTheNextSlot) {
    TRing<int> ring;
    EXPECT_EQ(ring.NextSlot(), nullptr);  // nothing allocated yet
    for (int i = 0; i < 20; ++i) ring.push_back(i);
    for (int i = 0; i < 10; ++i) ring.pop_front();
    for (int i = 20; i < 34; ++i) ring.push_back(i);  // past slot 31: wrapped
    // From an offset on, as the chart view takes what was appended.
    std::vector<int> tail(ring.begin() + 10, ring.end());
    EXPECT_EQ(tail, (std::vector<int>{20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33}));
    EXPECT_EQ(ring.end() - ring.begin(), 24);
    const TRing<int> copy = ring;
    ring[0] = -1;
    EXPECT_EQ(copy[0], 10);  // a copy is a snapshot
    EXPECT_EQ(*(copy.begin() + 3), 13);
    int expected = 10;
    for (int v : copy) EXPECT_EQ(v, expected++);
    // The next slot is where the next append lands, and none when full.
    const int* slot = ring.NextSlot();
    ASSERT_NE(slot, nullptr);
    ring.push_back(34);
    EXPECT_EQ(slot, &ring.back());
    while (ring.size() < 32) ring.push_back(0);
    EXPECT_EQ(ring.NextSlot(), nullptr);
    ring.push_back(7);  // grows, order kept
    EXPECT_EQ(ring.size(), 33u);
    EXPECT_EQ(ring[0], -1);
    EXPECT_EQ(ring.back(), 7);
    ring.clear();
    EXPECT_TRUE(ring.empty());
}

}  // namespace
}  // namespace tervane
