/*
 * Checks TrasterMeas, which divides the day into slots of a given period counted from a base
 * offset, both in seconds. SetGrid() picks the slot that holds the given time, Due() reports that
 * a slot has ended and moves on, and Recalc() places the grid anew after a clock change.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <cmath>

#include "acquisition/rasterMeas.h"
#include "core/common/DateTimeCodec.h"

namespace tervane::test {
namespace {

// The day argument lets a case reach across midnight.
TDateTime At(int h, int m, int s = 0, int day = 18) {
    return ToDateTime(QDateTime(QDate(2026, 12, day), QTime(h, m, s)));
}

::testing::AssertionResult SameTime(TDateTime a, TDateTime b) {
    // Times are floating-point days, so they are compared to within a millisecond instead of
    // exactly.
    if (std::fabs(a - b) * 86400.0 < 0.001) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << FromDateTime(a).toString(Qt::ISODateWithMs).toStdString()
           << " != " << FromDateTime(b).toString(Qt::ISODateWithMs).toStdString();
}

TEST(TimeGrid, SlotsFollowTheBaseAndPeriod) {
    // With period 900 and base 300 the slots start at 0:05, 0:20 and so on, so 10:07 lies in 10:05
    // to 10:20. A period of 420 s does not divide the day: the slot begun at 23:55 is given an end
    // of 0:02, but at 0:01 the new day's grid already counts from 0:00.
    struct Case {
        int period, base;
        TDateTime now, start, end;
    } cases[] = {
        {900, 0, At(10, 7), At(10, 0), At(10, 15)},
        {900, 0, At(10, 15), At(10, 15), At(10, 30)},  // a boundary belongs to the next slot
        {900, 300, At(10, 7), At(10, 5), At(10, 20)},
        {900, 300, At(0, 2), At(23, 50, 0, 17), At(0, 5)},  // before the day's base time
        {420, 0, At(23, 58), At(23, 55, 0, 17 + 1), At(0, 2, 0, 19)},
        {420, 0, At(0, 1, 0, 19), At(0, 0, 0, 19), At(0, 7, 0, 19)},  // restarts at the base
        {20, 0, At(12, 0, 59), At(12, 0, 40), At(12, 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.period << "/" << c.base);
        TrasterMeas grid;
        grid.SetGrid(c.period, c.base, c.now);
        EXPECT_TRUE(SameTime(grid.SlotStart(), c.start));
        EXPECT_TRUE(SameTime(grid.SlotEnd(), c.end));
    }
}

TEST(TimeGrid, DueOncePerSlotAndResyncAfterAClockChange) {
    TrasterMeas grid;
    grid.SetGrid(300, 0, At(10, 1));
    EXPECT_FALSE(grid.Due(At(10, 4, 59)));
    // A true answer also moves the grid on to 10:05, which is why 10:06 is not due again.
    EXPECT_TRUE(grid.Due(At(10, 5)));
    EXPECT_TRUE(SameTime(grid.SlotStart(), At(10, 5)));
    EXPECT_FALSE(grid.Due(At(10, 6)));
    // After a long pause, or a clock set forward, the slot holding now is taken.
    EXPECT_TRUE(grid.Due(At(15, 42)));
    // The slots missed between 10:10 and 15:40 are not made up for; one true answer covers them
    // all.
    EXPECT_TRUE(SameTime(grid.SlotStart(), At(15, 40)));
    // Set back: re-computing takes the earlier slot at once.
    grid.Recalc(At(9, 0, 30));
    EXPECT_TRUE(SameTime(grid.SlotStart(), At(9, 0)));
    EXPECT_FALSE(grid.Due(At(9, 4)));
    EXPECT_TRUE(grid.Due(At(9, 5)));
}

TEST(TimeGrid, PeriodZeroOrADayOrMoreIsNoGrid) {
    EXPECT_EQ(TrasterMeas::SecondsToTime(24 * 3600), 0);
    EXPECT_EQ(TrasterMeas::SecondsToTime(-5), 0);
    EXPECT_TRUE(SameTime(TrasterMeas::SecondsToTime(3661), EncodeTime(1, 1, 1)));
    // Zero, exactly one day and more than a day all end up as period 0.
    for (int period : {0, 86400, 90000}) {
        TrasterMeas grid;
        grid.SetGrid(period, 0, At(10, 0));
        EXPECT_EQ(grid.Period(), 0);
        // Never due: no series on every tick.
        EXPECT_FALSE(grid.Due(At(10, 0)));
        EXPECT_FALSE(grid.Due(At(11, 0)));
    }
}

}  // namespace
}  // namespace tervane::test
