/*
 * Tests the schedule and text parts of the alarm actions: cron-like times, time spans, the lists
 * of activity states and schedule items, and the default message texts. The list tests are
 * sequences in which each step builds on the IDs and counts left by the one before, so their lines
 * cannot be reordered. Expected values are written out as literal text wherever a type can print
 * itself.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "config/AlarmStActionsU.h"
#include "core/common/DateTimeCodec.h"

namespace tervane {
namespace {

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return ToDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
}
// Stops at whole seconds, so the comparisons ignore any smaller remainder in a TDateTime.
QString Text(TDateTime t) {
    return FromDateTime(t).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Seven fields run from seconds to year. Five fields get seconds 0 in front and year * at the end;
// with six the last one is the year, so only the seconds are added.
TEST(ActTimeSch, CronFormatReadsAndWritesFiveSixOrSevenFields) {
    EXPECT_EQ(TASActTimeSch().CronFormat(), "* * * * * * *");
    EXPECT_EQ(TASActivityState().FromTime.CronFormat(), "0 0 0 * * * *");
    struct Case {
        const char* text;
        const char* read;  // nullptr: refused
    } cases[] = {
        {"30 8 * * 1-5", "0 30 8 * * 1-5 *"},
        {"  15   10 * *  *   2025  ", "0 15 10 * * * 2025"},
        {"1 2 3 4 5 6 7", "1 2 3 4 5 6 7"},
        {"\"1,2\" 0 0 * * * *", "1,2 0 0 * * * *"},
        {"1 2 3", nullptr},
        {"", nullptr},
        {"1 2 3 4 5 6 7 8", nullptr},
    };
    for (const Case& c : cases) {
        TASActTimeSch sch;
        // Filled with nines first, so that a refused text can be shown to leave the old fields
        // untouched.
        sch.SetCronFormat("9 9 9 9 9 9 9");
        QString error;
        const bool ok = sch.SetCronFormat(c.text, &error);
        EXPECT_EQ(ok, c.read != nullptr) << c.text;
        if (c.read) {
            EXPECT_EQ(sch.CronFormat(), c.read) << c.text;
        } else {
            EXPECT_EQ(error, "Incorrect time format!");
            EXPECT_EQ(sch.CronFormat(), "9 9 9 9 9 9 9");
        }
    }
    TASActTimeSch sch;
    sch.SetCronFormat("30 8 * * 1-5");
    EXPECT_EQ(sch.Months, "*");
    EXPECT_EQ(sch.WeekDays, "1-5");
}

// The parts run from years down to seconds. A text with fewer than seven parts sets them all to
// zero, while a part that is no number becomes zero alone.
TEST(ActTimeSpan, CommaSeparatedParts) {
    TASActTimeSpan span;
    EXPECT_EQ(TASActivityState().Duration.CommaSeparated(), "0,0,0,0,23,59,59");
    span.SetCommaSeparated("1,2,3");
    EXPECT_EQ(span.CommaSeparated(), "0,0,0,0,0,0,0");
    span.SetCommaSeparated("1,x,0,0,0,0,5");
    EXPECT_EQ(span.CommaSeparated(), "1,0,0,0,0,0,5");
    // Spaces separate as well as commas. Years is expected to wrap at 16 bits: -1 reads as 65535,
    // and 65537 below as 1.
    span.SetCommaSeparated("-1 0 0 0 0 0 0 9");
    EXPECT_EQ(span.Years, 65535);
    span.SetCommaSeparated("65537,0,0,0,0,0,0");
    EXPECT_EQ(span.Years, 1);
}

// The first row shows the order: 30 January plus a day is the 31st, and a month later is clamped
// to 28 February. Adding the month first would give 1 March.
TEST(ActTimeSpan, ArithmeticAddsSecondsFirstAndClampsMonthEnds) {
    struct Case {
        TDateTime from;
        int years, months, weeks, days, hours, minutes, seconds;
        const char* added;
        const char* subtracted;
    } cases[] = {
        {At(2023, 1, 30), 0, 1, 0, 1, 0, 0, 0, "2023-02-28 00:00:00", "2022-12-29 00:00:00"},
        {At(2024, 2, 29, 12), 1, 0, 0, 0, 0, 0, 0, "2025-02-28 12:00:00", "2023-02-28 12:00:00"},
        {At(2024, 3, 31, 8), 0, 1, 0, 0, 0, 0, 0, "2024-04-30 08:00:00", "2024-02-29 08:00:00"},
        {At(2023, 12, 31, 23, 59, 59), 0, 0, 0, 0, 0, 0, 1, "2024-01-01 00:00:00",
         "2023-12-31 23:59:58"},
        {At(2026, 3, 28, 1, 30), 0, 0, 1, 0, 2, 0, 0, "2026-04-04 03:30:00", "2026-03-20 23:30:00"},
        {At(2026, 10, 24, 2, 30), 0, 0, 0, 1, 0, 0, 0, "2026-10-25 02:30:00",
         "2026-10-23 02:30:00"},
    };
    // Each row runs both ways from the same start, because clamping means that subtracting need
    // not undo adding.
    for (const Case& c : cases) {
        TASActTimeSpan span;
        span.SetParts(c.years, c.months, c.weeks, c.days, c.hours, c.minutes, c.seconds);
        EXPECT_EQ(Text(span.AddTo(c.from)), c.added) << Text(c.from).toStdString();
        EXPECT_EQ(Text(span.SubtractFrom(c.from)), c.subtracted) << Text(c.from).toStdString();
    }
}

TEST(ActivityStates, IdsFollowTheLastItem) {
    TASActivityStates states;
    TASActivityState s;
    EXPECT_EQ(s.ID, -1);
    EXPECT_EQ(s.Name, "Always");
    // AddWithID returns the index of the new item, here one less than its ID, and -1 for an ID
    // already taken.
    for (int id : {1, 2, 3}) ASSERT_EQ(states.AddWithID(id, s), id - 1);
    EXPECT_EQ(states.AddWithID(2, s), -1);
    EXPECT_EQ(states.Count(), 3);
    states.DeleteByID(3);
    // LastID follows the item now at the end of the list, so it drops from 3 to 2 and the next Add
    // hands out 3 again.
    EXPECT_EQ(states.LastID, 2);
    EXPECT_EQ(states.Add(s), 2);
    EXPECT_EQ(states.At(2)->ID, 3);  // the deleted id is given out again
    states.DeleteByID(2);
    // Item 3 is still at the end, so removing one before it leaves LastID alone.
    EXPECT_EQ(states.LastID, 3);
    states.DeleteByID(99);
    EXPECT_EQ(states.Count(), 2);
    EXPECT_EQ(states.IndexOfID(3), 1);
    EXPECT_EQ(states.FindByID(2), nullptr);

    // Assign leaves the id; ResetAll resets every item but not LastID.
    TASActivityState named;
    named.Name = "Night";
    named.ID = 77;
    states.At(0)->Assign(&named);
    EXPECT_EQ(states.At(0)->Name, "Night");
    EXPECT_EQ(states.At(0)->ID, 1);
    states.ResetAll();
    EXPECT_EQ(states.At(0)->ID, -1);
    EXPECT_EQ(states.LastID, 3);
    // Both remaining items carry ID -1 after the reset, hence the same call twice.
    states.DeleteByID(-1);
    states.DeleteByID(-1);
    EXPECT_EQ(states.LastID, -1);
}

TEST(ScheduleList, AddUpdateLookupAndCopy) {
    TASActivityStates states;
    TASActivityState s;
    states.AddWithID(4, s);
    TASSendSMS sms;
    // A reference to the action's own list, so what is added here is what email.Assign copies
    // further down.
    TASScheduleList& list = sms.Schedule();
    EXPECT_EQ(list.Kind(), TASSendKind::SMS);
    TASScheduleItem item(&list, &states);
    EXPECT_EQ(item.ID, -1);
    item.ActivityStateID = 4;
    item.SetRecipientsText("+123,456");
    EXPECT_EQ(list.Add(item), 0);
    // The item went in with ID -1; the list numbers it itself, starting at 0.
    EXPECT_EQ(list.At(0)->ID, 0);
    EXPECT_EQ(list.AddWithID(0, item), -1);
    EXPECT_EQ(list.At(0)->GetActivityState(), states.At(0));
    EXPECT_EQ(list.IndexOfActivityState(4), 0);
    EXPECT_EQ(list.IndexOfActivityState(5), -1);

    // Built without a list or states and used as a detached copy. Assign brings the ID along, and
    // Update finds the item to replace by it.
    TASScheduleItem edit(nullptr, nullptr);
    edit.Assign(list.At(0));
    edit.ActivityStateID = 9;
    EXPECT_EQ(list.Update(edit), 0);
    // Update accepts a state ID that no state has; the lookup then gives null.
    EXPECT_EQ(list.At(0)->GetActivityState(), nullptr);
    edit.ID = 5;
    EXPECT_EQ(list.Update(edit), -1);

    TASSendEmail email;
    EXPECT_EQ(email.Schedule().Kind(), TASSendKind::Email);
    email.Assign(&sms);  // another text action: its schedule and texts come along
    EXPECT_EQ(email.Schedule().Count(), 1);
    EXPECT_EQ(email.Texts().StartOneMsgText, DefaultSmsStartOneText());
    // Resets the items but does not remove them, so the count stays at 1.
    email.Schedule().ClearAll();
    EXPECT_EQ(email.Schedule().LastID, -1);
    EXPECT_EQ(email.Schedule().At(0)->ID, -1);
    EXPECT_EQ(email.Schedule().Count(), 1);
}

TEST(SendEmail, DefaultsAreTheEmailTexts) {
    TASSendEmail email;
    EXPECT_EQ(email.Texts().StartManyMsgText,
              "Alarm \"{EvName}\" has been {AlActStatus} ({MsgsCount} messages, error in "
              "{ErrChanCount} units)");
    EXPECT_EQ(email.Texts().StartOneMsgText,
              "[{EvTime}] Error \"{ChMsgDesc}\" occured at \"{ChName}\"");
    EXPECT_EQ(email.Texts().FinishMsgText, "[{EvTime}] End of all errors at \"{ChName}\"");
    TASSendSMS sms;
    EXPECT_EQ(sms.Texts().StartOneMsgText,
              "{EvTime} Error \"{ChMsgDesc}\" at \"{ChName}\" activated the alarm \"{EvName}\"");
    TASSound sound;
    sound.SetFileName("a.wav");
    sound.Enabled = true;
    // Restores Enabled to false but keeps the chosen file name.
    sound.SetDefaults();
    EXPECT_EQ(sound.FileName(), "a.wav");
    EXPECT_FALSE(sound.Enabled);
    EXPECT_TRUE(TASSound().FileName().isEmpty());
}

}  // namespace
}  // namespace tervane
