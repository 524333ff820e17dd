/*
 * Exercises the alarm list on its own and then fed by a device channel. The first tests cover ids,
 * the name index, copying and replacing. The fixture then runs passes: a reading with a code is
 * stored, the channel raises the alarms assigned to that code, and the end of the pass settles
 * which alarms are active. Reasons are recorded along the way with data from the chart thread, so
 * that thread must be running for a history to grow. Confirmation, output values and the clean-up
 * after a deletion build on the same passes.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>

#include "config/AlarmXML.h"
#include "config/alarms.h"
#include "tests/support/TestSupport.h"
#include "tests/views/LiveTestUtil.h"

namespace tervane {
namespace {

// The flag says whether the id must be unused or must exist; either mismatch gives ALARM_ID_CLASH,
// as with id 0 for a new alarm or id 7 for an existing one. Names are compared trimmed and with
// case, and an alarm does not clash with its own name.
TEST(AlarmStates, NameCheckCodes) {
    TAlarmStates list;
    TAlarmState a;
    a.Name = "Pump";
    ASSERT_EQ(list.AddNext(a, false), 0);
    TAlarmState b;
    b.Name = "Valve";
    ASSERT_EQ(list.AddNext(b, false), 0);
    struct Case {
        std::int32_t id;
        const char* name;
        bool mustBeNew;
        int expected;
    } cases[] = {
        {2, "   ", true, ALARM_NAME_EMPTY},  {0, "Pump", false, ALARM_NAME_OK},
        {0, " Pump ", false, ALARM_NAME_OK}, {1, "Pump", false, ALARM_NAME_TAKEN},
        {2, "Pump", true, ALARM_NAME_TAKEN}, {2, "pump", true, ALARM_NAME_OK},
        {0, "New", true, ALARM_ID_CLASH},    {7, "New", false, ALARM_ID_CLASH},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.CheckName(c.id, c.name, c.mustBeNew), c.expected)
            << c.id << " '" << c.name << "'";
}

// LastID is -1 while nothing was ever added, so the first id is 0. An explicit id 5 raises it to
// 5, and deleting that alarm does not lower it: the next id is 6.
TEST(AlarmStates, IdsGoPastTheLargestEverAndRefuseExisting) {
    TAlarmStates list;
    EXPECT_EQ(list.LastID(), -1);
    TAlarmState s;
    s.Name = "A";
    ASSERT_EQ(list.AddNext(s, false), 0);
    EXPECT_EQ(list.At(0)->ID, 0);
    s.Name = "B";
    ASSERT_EQ(list.AddState(5, s, false), 0);
    s.Name = "C";
    // The name "C" is free at this point, so the refusal comes from the id alone.
    EXPECT_EQ(list.AddState(5, s, false), ALARM_ID_CLASH);
    EXPECT_EQ(list.Count(), 2);
    ASSERT_EQ(list.DeleteByID(5), 0);
    EXPECT_EQ(list.DeleteByID(5), -1);
    ASSERT_EQ(list.AddNext(s, false), 0);
    EXPECT_EQ(list.At(1)->ID, 6);  // the deleted id is not given again
    EXPECT_EQ(list.LastID(), 6);
}

// The suffix is the new alarm's id, not a count of copies, and an existing suffix is kept: copying
// "Leak (1)" as id 3 gives "Leak (1) (3)".
TEST(AlarmStates, DuplicatesRenameWithTheirNewIds) {
    TAlarmStates list;
    TAlarmState s;
    s.Name = "Leak";
    ASSERT_EQ(list.AddNext(s, false), 0);
    TAlarmState copy1;
    copy1.Assign(list.At(0));
    ASSERT_EQ(list.AddNext(copy1, true), 0);
    EXPECT_EQ(copy1.Name, "Leak (1)");  // the caller's object is renamed too
    TAlarmState copy2;
    copy2.Assign(list.At(0));
    ASSERT_EQ(list.AddNext(copy2, true), 0);
    TAlarmState copyOfCopy;
    copyOfCopy.Assign(list.At(1));
    ASSERT_EQ(list.AddNext(copyOfCopy, true), 0);
    EXPECT_EQ(list.At(2)->Name, "Leak (2)");
    EXPECT_EQ(list.At(3)->Name, "Leak (1) (3)");

    // A produced name that is itself taken is added all the same; the index
    // then names the newer alarm.
    TAlarmState taken;
    taken.Name = "X (6)";
    ASSERT_EQ(list.AddState(4, taken, false), 0);
    TAlarmState x;
    x.Name = "X";
    ASSERT_EQ(list.AddState(5, x, false), 0);
    TAlarmState xCopy;
    xCopy.Name = "X";
    // A refused call must leave the caller's object alone. Had it renamed the copy to "X (5)", the
    // next call would produce "X (5) (6)" instead of "X (6)".
    EXPECT_EQ(list.AddState(5, xCopy, true), ALARM_ID_CLASH);
    ASSERT_EQ(list.AddNext(xCopy, true), 0);
    EXPECT_EQ(list.FindByID(6)->Name, "X (6)");
    // Two alarms now share a name and the index points at id 6, so even the older holder, id 4, is
    // told that its own name is taken.
    EXPECT_EQ(list.CheckName(4, "X (6)", false), ALARM_NAME_TAKEN);
    EXPECT_EQ(list.CheckName(6, "X (6)", false), ALARM_NAME_OK);
    // Deleting the newer one hands the name back to the older.
    ASSERT_EQ(list.DeleteByID(6), 0);
    EXPECT_EQ(list.CheckName(4, "X (6)", false), ALARM_NAME_OK);
    EXPECT_EQ(list.CheckName(5, "X (6)", false), ALARM_NAME_TAKEN);
}

TEST(AlarmStates, DeleteKeepsTheIndexOfTheOthersAndReplaceKeepsItsName) {
    TAlarmStates list;
    for (const char* n : {"A", "B", "C"}) {
        TAlarmState s;
        s.Name = n;
        ASSERT_EQ(list.AddNext(s, false), 0);
    }
    // Removing the first alarm shifts the positions of the others. The name lookups below would go
    // wrong if the index held stale positions.
    ASSERT_EQ(list.DeleteByID(0), 0);
    EXPECT_EQ(list.CheckName(1, "B", false), 0);
    EXPECT_EQ(list.CheckName(2, "C", false), 0);
    EXPECT_EQ(list.CheckName(1, "C", false), ALARM_NAME_TAKEN);
    EXPECT_EQ(list.CheckName(2, "A", false), 0);

    TAlarmState edit;
    edit.Assign(list.FindByID(2));
    edit.Desc = "changed";
    EXPECT_EQ(list.Replace(2, edit), 0);  // own name
    edit.Name = "D";
    EXPECT_EQ(list.Replace(2, edit), 0);
    EXPECT_EQ(list.FindByID(2)->Name, "D");
    EXPECT_EQ(list.CheckName(1, "C", false), 0);  // the old name is free
    EXPECT_EQ(list.CheckName(1, "D", false), ALARM_NAME_TAKEN);
    edit.Name = "B";
    EXPECT_EQ(list.Replace(2, edit), ALARM_NAME_TAKEN);
    // The name "B" is taken as well, but the missing id 9 is what gets reported.
    EXPECT_EQ(list.Replace(9, edit), ALARM_ID_CLASH);
    EXPECT_EQ(list.FindByID(2)->Name, "D");  // unchanged after a refusal
}

TEST(AlarmStateData, AssignCopiesEverythingAndSetDefaults) {
    TAlarmState a;
    EXPECT_EQ(a.ID, 0);
    EXPECT_TRUE(a.Enabled);
    EXPECT_FALSE(a.AlEnabled);
    EXPECT_FALSE(a.SendSMS().Enabled);
    EXPECT_EQ(a.SendSMS().Texts().StartOneMsgText, DefaultSmsStartOneText());
    EXPECT_EQ(a.SendEmail().Texts().StartManyMsgText, DefaultEmailSubjectText());

    a.ID = 4;
    a.Name = "N";
    a.Desc = "two\nlines";
    a.Enabled = false;
    a.AlEnabled = true;
    a.StartDelaySec = 90;
    a.FinishDelaySec = 5;
    a.SendSMS().Enabled = true;
    a.SendSMS().Texts().FinishMsgText = "bye";
    // Built without an owner; the schedule that takes it in gives the stored entry its id and
    // owner.
    TASScheduleItem item(nullptr, nullptr);
    item.ActivityStateID = 3;
    item.Recipients = QStringList{"+1", "2"};
    ASSERT_EQ(a.SendEmail().Schedule().AddWithID(7, item), 0);
    a.Sound().SetFileName("/x.wav");

    TAlarmState b;
    b.Assign(&a);
    EXPECT_EQ(b.ID, 4);
    EXPECT_EQ(b.Desc, "two\nlines");
    EXPECT_FALSE(b.Enabled);
    EXPECT_TRUE(b.AlEnabled);
    EXPECT_EQ(b.StartDelaySec, 90);
    EXPECT_EQ(b.FinishDelaySec, 5);
    EXPECT_TRUE(b.SendSMS().Enabled);
    EXPECT_EQ(b.SendSMS().Texts().FinishMsgText, "bye");
    ASSERT_EQ(b.SendEmail().Schedule().Count(), 1);
    EXPECT_EQ(b.SendEmail().Schedule().At(0)->ID, 7);
    EXPECT_EQ(b.SendEmail().Schedule().LastID, 7);
    // The copied entry must belong to the copy's own schedule. Keeping the old owner would tie it
    // to the lifetime of the source alarm.
    EXPECT_EQ(b.SendEmail().Schedule().At(0)->Owner(), &b.SendEmail().Schedule());
    EXPECT_EQ(b.Sound().FileName(), "/x.wav");

    // Another class is ignored.
    TASSound sound;
    b.Assign(&sound);
    EXPECT_EQ(b.ID, 4);

    // Resets switches, delays and texts, but leaves the name and the sound file as they were.
    b.SetDefaults();
    EXPECT_TRUE(b.Enabled);
    EXPECT_EQ(b.StartDelaySec, 0);
    EXPECT_EQ(b.SendSMS().Texts().FinishMsgText, DefaultSmsFinishText());
    EXPECT_FALSE(b.SendSMS().Enabled);
    EXPECT_EQ(b.Sound().FileName(), "/x.wav");  // the sound keeps its file
    EXPECT_EQ(b.Name, "N");
}

// A device with one channel reporting codes, and alarms over it, with a
// running current-chart thread so reasons are recorded.
class AlarmPassTest : public ::testing::Test {
  protected:
    // The model must be installed before the list can be fetched from the root. The three alarms
    // get ids 0 to 2 in this order, and the tests rely on those numbers.
    void SetUp() override {
        InstallAlarmModel(inst.root.get());
        alarms = AlarmStatesOf(inst.root.get());
        ASSERT_NE(alarms, nullptr);
        worker = std::make_unique<TCurrChartThr>(inst.root.get(), &window);
        worker->Start();
        alarms->SetTableGen(&worker->Table());
        // Looks the worker up at each call instead of keeping its address, so after the reset in
        // TearDown it yields null.
        alarms->SetChartThreadSource([this] { return worker.get(); });
        for (const char* n : {"Both", "OnlyFive", "Disabled"}) {
            TAlarmState s;
            s.Name = n;
            ASSERT_EQ(alarms->AddNext(s, false), 0);
        }
        alarms->FindByID(2)->Enabled = false;
        ch = inst.channels[0];
        // Code 5 raises alarms 0 and 1, code 7 raises alarms 0 and 2; alarm 2 is the disabled one.
        ch->Alarms().AddAlarm(5, 0);
        ch->Alarms().AddAlarm(5, 1);
        ch->Alarms().AddAlarm(7, 0);
        ch->Alarms().AddAlarm(7, 2);
    }
    void TearDown() override {
        // Ends the thread first, then delivers what is still posted while the window and the
        // installation exist.
        worker.reset();
        QCoreApplication::sendPostedEvents();
    }
    // The order matters: the channel raises alarms from its latest reading, so the reading comes
    // first. BeginPass starts the records of this pass afresh, and after EndPass only the alarms
    // raised in between count as active.
    void Pass(std::int32_t code, double t) {
        ch->StoreReading(CTX_LIVE, test::At(t), 12.5, code);
        alarms->BeginPass();
        ch->RaiseAlarms(inst.root.get());
        alarms->EndPass();
    }
    std::vector<std::int32_t> Codes(std::int32_t id) const {
        std::vector<std::int32_t> codes;
        for (const auto& r : alarms->FindByID(id)->Reasons().History()) codes.push_back(r->code);
        return codes;
    }

    test::TestInstallation inst{1, 1};
    test::RecordingWindow window;
    std::unique_ptr<TCurrChartThr> worker;
    TAlarmStates* alarms = nullptr;
    TInUnitV4* ch = nullptr;
};

// A code of 0 in a history marks the end of the previous one. Going from 5 to 7 adds both 0 and 7
// to alarm 0, hence two records in that pass, while alarm 1, not assigned to 7, gets its 0 only
// when the channel reports 0. Repeating 0 adds nothing.
TEST_F(AlarmPassTest, PassesMoveIdsThroughTheSetsAndRecordReasons) {
    using V = std::vector<std::int32_t>;
    struct Step {
        std::int32_t code;
        bool active0, active1, active2;
        V reasons0, reasons1;  // whole histories after the pass
        std::size_t pass0;     // records of alarm 0 in this pass
    } steps[] = {
        {5, true, true, false, V{5}, V{5}, 1},
        {7, true, false, true, V{5, 0, 7}, V{5}, 2},
        {0, false, false, false, V{5, 0, 7, 0}, V{5, 0}, 1},
        {0, false, false, false, V{5, 0, 7, 0}, V{5, 0}, 0},
    };
    double t = 0;
    for (const Step& s : steps) {
        Pass(s.code, ++t);
        SCOPED_TRACE(s.code);
        EXPECT_EQ(alarms->IsActive(0), s.active0);
        EXPECT_EQ(alarms->IsActive(1), s.active1);
        EXPECT_EQ(alarms->IsActive(2), s.active2);
        EXPECT_EQ(Codes(0), s.reasons0);
        EXPECT_EQ(Codes(1), s.reasons1);
        EXPECT_EQ(alarms->FindByID(0)->Reasons().Pass().size(), s.pass0);
    }
    const auto& first = *alarms->FindByID(0)->Reasons().History().front();
    EXPECT_EQ(first.channelNumber, ch->ID);
    EXPECT_EQ(first.channelName, ch->Name);
    EXPECT_EQ(first.decimals, 2);
    EXPECT_DOUBLE_EQ(first.time, test::At(1));
    EXPECT_EQ(first.upperLimit, 100.0f);
    EXPECT_EQ(first.errorText, ch->GetErrorText(5));
    EXPECT_FALSE(first.confirmed);
}

TEST_F(AlarmPassTest, ZeroWithoutEarlierRecordsRecordsNothing) {
    Pass(0, 1);
    EXPECT_TRUE(alarms->FindByID(0)->Reasons().History().empty());
    EXPECT_FALSE(alarms->IsActive(0));
}

TEST_F(AlarmPassTest, NoChartThreadNoReasonButStillTriggered) {
    alarms->SetChartThreadSource([] { return nullptr; });
    Pass(5, 1);
    EXPECT_TRUE(alarms->IsActive(0));
    EXPECT_TRUE(alarms->FindByID(0)->Reasons().History().empty());
    // Id 42 belongs to no alarm, and the call answers with false.
    EXPECT_FALSE(alarms->AddReasonFor(42, ch));
}

TEST_F(AlarmPassTest, ConfirmationLastsWhileTriggeredAndOutputsFallBack) {
    class FakeSound : public ISoundPlayer {
      public:
        bool Ready() const override { return true; }
        bool PlayLooped(const QString&) override { return true; }
        void Stop() override { ++stops; }
        bool IsPlaying() const override { return false; }
        int stops = 0;
    } sound;
    alarms->SetSoundPlayer(&sound);
    TAlarmUnitV4 output(nullptr, 1, -1);
    // Pairs of alarm id and output value. With alarms 0 and 2 active the result is 3: alarm 2 is
    // disabled, and there is no alarm 9.
    output.Assignments = {{0, 3}, {2, 5}, {9, 8}};

    Pass(7, 1);  // alarms 0 and 2 active; 2 is disabled
    EXPECT_EQ(output.ComputeOutput(alarms), 3);
    alarms->ConfirmAll();
    EXPECT_EQ(sound.stops, 3);  // once per alarm
    EXPECT_TRUE(alarms->FindByID(0)->Reasons().History().back()->confirmed);
    EXPECT_TRUE(alarms->IsConfirmed(0));
    EXPECT_FALSE(alarms->IsActiveUnconfirmed(0));
    EXPECT_EQ(output.ComputeOutput(alarms), 0);

    Pass(7, 2);  // triggered again: stays confirmed
    EXPECT_TRUE(alarms->IsConfirmed(0));
    EXPECT_TRUE(alarms->IsActive(0));
    // Alarm 1 was not active when everything was confirmed, so it comes up unconfirmed now, while
    // alarm 0, raised in every pass, keeps its confirmation.
    Pass(5, 3);  // alarm 2 no longer triggered: leaves both sets
    EXPECT_FALSE(alarms->IsActive(2));
    EXPECT_FALSE(alarms->IsConfirmed(2));
    EXPECT_TRUE(alarms->IsConfirmed(0));
    EXPECT_TRUE(alarms->IsActiveUnconfirmed(1));
}

TEST_F(AlarmPassTest, ReasonTakesTheRowStatistics) {
    worker->RequestTableReload();
    // The table is rebuilt in the worker thread, so the row must be waited for before readings are
    // delivered.
    ASSERT_TRUE(test::WaitUntil([&] { return worker->Rows().Count() == 1; }));
    test::Deliver(*worker, ch, test::At(1), 42.0, 0);
    ch->StoreReading(CTX_LIVE, test::At(2), 43.0, 5);
    worker->NewValue(ch);
    ASSERT_TRUE(alarms->AddReasonFor(0, ch));
    const auto& r = *alarms->FindByID(0)->Reasons().History().back();
    EXPECT_EQ(r.code, 5);
    EXPECT_FALSE(std::isnan(double(r.value)));
    EXPECT_FALSE(std::isnan(double(r.average)));
    // Still 42.0, although the latest reading is 43.0; that one came with code 5.
    EXPECT_DOUBLE_EQ(double(r.maximum), 42.0);
}

TEST_F(AlarmPassTest, DeletedAlarmsArePurgedFromChannelsAndOutputs) {
    ASSERT_EQ(alarms->DeleteByID(0), 0);
    // Deleting an alarm does not by itself clear its id from the channels, so the purge has to
    // follow. It drops the ids that the list no longer knows: code 5 goes from {0, 1} to {1}.
    inst.root->Units()->PurgeAlarmRefs(alarms);
    EXPECT_EQ(ch->Alarms().Table().at(5), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(ch->Alarms().Table().at(7), (std::vector<std::int32_t>{2}));
}

}  // namespace
}  // namespace tervane
