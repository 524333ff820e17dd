/*
 * Checks cron texts of seven fields (seconds, minutes, hours, day of month, month, weekday, year)
 * from two sides: where the parser finds a fault, and which moment a valid text gives next.
 * Moments are day counts whose fraction is the time of day. Two helpers turn readable text into
 * such a number and back, so the case tables can hold plain dates.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "config/CronSchedule.h"
#include "core/common/DateTimeCodec.h"

namespace tervane {
namespace {

// Wall-clock values built without any time zone, as TDateTime carries them.
TDateTime Wall(const char* text) {
    const QDateTime dt =
        QDateTime::fromString(QString::fromLatin1(text), "yyyy-MM-dd hh:mm:ss.zzz");
    // Days count from 30 December 1899 and the time is the fraction, so noon adds 0.5.
    const qint64 days = QDate(1899, 12, 30).daysTo(dt.date());
    return double(days) + dt.time().msecsSinceStartOfDay() / kMSecsPerDay;
}
QString WallText(TDateTime t) {
    // Rounds because a time such as 08:00, a third of a day, has no exact binary fraction; cutting
    // off could print 07:59:59.
    const qint64 ms = std::llround(t * kMSecsPerDay);
    const QDate date = QDate(1899, 12, 30).addDays(ms / 86400000);
    return date.toString("yyyy-MM-dd") + " " +
           QTime::fromMSecsSinceStartOfDay(int(ms % 86400000)).toString("hh:mm:ss");
}

TEST(CronSchedule, ValidationGivesThePositionOfTheFault) {
    struct Case {
        const char* text;
        // Counted from 1, with 0 for a valid text: "1-x" gives 3, the x, and a text of six fields
        // gives 12, one past its 11 characters.
        int position;
    } cases[] = {
        {"0 0 8 * * 1-5 *", 0},
        {"?/15 ?,5 * * * * *", 0},
        {"0,15,30-40 */5 1/2 * * * 2020-2030", 0},
        {"0 0 0 * * * *  ", 0},
        {"60 0 0 * * * *", 1},
        {"0 60 0 * * * *", 3},
        {"0 0 24 * * * *", 5},
        {"0 0 0 0 * * *", 7},
        {"0 0 0 * 13 * *", 9},
        {"0 0 0 * * 8 *", 11},
        {"0 0 0 * * * 3001", 13},
        {"0 0 0 * * *", 12},
        {"0 0 0 * * * * 5", 15},
        {"*/0 0 0 * * * *", 3},
        {"1-x 0 0 * * * *", 3},
        {"5-1 0 0 * * * *", 3},
        {"1,,2 0 0 * * * *", 3},
        {"a 0 0 * * * *", 1},
        {"*5 0 0 * * * *", 2},
        {"", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(TCronSchedule::Validate(c.text), c.position) << c.text;
    TCronSchedule schedule;
    // A refused text leaves the schedule without events.
    EXPECT_FALSE(schedule.SetText("60 * * * * * *"));
    TDateTime next = 0;
    EXPECT_FALSE(schedule.NextEvent(Wall("2026-01-01 00:00:00.000"), next));
}

// Day of month and weekday must both match, so "13 * 5" waits from December 2026 until Friday 13
// August 2027. A start time that fits is itself the answer; a part of a second moves on to the
// next whole one.
TEST(CronSchedule, NextEventAtOrAfterTheTime) {
    struct Case {
        const char* text;
        const char* from;
        const char* next;  // nullptr: none
    } cases[] = {
        {"0 0 8 * * 1-5 *", "2026-12-18 13:54:00.000", "2026-12-21 08:00:00"},
        {"0 0 8 * * 1-5 *", "2026-12-21 08:00:00.000", "2026-12-21 08:00:00"},
        {"* * * * * * *", "2026-12-18 12:00:00.400", "2026-12-18 12:00:01"},
        {"30 * * * * * *", "2026-12-31 23:59:45.000", "2027-01-01 00:00:30"},
        {"0 0 0 31 * * *", "2026-04-01 00:00:00.000", "2026-05-31 00:00:00"},
        {"0 0 0 29 2 * *", "2026-03-01 00:00:00.000", "2028-02-29 00:00:00"},
        {"0 0 12 13 * 5 *", "2026-12-18 00:00:00.000", "2027-08-13 12:00:00"},
        {"*/20 0 0 * * 7 *", "2026-12-18 00:00:00.000", "2026-12-20 00:00:00"},
        {"*/20 0 0 * * 7 *", "2026-12-20 00:00:01.000", "2026-12-20 00:00:20"},
        // Wall-clock times: the hour that a daylight-saving change skips exists.
        {"0 30 2 * * * *", "2026-03-29 00:00:00.000", "2026-03-29 02:30:00"},
        {"0 0 0 1 1 * 2020", "2026-01-01 00:00:00.000", nullptr},
        {"0 0 0 31 2 * *", "2026-01-01 00:00:00.000", nullptr},
    };
    for (const Case& c : cases) {
        TCronSchedule schedule;
        ASSERT_TRUE(schedule.SetText(c.text)) << c.text;
        TDateTime next = 0;
        const bool found = schedule.NextEvent(Wall(c.from), next);
        EXPECT_EQ(found, c.next != nullptr) << c.text << " from " << c.from;
        if (found && c.next) {
            EXPECT_EQ(WallText(next), c.next) << c.text << " from " << c.from;
        }
    }
}

}  // namespace
}  // namespace tervane
