/*
 * Checks the settings page between three places: the model's parameters, the grid rows that show
 * them and the definitions database that keeps them. Loading turns parameters into row texts;
 * Apply parses the rows back, writes parameters and store, and notifies the main window and the
 * log hooks. Some tests write rows directly and flag the grid as modified, others go through an
 * editor, so both paths to Apply are covered. The status log is shared by the whole process, so
 * tests that read it rely on it being cleared at set-up.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "config/configCommon.h"
#include "config/settingsFrame.h"
#include "core/common/WindowMessages.h"
#include "core/common/statusLog.h"
#include "tests/config/cfg_fixture.h"

namespace tervane::test::cfg {
namespace {

// Indexes of the page's groups in the grid, in the order the page lists them.
enum { kSerial = 0, kSettings = 1, kReports = 2 };

// Installation is the base class, so the model exists before the page is built and is destroyed
// after it.
struct SettingsPage : Installation {
    TsettingsFr page;
    RecordingWindow window;
    int resyncs = 0;
    int reconfigures = 0;

    SettingsPage() {
        page.SetMainWindow(&window);
        page.SetLogHooks({[this] { ++resyncs; }, [this] { ++reconfigures; }});
        page.SetPortChoices({QStringLiteral("COM1"), QStringLiteral("COM3")});
        TParams& p = *root->Params();
        // Set before SetParams, as the tests expect the rows to show these values without calling
        // Reload.
        p.COMPort = 3;
        p.BaudRate = 19200;
        p.Timeout = 400;
        p.MeasTime = 120;
        p.MeasBaseTime = 0;
        p.RepOptions = 5;
        page.SetParams(root.get());
        page.SetAdvancedMode(true);
        page.show();
    }
    // A writable reference into the grid's rows; changing it bypasses the editors and their change
    // notification.
    TpropTreeEl& Row(int group, int item) { return page.propEditFr->Rows()[group].items[item]; }
    // What an operator's edit leaves in a row.
    void Edit(int group, int item, const QString& value) {
        Row(group, item).value = value;
        // No editor ran, so the modified flag has to be raised by hand.
        page.SetGridModified(true);
    }
};

TEST(SettingsPage, LoadsTheSettingsIntoTheRows) {
    SettingsPage s;
    EXPECT_EQ(s.Row(kSerial, 0).value, "COM3");
    EXPECT_EQ(s.Row(kSerial, 0).caption, "Port");
    EXPECT_EQ(s.Row(kSerial, 0).choices.size(), 3);
    EXPECT_EQ(s.Row(kSerial, 1).value, "19200");
    EXPECT_EQ(s.Row(kSerial, 1).caption, "Baudrate [bps]");
    EXPECT_EQ(s.Row(kSerial, 2).value, "400");
    EXPECT_EQ(s.Row(kSettings, 0).value, "00:02:00");
    EXPECT_EQ(s.Row(kSettings, 1).value, "00:00:00");
    // RepOptions 5 is binary 101, so the first and third options are checked and their captions
    // are joined with a comma.
    EXPECT_EQ(s.Row(kReports, 0).value, "Exclude Min/Max info,Separate date and time");
    EXPECT_TRUE(s.Row(kReports, 0).choices[2].value & kValDescChecked);
    EXPECT_FALSE(s.Row(kReports, 0).choices[1].value & kValDescChecked);
    s.root->Params()->COMPort = 0;
    // Changing the parameters does not touch the rows; only a reload brings port 0 in as "none".
    s.page.Reload();
    EXPECT_EQ(s.Row(kSerial, 0).value, "none");
}

TEST(SettingsPage, ApplyWritesEveryRowThroughTheStore) {
    // The measuring period has a lower limit that depends on this flag: the 30 seconds entered
    // below stay 30 with high-speed logging and become 60 without it.
    for (bool hiSpeed : {false, true}) {
        SettingsPage s;
        SqliteStore db;
        s.cmd.hiSpeedLog = hiSpeed;
        s.page.SetStore(db.store.get());
        s.Edit(kSerial, 0, "COM1");
        s.Edit(kSerial, 1, "9600");
        s.Edit(kSerial, 2, "100");  // below 150: the previous time-out stays
        s.Edit(kSettings, 0, "00:00:30");
        s.Edit(kSettings, 1, "06:30:45");
        TpropTreeEl& options = s.Row(kReports, 0);
        // All check bits are cleared before choice 1 is set, so the result is exactly 1 << 1,
        // which is 2.
        for (valDesc& c : options.choices) c.value &= ~kValDescChecked;
        options.choices[1].value |= kValDescChecked;
        s.page.ApplyBTClick();

        const TParams& p = *s.root->Params();
        EXPECT_EQ(p.COMPort, 1);
        EXPECT_EQ(p.BaudRate, 9600);
        EXPECT_EQ(p.Timeout, 400);
        EXPECT_EQ(p.MeasTime, hiSpeed ? 30 : 60);
        // The base time is kept in whole minutes: 06:30:45 loses its 45 seconds, leaving 6 * 3600
        // + 30 * 60 = 23400.
        EXPECT_EQ(p.MeasBaseTime, 23400);
        EXPECT_EQ(p.RepOptions, 2);
        // The Params table starts empty and a missing row reads as empty text, so these checks
        // also show that Apply creates the rows.
        EXPECT_EQ(db.Param("COMPort"), "1");
        EXPECT_EQ(db.Param("BaudRate"), "9600");
        EXPECT_EQ(db.Param("TimeOut"), "400");
        EXPECT_EQ(db.Param("MesureTime"), hiSpeed ? "30" : "60");
        EXPECT_EQ(db.Param("MesureBaseTime"), "23400");
        EXPECT_EQ(db.Param("RepOptions"), "2");
        EXPECT_FALSE(StatusLogHas("Not stored"));
        EXPECT_EQ(s.window.Count(UM_SETTINGS_CHANGED), 1);
        EXPECT_EQ(s.resyncs, 1);
        EXPECT_EQ(s.reconfigures, 1);
        EXPECT_FALSE(s.page.GridModified());
        // The main window reloads the page on the message.
        s.page.Reload();
        EXPECT_EQ(s.Row(kReports, 0).value, "Exclude error name");
        // The row shows the adjusted period after the reload, not the one typed in.
        EXPECT_EQ(s.Row(kSettings, 0).value, hiSpeed ? "00:00:30" : "00:01:00");
    }
}

TEST(SettingsPage, ApplyWithoutADefinitionsDatabaseSaysSo) {
    SettingsPage s;
    s.Edit(kSerial, 0, "none");
    s.page.ApplyBTClick();
    // Without a store the new value still takes effect in the running model; the log then names
    // the settings that will not be kept.
    EXPECT_EQ(s.root->Params()->COMPort, 0);
    EXPECT_TRUE(StatusLogHas("Not stored in the definitions database"));
    EXPECT_TRUE(StatusLogHas("COMPort"));
    EXPECT_TRUE(StatusLogHas("RepOptions"));
}

// The store has no data source here: no red line and no open log per write.
TEST(DefinitionsStore, AFailedWriteIsNotedOnceAsInformationNamingWhatIsNotKept) {
    TStatusLog::Instance().Clear();
    EXPECT_FALSE(ReportStoreResult(-1, "device \"D1\""));
    // A repeat of the same failure adds no line, so three failures leave two entries, one per
    // distinct subject.
    EXPECT_FALSE(ReportStoreResult(-1, "device \"D1\""));
    EXPECT_FALSE(ReportStoreResult(-1, "group \"G\""));
    EXPECT_TRUE(ReportStoreResult(0, "device \"D2\""));
    const auto lines = TStatusLog::Instance().Lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].text, "Not stored in the definitions database: device \"D1\"");
    EXPECT_TRUE(lines[0].info);
    EXPECT_EQ(lines[1].text, "Not stored in the definitions database: group \"G\"");
    EXPECT_TRUE(lines[1].info);
    TStatusLog::Instance().Clear();
}

TEST(SettingsPage, BadTimeTextChangesNothing) {
    SettingsPage s;
    MessageBoxAnswers boxes;
    boxes.Answer(MsgResult::Ok);
    s.Edit(kSerial, 0, "COM1");
    s.Edit(kSettings, 0, "soon");
    s.page.ApplyBTClick();
    EXPECT_EQ(boxes.Count(), 1);
    // The port edit was valid, yet it is not applied either: the time texts are checked before
    // anything is written, so a bad one cannot leave the settings half changed.
    EXPECT_EQ(s.root->Params()->COMPort, 3);
    EXPECT_EQ(s.window.Count(UM_SETTINGS_CHANGED), 0);
}

TEST(SettingsPage, WalkingOverAPortNotOfferedKeepsIt) {
    SettingsPage s;
    s.page.SetPortChoices({QStringLiteral("COM1")});
    s.root->Params()->COMPort = 5;
    s.page.Reload();
    // Port 5 is not among the offered choices but must still be shown; otherwise just passing over
    // the row could replace it.
    EXPECT_EQ(s.Row(kSerial, 0).value, "COM5");
    QWidget* editor = OpenEditor(*s.page.propEditFr, kSerial, 0);
    ASSERT_NE(editor, nullptr);
    PressKey(editor, Qt::Key_Down);
    // Down accepts the untouched row and opens the next one. Waiting for that editor makes sure
    // the first edit has ended.
    ASSERT_TRUE(WaitUntil([&] { return s.page.propEditFr->Editing(); }, 2000));
    EXPECT_EQ(s.Row(kSerial, 0).value, "COM5");
    EXPECT_FALSE(s.page.GridModified());
    s.page.ApplyBTClick();
    EXPECT_EQ(s.root->Params()->COMPort, 5);
}

TEST(SettingsPage, PeriodsOfADayOrMoreAreShownAndKept) {
    // A time editor ends at 23:59:59, so 86400 and 129600 seconds cannot be held by one. Hours
    // simply run past 23 in the text, and ending an untouched edit must not wrap them.
    for (const auto& [seconds, shown] :
         {std::pair{86400, "24:00:00"}, std::pair{129600, "36:00:00"}}) {
        SCOPED_TRACE(shown);
        SettingsPage s;
        SqliteStore db;
        s.page.SetStore(db.store.get());
        s.root->Params()->MeasTime = seconds;
        s.page.Reload();
        EXPECT_EQ(s.Row(kSettings, 0).value, shown);
        QWidget* editor = OpenEditor(*s.page.propEditFr, kSettings, 0);
        ASSERT_NE(editor, nullptr);
        PressKey(editor, Qt::Key_Down);
        EXPECT_EQ(s.Row(kSettings, 0).value, shown);
        s.page.ApplyBTClick();
        EXPECT_EQ(s.root->Params()->MeasTime, seconds);
        EXPECT_EQ(db.Param("MesureTime"), QString::number(seconds));
    }
    // A long period typed in is taken as it is.
    SettingsPage s;
    s.Edit(kSettings, 0, "48:00:00");
    s.page.ApplyBTClick();
    // 48 hours * 3600 = 172800 seconds.
    EXPECT_EQ(s.root->Params()->MeasTime, 172800);
}

TEST(SettingsPage, RevertRestoresTheStoredValues) {
    SettingsPage s;
    QWidget* editor = OpenEditor(*s.page.propEditFr, kSerial, 2);
    ASSERT_NE(editor, nullptr);
    qobject_cast<QLineEdit*>(editor)->setText("900");
    PressKey(editor, Qt::Key_Return);
    EXPECT_EQ(s.Row(kSerial, 2).value, "900");
    EXPECT_TRUE(s.page.GridModified());
    EXPECT_TRUE(s.page.ApplyBT->isEnabled());
    EXPECT_TRUE(s.page.revertBT->isEnabled());
    s.page.revertBTClick();
    // An accepted edit lives only in the row until Apply, so reverting takes 400 back from the
    // parameters.
    EXPECT_EQ(s.Row(kSerial, 2).value, "400");
    EXPECT_FALSE(s.page.GridModified());
    EXPECT_FALSE(s.page.ApplyBT->isEnabled());
    EXPECT_EQ(s.root->Params()->Timeout, 400);
}

TEST(SettingsPage, AdvancedModeDecidesWhatIsEditable) {
    SettingsPage s;
    s.page.show();
    s.page.SetAdvancedMode(false);
    // isVisible() is true only while the parents are shown too, so the page must be visible for
    // this check to mean anything.
    EXPECT_FALSE(s.page.ButtonPanel->isVisible());
    EXPECT_EQ(OpenEditor(*s.page.propEditFr, kSerial, 2), nullptr);
    s.page.SetAdvancedMode(true);
    EXPECT_TRUE(s.page.ButtonPanel->isVisible());
    EXPECT_FALSE(s.page.btnTestEmail->isEnabled());
    // Row 1 is used because row 2 is already current from the locked attempt, and selecting it
    // again would open nothing.
    EXPECT_NE(OpenEditor(*s.page.propEditFr, kSerial, 1), nullptr);
}

TEST(SettingsPage, RevertStandsLeftOfApplyAsOnTheDevicePage) {
    SettingsPage s;
    s.page.resize(600, 400);
    EXPECT_LT(s.page.revertBT->geometry().left(), s.page.ApplyBT->geometry().left());
}

TEST(AboutFrame, ShowsVersionAndTitle) {
    TInfoFr info;
    EXPECT_TRUE(info.VerLabel->text().startsWith("ver."));
    // "ver." is four characters long, so a longer text means that something follows it.
    EXPECT_GT(info.VerLabel->text().size(), 4);
    EXPECT_EQ(info.Memo2->toPlainText(), "Tervane Soft Terminal");
}

}  // namespace
}  // namespace tervane::test::cfg
