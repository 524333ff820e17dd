/*
 * Drives the alarm dialogs the way a user would: the list page, the alarm editor opened from it,
 * and the schedule-entry editor opened from that one. Modal dialogs block the call that opens
 * them, so a test first hooks the signal that announces the dialog and queues its answer, which
 * then runs inside the dialog's own event loop. Message boxes are answered and recorded by a
 * helper, so wording and number can be checked. Other tests call the handlers directly and compare
 * widget state with the alarm model, the activity states and the stored settings behind it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include "config/AlarmConfFrame.h"
#include "config/AlarmEditForm.h"
#include "config/AlarmSound.h"
#include "config/AlarmXML.h"
#include "config/CronSchedule.h"
#include "config/ScheduleEditForm.h"
#include "config/alarms.h"
#include "core/common/statusLog.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "tests/support/TestSupport.h"
#include "tests/views/LiveTestUtil.h"

namespace tervane {
namespace {

// An installation with its alarm model and the list page over it.
struct AlarmPage {
    // The model has to be installed before the list and the activity states are fetched, and the
    // page is filled last, from the finished root.
    AlarmPage() {
        InstallAlarmModel(inst.root.get());
        alarms = AlarmStatesOf(inst.root.get());
        states = ActivityStatesOf(inst.root.get());
        frame.SetParams(inst.root.get());
    }
    // Changes the list behind the page's back, so the page is given the root again to show the new
    // row.
    void Add(const char* name) {
        TAlarmState s;
        s.Name = name;
        ASSERT_EQ(alarms->AddNext(s, false), 0);
        frame.SetParams(inst.root.get());
    }
    void Focus(int row) { frame.List()->setCurrentIndex(frame.List()->model()->index(row, 0)); }
    // Answers the next editor the page opens, once it runs.
    void AnswerEditor(std::function<void(TEditAlarmStateForm*)> answer) {
        // Must be called before the click that opens the editor, because that click returns only
        // after the editor has closed. The zero timer fires once the editor's event loop runs, and
        // the connection serves a single opening, so each further editor needs its own call.
        QObject::connect(
            &frame, &TAlarmConfFr::EditorOpened, &frame,
            [answer](TEditAlarmStateForm* editor) {
                QTimer::singleShot(0, editor, [editor, answer] { answer(editor); });
            },
            Qt::SingleShotConnection);
    }
    // Members are built in this order and destroyed in reverse: the settings are in place before
    // anything else starts, and the page goes before the installation it points to.
    test::TempSettings settings;
    test::TestInstallation inst{1, 1};
    TAlarmStates* alarms = nullptr;
    TASActivityStates* states = nullptr;
    TAlarmConfFr frame;
};

// The editors show a faulty field through this palette colour, so the tests compare it instead of
// looking for a message.
QColor Background(QWidget* w) {
    return w->palette().color(QPalette::Base);
}

TEST(AlarmListPage, AddEditCancelAndNameCheck) {
    AlarmPage page;
    test::MessageBoxAnswers boxes;
    // The untouched editor is accepted, which shows that the proposed name, "Event 0" for id 0,
    // passes the check.
    page.AnswerEditor([](TEditAlarmStateForm* e) { e->btnOK->click(); });
    page.frame.alAddBtClick();
    ASSERT_EQ(page.alarms->Count(), 1);
    EXPECT_EQ(page.alarms->At(0)->ID, 0);
    EXPECT_EQ(page.alarms->At(0)->Name, "Event 0");
    EXPECT_EQ(page.frame.List()->model()->rowCount(), 1);

    // Editing and keeping the name passes the check.
    page.Focus(0);
    page.AnswerEditor([](TEditAlarmStateForm* e) {
        e->memAlarmStateDesc->setPlainText("pump room");
        e->btnOK->click();
    });
    page.frame.alChBtClick();
    EXPECT_EQ(page.alarms->At(0)->Desc, "pump room");
    EXPECT_EQ(page.frame.List()->model()->index(0, 1).data().toString(), "pump room");

    // Cancel changes nothing.
    page.AnswerEditor([](TEditAlarmStateForm* e) {
        // Both fields are altered so that a leak from the editor into the stored alarm would show
        // in either of them.
        e->edAlarmStateName->setText("Other");
        e->memAlarmStateDesc->setPlainText("x");
        e->btnCancel->click();
    });
    page.frame.alChBtClick();
    EXPECT_EQ(page.alarms->At(0)->Name, "Event 0");
    EXPECT_EQ(page.alarms->At(0)->Desc, "pump room");

    // A taken name keeps the editor open with the message.
    page.AnswerEditor([](TEditAlarmStateForm* e) {
        e->edAlarmStateName->setText("Event 0");
        e->btnOK->click();
        // Checked inside the callback, since after the page's click returns the editor has already
        // closed.
        EXPECT_TRUE(e->isVisible());
        e->edAlarmStateName->setText("  ");
        e->btnOK->click();
        // Both refusals left the editor open. Without this click the call that opened it would not
        // return.
        e->btnCancel->click();
    });
    page.frame.alAddBtClick();
    EXPECT_EQ(page.alarms->Count(), 1);
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Asked()[0].text, "Alarm with this name already exists!");
    EXPECT_EQ(boxes.Asked()[0].caption, "Alarm creation error");
    EXPECT_EQ(boxes.Asked()[0].icon, MsgIcon::Warning);
    EXPECT_EQ(boxes.Asked()[1].text, "Alarm name can not be empty!");
}

TEST(AlarmListPage, DuplicateAndDeletePurgesAssignments) {
    AlarmPage page;
    page.Add("Leak");
    // The buttons act on the current row, so it is set before each click. The last copy is made
    // from row 1, "Leak (1)", and takes id 3 into its name.
    page.Focus(0);
    page.frame.btnDuplicateClick();
    page.Focus(0);
    page.frame.btnDuplicateClick();
    page.Focus(1);
    page.frame.btnDuplicateClick();
    ASSERT_EQ(page.frame.List()->model()->rowCount(), 4);
    // Kept across the later deletion, so the page has to update this same model and not replace
    // it.
    const auto* model = page.frame.List()->model();
    EXPECT_EQ(model->index(1, 0).data().toString(), "Leak (1)");
    EXPECT_EQ(model->index(2, 0).data().toString(), "Leak (2)");
    EXPECT_EQ(model->index(3, 0).data().toString(), "Leak (1) (3)");

    TInUnitV4* ch = page.inst.channels[0];
    ch->Alarms().AddAlarm(5, 0);
    ch->Alarms().AddAlarm(5, 2);
    page.Focus(0);
    page.frame.alDelBtClick();
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(page.alarms->FindByID(0), nullptr);
    EXPECT_EQ(ch->Alarms().Table().at(5), (std::vector<std::int32_t>{2}));
    // The cleaned device could not be stored: the status log says so.
    bool said = false;
    // Searches all lines, because the log is shared by the whole process and may hold entries from
    // elsewhere.
    for (const alarmRec& line : TStatusLog::Instance().Lines())
        said = said || (line.text.contains("Not stored in the definitions database") &&
                        line.text.contains(ch->Device()->Name));
    EXPECT_TRUE(said);
}

TEST(AlarmListPage, ColoursAndAdvancedMode) {
    AlarmPage page;
    page.Add("Active");
    page.Add("Flagged");
    page.Add("DisabledActive");
    // Sets the alarm's own flag without marking it triggered in the list; the two are separate and
    // are coloured differently below.
    page.alarms->FindByID(1)->ActiveState().active = true;
    page.alarms->FindByID(2)->Enabled = false;
    page.alarms->FindByID(2)->ActiveState().active = true;
    page.alarms->MarkTriggered(0);
    page.alarms->MarkTriggered(2);
    // The marks set above count as active once the pass is ended.
    page.alarms->EndPass();
    page.frame.RefreshList();
    const auto* model = page.frame.List()->model();
    auto colour = [&](int row) {
        return model->index(row, 0).data(Qt::ForegroundRole).value<QBrush>().color();
    };
    // Blue stands for triggered, bold red for the alarm's own flag. Disabled comes first: row 2 is
    // both triggered and flagged, yet stays grey and without a font of its own.
    EXPECT_EQ(colour(0), QColor(0, 0, 255));
    EXPECT_EQ(colour(1), QColor(255, 0, 0));
    EXPECT_TRUE(model->index(1, 0).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(colour(2), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_FALSE(model->index(2, 0).data(Qt::FontRole).isValid());

    // A child widget reports itself visible only while its parents are shown, so the page must be
    // on screen for the checks that follow.
    page.frame.show();
    EXPECT_FALSE(page.frame.ButtonPanel()->isVisible());
    page.frame.SetAdvancedMode(true);
    EXPECT_TRUE(page.frame.ButtonPanel()->isVisible());
    EXPECT_TRUE(page.frame.DuplicateButton()->isVisible());
    // Advanced mode brings up the panel, but adding and deleting stay hidden; of the buttons
    // checked here only the duplicate button appears.
    EXPECT_FALSE(page.frame.AddButton()->isVisible());
    EXPECT_FALSE(page.frame.DeleteButton()->isVisible());
}

// ---- the alarm editor ----

TEST(AlarmEditor, FillsStoresAndAsksBeforeSwitchingEnabled) {
    test::MessageBoxAnswers boxes;
    TAlarmState alarm;
    alarm.Name = "A";
    alarm.Enabled = false;
    alarm.StartDelaySec = 90;
    TEditAlarmStateForm editor;
    // Filling the form sets the check box from code and must not raise the question that a user's
    // click does.
    editor.SetAlarmState(&alarm);
    EXPECT_FALSE(editor.chbEvEnabled->isChecked());
    EXPECT_EQ(boxes.Count(), 0);
    // 90 seconds appear as one minute and thirty seconds.
    EXPECT_EQ(editor.dtpStartDelay->time(), QTime(0, 1, 30));

    boxes.Answer(MsgResult::Cancel);
    // The click has already switched the box on when the question comes, so a cancelled answer has
    // to switch it back.
    editor.chbEvEnabled->click();
    EXPECT_FALSE(editor.chbEvEnabled->isChecked());
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Asked()[0].text,
              "Are you sure you want to enable this event?\n\nAny set alarm actions will start "
              "working and alarm devices may be activated!");
    EXPECT_EQ(boxes.Asked()[0].defaultButton, MsgResult::Cancel);
    boxes.Answer(MsgResult::Ok);
    editor.chbEvEnabled->click();
    EXPECT_TRUE(editor.chbEvEnabled->isChecked());

    editor.edSMSCSMsgFinish->setText("bye");
    // Writes the fields into the alarm passed in above, including the texts that were only shown
    // and not edited.
    editor.btnOKClick();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_TRUE(alarm.Enabled);
    EXPECT_EQ(alarm.StartDelaySec, 90);
    EXPECT_EQ(alarm.SendSMS().Texts().FinishMsgText, "bye");
    EXPECT_EQ(alarm.SendEmail().Texts().StartManyMsgText, DefaultEmailSubjectText());
}

TEST(AlarmEditor, RefusesTextsThatAnXmlDocumentCannotHold) {
    test::MessageBoxAnswers boxes;
    TAlarmState alarm;
    alarm.Name = "A";
    TEditAlarmStateForm editor;
    editor.SetAlarmState(&alarm);
    for (QLineEdit* edit : {editor.edAlarmStateName, editor.edSMSCSMsgFinish}) {
        // Put back at the end of each round, so that the next round has one faulty field only.
        const QString before = edit->text();
        // The space after the escape is needed: "\x012" would be read as a single character with a
        // longer hex code.
        edit->setText(QStringLiteral("Pump\x01 2"));
        const int asked = boxes.Count();
        editor.btnOKClick();
        EXPECT_NE(editor.result(), QDialog::Accepted);
        ASSERT_EQ(boxes.Count(), asked + 1);
        EXPECT_TRUE(boxes.Asked().back().text.contains("control character"));
        // A refusal must happen before anything is written, so the alarm still has its old name.
        EXPECT_EQ(alarm.Name, "A");
        edit->setText(before);
    }
    // Tabs and line breaks are text.
    editor.memAlarmStateDesc->setPlainText(QStringLiteral("a\tb\nc"));
    editor.btnOKClick();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(alarm.Desc, QStringLiteral("a\tb\nc"));
}

TEST(AlarmEditor, SoundFileDialogNamesEachPatternOnce) {
    FileDialogRequest asked;
    // Stands in for the file dialog and notes what was asked for. It captures a local by
    // reference, so it has to be removed before the test ends.
    SetFileDialogHandler([&](const FileDialogRequest& request) {
        asked = request;
        return QString();
    });
    TEditAlarmStateForm editor;
    editor.btnSoundBrowse->click();
    SetFileDialogHandler(nullptr);
    EXPECT_EQ(asked.filter, "All supported files (*.wav);;WAV files (*.wav);;All files (*)");
}

// The switches nest: the SMS settings become usable only with the alarm group checked, the SMS
// group checked and custom settings chosen. Each step below opens one level.
TEST(AlarmEditor, ActionSwitchesAndPlaceholders) {
    TAlarmState alarm;
    TEditAlarmStateForm editor;
    editor.SetAlarmState(&alarm);
    editor.show();
    EXPECT_FALSE(editor.edSoundFilepath->isEnabled());  // "Alarm" unchecked
    editor.grpAlarm->setChecked(true);
    EXPECT_FALSE(editor.grpSendSMS->isChecked());
    EXPECT_FALSE(editor.grpSMSCustomSettings->isEnabled());
    EXPECT_FALSE(editor.lvSMSCSSchedule->isEnabled());
    editor.grpSendSMS->setChecked(true);
    // Checking a group box from code does not emit its clicked signal, so the handler is called by
    // hand.
    editor.grpSendSMSClick();
    EXPECT_FALSE(editor.grpSMSCustomSettings->isEnabled());  // general settings selected
    editor.rbSMSCustomSettings->setChecked(true);
    EXPECT_TRUE(editor.grpSMSCustomSettings->isEnabled());

    // Focus decides which field receives the placeholder, and a window has to be active for its
    // children to have it.
    editor.activateWindow();
    editor.memAlarmStateDesc->setFocus();
    editor.mnuiVariableClick("{ChName}");
    // The description takes no placeholders, so the call leaves it empty.
    EXPECT_EQ(editor.memAlarmStateDesc->toPlainText(), "");
    editor.edSMSCSMsgStartOne->setText("ab");
    editor.edSMSCSMsgStartOne->setFocus();
    // Selects the "b" of "ab"; the placeholder replaces the selection and gives "a{ChName}".
    editor.edSMSCSMsgStartOne->setSelection(1, 1);
    editor.mnuiVariableClick("{ChName}");
    EXPECT_EQ(editor.edSMSCSMsgStartOne->text(), "a{ChName}");
}

TEST(AlarmEditor, ActivityStateNameRefusesControlCharacters) {
    test::MessageBoxAnswers boxes;
    TActStNameForm names;
    // A vertical tab is one of the control characters that XML 1.0 does not allow, while the plain
    // tab tried below is allowed.
    names.edName->setText(QStringLiteral("Night\x0b"));
    names.btnOK->click();
    EXPECT_NE(names.result(), QDialog::Accepted);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Asked().back().text.contains("control character"));
    names.edName->setText(QStringLiteral("Night\tshift"));
    names.btnOK->click();
    EXPECT_EQ(names.result(), QDialog::Accepted);
    EXPECT_EQ(boxes.Count(), 1);
}

TEST(AlarmEditor, CancelDropsScheduleEntriesButKeepsNewActivityStates) {
    AlarmPage page;
    TAlarmState alarm;
    alarm.Name = "A";
    TEditAlarmStateForm editor;
    editor.SetParams(page.inst.root.get());
    editor.SetAlarmState(&alarm);
    TAlarmState copy;
    copy.Assign(&alarm);
    // Entries go straight into the alarm the editor holds. Working on a copy is what makes
    // cancelling possible: the original does not see them.
    editor.SetAlarmState(&copy);
    QObject::connect(&editor, &TEditAlarmStateForm::ScheduleEditorOpened, &editor,
                     [](TEditActivityStateForm* dialog) {
                         QTimer::singleShot(0, dialog, [dialog] {
                             // Hooked up before the add action, because that action opens the name
                             // dialog and waits for it. The name is accepted as proposed.
                             QObject::connect(dialog, &TEditActivityStateForm::NameDialogOpened,
                                              dialog, [](TActStNameForm* names) {
                                                  QTimer::singleShot(0, names,
                                                                     [names] { names->accept(); });
                                              });
                             dialog->actAddExecute();
                             dialog->cbRecipients->setEditText("+123");
                             dialog->btnOK->click();
                         });
                     });
    editor.btnSMSCSScheduleAddClick();
    ASSERT_EQ(copy.SendSMS().Schedule().Count(), 1);
    EXPECT_EQ(editor.lvSMSCSSchedule->topLevelItemCount(), 1);
    EXPECT_EQ(editor.lvSMSCSSchedule->topLevelItem(0)->text(0), "Activity state 0");
    EXPECT_EQ(editor.lvSMSCSSchedule->topLevelItem(0)->text(1), "+123");
    editor.reject();
    EXPECT_EQ(alarm.SendSMS().Schedule().Count(), 0);
    // Activity states live in the installation's shared list and not in the alarm, so rejecting
    // the editor does not take the new one back.
    EXPECT_EQ(page.states->Count(), 1);

    // An entry whose state is gone shows as unassigned.
    page.states->DeleteByID(0);
    TEditAlarmStateForm again;
    again.SetAlarmState(&copy);
    EXPECT_EQ(again.lvSMSCSSchedule->topLevelItem(0)->text(0), "[Unassigned]");
}

TEST(AlarmEditor, SoundPreviewPlaysAndStops) {
    // Only remembers the file and whether it plays, so the button's behaviour can be tested
    // without audio output.
    class FakeSound : public ISoundPlayer {
      public:
        bool Ready() const override { return true; }
        bool PlayLooped(const QString& f) override {
            file = f;
            playing = true;
            return true;
        }
        void Stop() override { playing = false; }
        bool IsPlaying() const override { return playing; }
        QString file;
        bool playing = false;
    } sound;
    QTemporaryDir dir;
    const QString wav = dir.filePath("a.wav");
    // An empty file will do, since the play button depends on the file being there and not on what
    // it holds.
    QFile f(wav);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    TAlarmState alarm;
    alarm.AlEnabled = true;
    alarm.Sound().SetFileName(dir.filePath("missing.wav"));
    TEditAlarmStateForm editor;
    editor.SetSoundPlayer(&sound);
    editor.SetAlarmState(&alarm);
    // A missing file disables the button and tints the field; entering an existing path undoes
    // both at once, without a separate confirmation.
    EXPECT_FALSE(editor.btnSoundPlay->isEnabled());
    EXPECT_EQ(Background(editor.edSoundFilepath), QColor(0xFF, 0xEC, 0xEC));
    editor.edSoundFilepath->setText(wav);
    EXPECT_TRUE(editor.btnSoundPlay->isEnabled());
    EXPECT_NE(Background(editor.edSoundFilepath), QColor(0xFF, 0xEC, 0xEC));
    // One handler serves both directions: it starts when nothing plays and stops otherwise, and
    // the tool tip names what the next click will do.
    editor.btnSoundPlayClick();
    EXPECT_TRUE(sound.playing);
    EXPECT_EQ(sound.file, wav);
    EXPECT_EQ(editor.btnSoundPlay->toolTip(), "Stop");
    editor.btnSoundPlayClick();
    EXPECT_FALSE(sound.playing);
    EXPECT_EQ(editor.btnSoundPlay->toolTip(), "Play");
}

// A short mono 16-bit PCM tone.
void WriteWav(const QString& path) {
    // 800 samples at 8000 per second last a tenth of a second. The sign changes every 10 samples,
    // which makes a square wave of 400 Hz.
    const std::uint32_t rate = 8000, samples = 800;
    QByteArray data;
    for (std::uint32_t i = 0; i < samples; ++i) {
        const auto v = std::int16_t((i % 20 < 10) ? 8000 : -8000);
        // WAV data is little-endian, so the low byte goes first whatever the byte order of the
        // machine.
        data.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    }
    auto u32 = [](std::uint32_t v) {
        return QByteArray(1, char(v)) + char(v >> 8) + char(v >> 16) + char(v >> 24);
    };
    auto u16 = [](std::uint16_t v) { return QByteArray(1, char(v)) + char(v >> 8); };
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36. With 1600 data bytes the field holds 1636. The format fields
    // are PCM, one channel, the rate, bytes per second, 2 bytes per sample and 16 bits.
    QByteArray file = "RIFF" + u32(36 + std::uint32_t(data.size())) + "WAVEfmt " + u32(16) +
                      u16(1) + u16(1) + u32(rate) + u32(rate * 2) + u16(2) + u16(16) + "data" +
                      u32(std::uint32_t(data.size())) + data;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file);
}

TEST(AlarmListPage, EditorPreviewPlaysThroughThePagesSoundPlayer) {
    AlarmPage page;
    page.Add("Leak");
    // The concrete type is needed to read back the source file, which the player interface used by
    // the fakes does not offer.
    auto* player = dynamic_cast<TSoundEffectPlayer*>(page.frame.SoundPlayer());
    ASSERT_NE(player, nullptr);
    // Confirming alarms stops the same player.
    EXPECT_EQ(page.alarms->SoundPlayer(), player);
    QTemporaryDir dir;
    const QString wav = dir.filePath("tone.wav");
    WriteWav(wav);
    // Filled in by the callback and checked after the page's call returns. Capturing locals by
    // reference works because that call lasts until the editor has closed.
    bool played = false, stopped = false, confirmed = false;
    page.AnswerEditor([&](TEditAlarmStateForm* editor) {
        editor->grpAlarm->setChecked(true);
        editor->grpPlaySound->setChecked(true);
        editor->edSoundFilepath->setText(wav);
        editor->btnSoundPlay->click();
        // Without an audio device the effect fails later, but it was given
        // the file and counts as playing until stopped.
        played = player->Source() == wav && player->IsPlaying() &&
                 editor->btnSoundPlay->toolTip() == "Stop";
        editor->btnSoundPlay->click();
        stopped = !player->IsPlaying() && editor->btnSoundPlay->toolTip() == "Play";
        editor->btnSoundPlay->click();
        // Confirming stops the shared player without telling the editor, whose button still reads
        // "Stop". The next click therefore only corrects the button and starts nothing.
        page.alarms->ConfirmAll();
        confirmed = !player->IsPlaying();
        // Stopped elsewhere: the button's "Stop" only shows it so.
        editor->btnSoundPlay->click();
        confirmed = confirmed && !player->IsPlaying() && editor->btnSoundPlay->toolTip() == "Play";
        editor->btnSoundPlay->click();  // plays again; closing the dialog ends it
        editor->reject();
    });
    page.Focus(0);
    page.frame.SetAdvancedMode(true);
    page.frame.alChBtClick();
    EXPECT_TRUE(played);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(confirmed);
    EXPECT_FALSE(player->IsPlaying());
}

// ---- the schedule-item editor ----

struct ScheduleEditor {
    // The dialog's clock reads the member at each call, so a test may move the time after
    // construction. It captures this object's address, so the object must not be copied or moved.
    // The action passed in must outlive it, as the entry points into its schedule.
    explicit ScheduleEditor(TASSendText& action) : item(&action.Schedule(), &states) {
        dialog.SetClock([this] { return now; });
        dialog.SetActivityStates(&states);
    }
    TASActivityState State(const char* name, const char* cron, int hours) {
        TASActivityState s;
        s.Name = name;
        s.FromTime.SetCronFormat(cron);
        // The fifth part is the hours; the others stay zero.
        s.Duration.SetParts(0, 0, 0, 0, std::uint16_t(hours), 0, 0);
        return s;
    }
    test::TempSettings settings;
    test::MessageBoxAnswers boxes;
    // Declared before the entry and the dialog that point to it, so it is destroyed after them.
    TASActivityStates states;
    TASScheduleItem item;
    TDateTime now = test::At(0);  // a day in 2026, 12:00:00
    TEditActivityStateForm dialog;
};

TEST(ScheduleItemEditor, StartTimeFieldsAndPreview) {
    TASSendSMS sms;
    ScheduleEditor ed(sms);
    ed.now = ToDateTime(QDateTime(QDate(2026, 12, 18), QTime(12, 0)));  // a Friday
    ed.states.Add(ed.State("Work", "0 0 8 * * 1-5 *", 1));
    // The dialog received this list while it was still empty. Detaching it and attaching it again
    // brings in the state added since.
    ed.dialog.SetActivityStates(nullptr);
    ed.dialog.SetActivityStates(&ed.states);
    ed.item.ActivityStateID = 0;
    ed.dialog.SetScheduleItem(&ed.item);
    EXPECT_TRUE(ed.dialog.grpStartTime->isEnabled());
    EXPECT_EQ(ed.dialog.CronText(), "0 0 8 * * 1-5 *");
    // It is Friday noon, past 08:00, and the schedule covers weekdays 1 to 5, so the first start
    // is Monday the 21st, ending an hour later at 09:00, and the second is Tuesday.
    ASSERT_GE(ed.dialog.lvTimePreview->topLevelItemCount(), 2);
    EXPECT_TRUE(
        ed.dialog.lvTimePreview->topLevelItem(0)->text(1).endsWith("21 December 2026   08:00:00"));
    EXPECT_TRUE(ed.dialog.lvTimePreview->topLevelItem(0)->text(2).endsWith("09:00:00"));
    EXPECT_TRUE(ed.dialog.lvTimePreview->topLevelItem(1)->text(1).contains("22 December"));
    EXPECT_EQ(ed.dialog.lvTimePreview->topLevelItemCount(), 8);
    EXPECT_EQ(ed.dialog.DurationBarCount(), 8);

    // An emptied field counts as a star, so the text keeps its seven fields and stays valid.
    ed.dialog.edSTDays->setText("");
    EXPECT_EQ(ed.dialog.CronText(), "0 0 8 * * 1-5 *");
    ed.dialog.edSTSeconds->setText("60");
    // The position in the joined text leads back to the field: 1 lies in the seconds, so that box
    // alone is tinted. With no valid schedule the next start shows dashes and the preview is
    // cleared.
    EXPECT_EQ(ed.dialog.StartTimeError(), 1);
    EXPECT_EQ(Background(ed.dialog.edSTSeconds), QColor(0xFF, 0xE6, 0xE6));
    EXPECT_NE(Background(ed.dialog.edSTMinutes), QColor(0xFF, 0xE6, 0xE6));
    EXPECT_EQ(ed.dialog.lblNextSTValue->text(), "---");
    EXPECT_EQ(ed.dialog.lvTimePreview->topLevelItemCount(), 0);
    ed.dialog.edSTSeconds->setText("0");
    ed.dialog.edSTWeekDays->setText("1-8");
    EXPECT_EQ(Background(ed.dialog.edSTWeekDays), QColor(0xFF, 0xE6, 0xE6));

    // A window that began 30 minutes ago is still running: shown first.
    ed.dialog.edSTWeekDays->setText("*");
    // With the clock at 12:00, a start at 11:30 and a length of one hour, the window lasts until
    // 12:30. A search from now on would first find tomorrow's start.
    ed.dialog.edSTHours->setText("11");
    ed.dialog.edSTMinutes->setText("30");
    ed.dialog.edtDDays->setValue(0);
    ed.dialog.edtDHours->setValue(1);
    EXPECT_TRUE(
        ed.dialog.lvTimePreview->topLevelItem(0)->text(1).endsWith("18 December 2026   11:30:00"));
}

TEST(ScheduleItemEditor, ValidationAndStoring) {
    TASSendSMS sms;
    ScheduleEditor ed(sms);
    ed.states.Add(ed.State("A", "0 0 0 * * * *", 1));
    ed.states.Add(ed.State("B", "0 0 6 * * * *", 1));
    TASScheduleItem other(&sms.Schedule(), &ed.states);
    other.ActivityStateID = 1;
    other.SetRecipientsText("999");
    sms.Schedule().Add(other);  // id 0, references B
    ed.item.ActivityStateID = 0;
    // Keeps the edited entry apart from the stored one, which has id 0, when the check looks for
    // other entries using the same state.
    ed.item.ID = 5;
    ed.dialog.SetActivityStates(nullptr);
    ed.dialog.SetActivityStates(&ed.states);
    ed.dialog.SetScheduleItem(&ed.item);

    ed.dialog.btnOKClick();
    EXPECT_NE(ed.dialog.result(), QDialog::Accepted);
    ASSERT_EQ(ed.boxes.Count(), 1);
    EXPECT_EQ(ed.boxes.Asked()[0].text, "Please specify valid recipients!");
    // An empty field yields 0 here although OK refuses it; this result only points at a malformed
    // recipient.
    EXPECT_EQ(ed.dialog.RecipientsResult(), 0);

    ed.dialog.cbRecipients->setEditText("+123, 45a");
    // The second recipient, "45a", is the faulty one. Spaces after the comma are not the problem.
    EXPECT_EQ(ed.dialog.RecipientsResult(), 2);
    ed.dialog.cbRecipients->setEditText("+123,456");
    EXPECT_EQ(ed.dialog.RecipientsResult(), 0);

    ed.dialog.cbActStates->setCurrentIndex(1);  // B: used by the other entry
    // Within one schedule a state may be used by one entry only, and B already belongs to the
    // stored entry.
    EXPECT_EQ(ed.dialog.ValidateScheduleItem(), -4);
    ed.dialog.cbActStates->setCurrentIndex(0);  // back to the entry's own state
    EXPECT_EQ(ed.dialog.ValidateScheduleItem(), 0);
    ed.dialog.edSTHours->setText("7");
    ed.dialog.btnOKClick();
    EXPECT_EQ(ed.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(ed.item.ActivityStateID, 0);
    EXPECT_EQ(ed.item.Recipients, (QStringList{"+123", "456"}));
    // The start time is kept in the activity state and not in the entry, so the edited hour lands
    // in state A.
    EXPECT_EQ(ed.states.At(0)->FromTime.CronFormat(), "0 0 7 * * * *");
    // The recipients are remembered for the kind.
    auto store = OpenSettings(SettingsScope::User, "SMSRecipients");
    EXPECT_EQ(store->value("Item0").toString(), "+123,456");
}

// An empty days box must not leave a gap: "0 0 8  * 1-5 *" would have six fields and be refused on
// reading. It is stored as a star, and the spaces around the star in the months box are dropped.
TEST(ScheduleItemEditor, AnEmptiedFieldIsStoredAsAStar) {
    TASSendSMS sms;
    ScheduleEditor ed(sms);
    ed.states.Add(ed.State("Work", "0 0 8 1 * 1-5 *", 1));
    ed.item.ActivityStateID = 0;
    ed.dialog.SetActivityStates(nullptr);
    ed.dialog.SetActivityStates(&ed.states);
    ed.dialog.SetScheduleItem(&ed.item);
    ed.dialog.edSTDays->setText("");
    ed.dialog.edSTMonths->setText("  *  ");
    ed.dialog.cbRecipients->setEditText("+123");
    ed.dialog.btnOKClick();
    ASSERT_EQ(ed.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(ed.states.At(0)->FromTime.CronFormat(), "0 0 8 * * 1-5 *");
    EXPECT_EQ(TCronSchedule::Validate(ed.states.At(0)->FromTime.CronFormat()), 0);
    // Goes through the XML writer as well, since the saved document is what a later start has to
    // read.
    TActivityStatesXMLStor stor;
    QString xml;
    ASSERT_EQ(stor.Serialize(xml, ed.states), 0);
    EXPECT_TRUE(xml.contains("<FromTime>0 0 8 * * 1-5 *</FromTime>")) << xml.toStdString();
    // The next editor shows the stored fields.
    ed.dialog.SetScheduleItem(nullptr);
    ed.dialog.SetScheduleItem(&ed.item);
    EXPECT_EQ(ed.dialog.edSTDays->text(), "*");
    EXPECT_EQ(ed.dialog.CronText(), "0 0 8 * * 1-5 *");
}

// The check returns -2 without a state, -4 when another entry uses the state and -3 for bad
// recipients. Only the first two open the drop-down, to show where the choice must be made.
TEST(ScheduleItemEditor, FailedChecksDropTheStateListDown) {
    TASSendSMS sms;
    ScheduleEditor ed(sms);
    ed.states.Add(ed.State("A", "0 0 0 * * * *", 1));
    ed.states.Add(ed.State("B", "0 0 6 * * * *", 1));
    TASScheduleItem other(&sms.Schedule(), &ed.states);
    other.ActivityStateID = 1;
    other.SetRecipientsText("999");
    sms.Schedule().Add(other);
    ed.item.ID = 5;
    ed.item.ActivityStateID = -1;
    ed.dialog.SetActivityStates(nullptr);
    ed.dialog.SetActivityStates(&ed.states);
    ed.dialog.SetScheduleItem(&ed.item);
    // The drop-down can be seen only if the dialog itself is shown.
    ed.dialog.show();
    ed.dialog.cbRecipients->setEditText("+123");
    EXPECT_EQ(ed.dialog.ValidateScheduleItem(), -2);
    EXPECT_TRUE(ed.dialog.cbActStates->view()->isVisible());
    // Closed by hand between the checks, as a list left open would make the next visibility test
    // pass by itself.
    ed.dialog.cbActStates->hidePopup();
    ed.dialog.cbActStates->setCurrentIndex(1);
    EXPECT_EQ(ed.dialog.ValidateScheduleItem(), -4);
    EXPECT_TRUE(ed.dialog.cbActStates->view()->isVisible());
    ed.dialog.cbActStates->hidePopup();
    // A failed recipients check does not.
    ed.dialog.cbActStates->setCurrentIndex(0);
    ed.dialog.cbRecipients->setEditText("");
    EXPECT_EQ(ed.dialog.ValidateScheduleItem(), -3);
    EXPECT_FALSE(ed.dialog.cbActStates->view()->isVisible());
}

TEST(ScheduleItemEditor, RemovingStatesMovesTheSelection) {
    TASSendEmail email;
    ScheduleEditor ed(email);
    for (const char* n : {"A", "B", "C"}) ed.states.Add(ed.State(n, "0 0 0 * * * *", 1));
    ed.dialog.SetActivityStates(nullptr);
    ed.dialog.SetActivityStates(&ed.states);
    ed.dialog.SetScheduleItem(&ed.item);
    EXPECT_FALSE(ed.dialog.grpDuration->isEnabled());
    EXPECT_EQ(ed.dialog.ValidateScheduleItem(), -2);
    ed.dialog.cbActStates->setCurrentIndex(0);
    // Removes the selected state from the list itself. The selection moves on to the one that
    // takes its place, so after A it is B.
    ed.dialog.actRemoveExecute();
    EXPECT_EQ(ed.dialog.cbActStates->currentText(), "B");
    EXPECT_EQ(ed.states.Count(), 2);
    ed.dialog.actRemoveExecute();
    ed.dialog.actRemoveExecute();
    // With the last state gone nothing is selected, and the start time can no longer be edited.
    EXPECT_EQ(ed.dialog.cbActStates->currentIndex(), -1);
    EXPECT_FALSE(ed.dialog.grpStartTime->isEnabled());
    EXPECT_EQ(ed.states.Count(), 0);

    ed.dialog.cbRecipients->setEditText("ANN@EXAMPLE.COM");
    // The schedule belongs to an e-mail action, so recipients are checked as mail addresses here,
    // and capital letters are accepted.
    EXPECT_EQ(ed.dialog.RecipientsResult(), 0);
}

}  // namespace
}  // namespace tervane
