// The main window as the hub of the window messages: every message, window
// command and object hand-over reaches the frame operation it stands for, in
// order; the close query, the page-leaving questions and the advanced mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <string>
#include <thread>
#include <vector>

#include "app/AdvancedPassword.h"
#include "app/MainFormLinks.h"
#include "app/Main_Form.h"
#include "app/PasswordForm.h"
#include "app/splash.h"
#include "config/AlarmConfFrame.h"
#include "config/DevConfFrame.h"
#include "config/groupConfigFrame.h"
#include "config/settingsFrame.h"
#include "core/common/WindowMessages.h"
#include "core/common/statusLog.h"
#include "core/model/DevListV4.h"
#include "panels/Visual_Frame.h"
#include "tests/support/TestSupport.h"
#include "views/currFrame.h"
#include "views/repFrame.h"

using namespace tervane;

namespace {

using Calls = std::vector<std::string>;

// A bool converts to 0 or 1 here, so switching something on is recorded as "(1)".
std::string Num(std::intptr_t value) {
    return std::to_string(value);
}
template <class T>
std::string Ptr(T* pointer) {
    // Written as the same decimal number that Num gives for a pointer carried in a message, so a
    // recorded pointer can be compared with the wParam or lParam it came from.
    return Num(reinterpret_cast<std::intptr_t>(pointer));
}

// Frames that write down every operation the main window asks of them.
class RecCurrent : public TCurrentFrame {
  public:
    // Calls that the base constructor makes to virtual methods still run the base versions, so
    // only calls made after construction reach the list. The overrides do not call the base, which
    // means the real work of these operations is left out.
    RecCurrent(QWidget* parent, Calls& calls) : TCurrentFrame(parent), calls_(calls) {}
    void Localize() override { calls_.push_back("Current.Localize"); }
    // Only the pointer's value is written down and nothing is read through it, so a test may pass
    // any address.
    void SetMainDB(TMainDBParamsV4* db) override {
        calls_.push_back("Current.SetMainDB(" + Ptr(db) + ")");
    }
    void SetChartThread(TCurrChartThr* thread) override {
        calls_.push_back("Current.SetChartThread(" + Ptr(thread) + ")");
    }
    void HandleTableUpdate(std::intptr_t w, std::intptr_t l) override {
        calls_.push_back("Current.HandleTableUpdate(" + Num(w) + "," + Num(l) + ")");
    }
    void HandleChartProgress(std::intptr_t w, std::intptr_t l) override {
        calls_.push_back("Current.HandleChartProgress(" + Num(w) + "," + Num(l) + ")");
    }
    void ShowErrorsPage() override {
        calls_.push_back("Current.ShowErrorsPage");
        // Remembers which thread ran the handler, for the test that sends this message from a
        // worker thread.
        errorsShownOnGui = IsGuiThread();
    }
    bool errorsShownOnGui = false;
    void RefreshChannelLists() override { calls_.push_back("Current.RefreshChannelLists"); }
    void RefreshGroupTree() override { calls_.push_back("Current.RefreshGroupTree"); }
    void MeasureButtonClick() override { calls_.push_back("Current.MeasureButtonClick"); }

  private:
    // A reference to the list shared by the frames, the links and the wizard of one form, so the
    // order of calls between different objects can be compared too.
    Calls& calls_;
};

class RecVisual : public TVisualFrame {
  public:
    RecVisual(QWidget* parent, Calls& calls) : TVisualFrame(parent), calls_(calls) {}
    // The edit mode is the visual panel's part of the advanced mode, so this call appears among
    // the SetAdvancedMode calls of the other frames.
    void SetEditMode(bool on) override { calls_.push_back("Visual.SetEditMode(" + Num(on) + ")"); }
    void ArrangeToolbars() override { calls_.push_back("Visual.ArrangeToolbars"); }
    void SetShown(bool on) override { calls_.push_back("Visual.SetShown(" + Num(on) + ")"); }

  private:
    Calls& calls_;
};

class RecReport : public TReportFrame {
  public:
    RecReport(QWidget* parent, Calls& calls) : TReportFrame(parent), calls_(calls) {}
    void Localize() override { calls_.push_back("Report.Localize"); }
    void SetMainDB(TMainDBParamsV4* db) override {
        calls_.push_back("Report.SetMainDB(" + Ptr(db) + ")");
    }
    void SetReportThread(TReportThr* thread) override {
        calls_.push_back("Report.SetReportThread(" + Ptr(thread) + ")");
    }
    void RefreshChannelList() override { calls_.push_back("Report.RefreshChannelList"); }
    void RefreshGroupTree() override { calls_.push_back("Report.RefreshGroupTree"); }
    // Both message parameters are kept unchanged, which shows that the window passes the progress
    // on without decoding it for the page.
    void HandleReportProgress(std::intptr_t w, std::intptr_t l) override {
        calls_.push_back("Report.HandleReportProgress(" + Num(w) + "," + Num(l) + ")");
    }

  private:
    Calls& calls_;
};

// Holds the unsaved state that the main window asks about before a page is left. The tests set it
// directly, so that the setting up records no call.
class RecDevSet : public TDevSetFr {
  public:
    RecDevSet(QWidget* parent, Calls& calls) : TDevSetFr(parent), calls_(calls) {}
    // Apply and revert are only recorded and leave modified as it is; the flag falls only when the
    // window itself calls settingsChanged(false).
    void ApplyBTClick() override { calls_.push_back("DevSet.ApplyBTClick"); }
    void RevertBTClick() override { calls_.push_back("DevSet.RevertBTClick"); }
    void settingsChanged(bool on) override {
        calls_.push_back("DevSet.settingsChanged(" + Num(on) + ")");
        // The new value must be kept, or the next page change would find the frame still modified
        // and ask again.
        modified = on;
    }
    bool Modified() const override { return modified; }
    bool modified = false;

  private:
    Calls& calls_;
};

class RecDevConfig : public TdevConfigFr {
  public:
    RecDevConfig(QWidget* parent, Calls& calls) : TdevConfigFr(parent), calls_(calls) {
        // The base constructor has already made a real settings frame. It is deleted, which also
        // takes it out of its parent's children and drops its signal connections, and a recording
        // one is put in its place.
        delete DevSetFr;
        DevSetFr = new RecDevSet(this, calls);
    }
    void Refresh() override { calls_.push_back("DevConfig.Refresh"); }
    void RefreshTree() override { calls_.push_back("DevConfig.RefreshTree"); }
    void SetMeasureLog(TMeasureLog* log) override {
        calls_.push_back("DevConfig.SetMeasureLog(" + Ptr(log) + ")");
    }

  private:
    Calls& calls_;
};

class RecDevConf : public TDevConfFr {
  public:
    RecDevConf(QWidget* parent, Calls& calls) : TDevConfFr(parent), calls_(calls) {
        // The same exchange one level higher: the new RecDevConfig replaces its own DevSetFr in
        // turn, so the whole chain devConfigFr to DevSetFr is made of recording frames and can be
        // cast to them.
        delete devConfigFr;
        devConfigFr = new RecDevConfig(this, calls);
    }
    void Localize() override { calls_.push_back("DevConf.Localize"); }
    void SetParams(TMainDBParamsV4* db) override {
        calls_.push_back("DevConf.SetParams(" + Ptr(db) + ")");
    }
    void UpdateButtons() override { calls_.push_back("DevConf.UpdateButtons"); }
    // This frame takes a 32-bit integer where the others take a bool; the recorded text is "(0)"
    // or "(1)" in both cases.
    void SetAdvancedMode(std::int32_t on) override {
        calls_.push_back("DevConf.SetAdvancedMode(" + Num(on) + ")");
    }

  private:
    Calls& calls_;
};

class RecGroups : public TgroupConfigFr {
  public:
    RecGroups(QWidget* parent, Calls& calls) : TgroupConfigFr(parent), calls_(calls) {}
    void SetParams(TMainDBParamsV4* db) override {
        calls_.push_back("Groups.SetParams(" + Ptr(db) + ")");
    }
    // RefreshAll belongs to a change of the devices and RefreshTree to a change of the groups;
    // recording them apart lets a test tell the two routes from each other.
    void RefreshAll() override { calls_.push_back("Groups.RefreshAll"); }
    void RefreshTree() override { calls_.push_back("Groups.RefreshTree"); }

  private:
    Calls& calls_;
};

class RecAlarms : public TAlarmConfFr {
  public:
    RecAlarms(QWidget* parent, Calls& calls) : TAlarmConfFr(parent), calls_(calls) {}
    void Localize() override { calls_.push_back("Alarms.Localize"); }
    void SetParams(TMainDBParamsV4* db) override {
        calls_.push_back("Alarms.SetParams(" + Ptr(db) + ")");
    }
    void SetAdvancedMode(bool on) override {
        calls_.push_back("Alarms.SetAdvancedMode(" + Num(on) + ")");
    }
    void RefreshList() override { calls_.push_back("Alarms.RefreshList"); }

  private:
    Calls& calls_;
};

class RecSettings : public TsettingsFr {
  public:
    RecSettings(QWidget* parent, Calls& calls) : TsettingsFr(parent), calls_(calls) {}
    void BuildRows() override { calls_.push_back("Settings.BuildRows"); }
    void UpdateButtons() override { calls_.push_back("Settings.UpdateButtons"); }
    void SetParams(TMainDBParamsV4* db) override {
        calls_.push_back("Settings.SetParams(" + Ptr(db) + ")");
    }
    void Reload() override { calls_.push_back("Settings.Reload"); }
    void SetAdvancedMode(bool on) override {
        calls_.push_back("Settings.SetAdvancedMode(" + Num(on) + ")");
    }
    void ApplyBTClick() override { calls_.push_back("Settings.ApplyBTClick"); }
    void revertBTClick() override { calls_.push_back("Settings.revertBTClick"); }
    // Answers from the flag below instead of looking at the real grid, so no cell has to be edited
    // to make the page count as changed.
    bool GridModified() const override { return modified; }
    // Records the call and also follows it, so that the question before leaving the page is not
    // repeated once the window has cleared the flag.
    void SetGridModified(bool on) override {
        calls_.push_back("Settings.SetGridModified(" + Num(on) + ")");
        modified = on;
    }
    bool modified = false;

  private:
    Calls& calls_;
};

class RecInfo : public TInfoFr {
  public:
    RecInfo(QWidget* parent, Calls& calls) : TInfoFr(parent), calls_(calls) {}
    void FillAboutInfo() override { calls_.push_back("Info.FillAboutInfo"); }

  private:
    Calls& calls_;
};

// The factory the main window takes its pages from. Each method returns a recording frame with the
// given parent, which owns it in the Qt way. The methods are const but can still pass calls_ on
// for writing, because it is a reference.
class RecFrames : public TMainFormFrames {
  public:
    explicit RecFrames(Calls& calls) : calls_(calls) {}
    TCurrentFrame* MakeCurrentFrame(QWidget* p) const override { return new RecCurrent(p, calls_); }
    TVisualFrame* MakeVisualFrame(QWidget* p) const override { return new RecVisual(p, calls_); }
    TReportFrame* MakeReportFrame(QWidget* p) const override { return new RecReport(p, calls_); }
    TDevConfFr* MakeDevConfFrame(QWidget* p) const override { return new RecDevConf(p, calls_); }
    TgroupConfigFr* MakeGroupConfigFrame(QWidget* p) const override {
        return new RecGroups(p, calls_);
    }
    TAlarmConfFr* MakeAlarmConfFrame(QWidget* p) const override { return new RecAlarms(p, calls_); }
    TsettingsFr* MakeSettingsFrame(QWidget* p) const override { return new RecSettings(p, calls_); }
    TInfoFr* MakeInfoFrame(QWidget* p) const override { return new RecInfo(p, calls_); }

  private:
    Calls& calls_;
};

class FakeLinks : public TMainFormLinks {
  public:
    explicit FakeLinks(Calls& calls) : calls_(calls) {}
    void RequestClose() override { calls_.push_back("Links.RequestClose"); }
    // Reports success at all times; the tests check only that the call was made.
    bool ResyncTime() override {
        calls_.push_back("Links.ResyncTime");
        return true;
    }
    void RequestTableReload() override { calls_.push_back("Links.RequestTableReload"); }
    bool DataLoggerInfo(TDataLoggerInfo& info) override {
        calls_.push_back("Links.DataLoggerInfo");
        // Filled in even when the result is false, so a window that ignored the result would show
        // this data and be noticed.
        info = logger;
        return hasLogger;
    }
    // Says whether there is a logger object at all; logger.present says whether that object found
    // a device. The label treats the two cases differently.
    bool hasLogger = false;
    TDataLoggerInfo logger;

  private:
    Calls& calls_;
};

class FakeWizard : public TInstallWizardLink {
  public:
    explicit FakeWizard(Calls& calls) : calls_(calls) {}
    void SetParams(TMainDBParamsV4* db) override {
        calls_.push_back("Wizard.SetParams(" + Ptr(db) + ")");
    }
    // The window has to take the list out of the model and pass that on, not the model it received
    // with the message.
    void SetInstallUnitList(TUnitListV4* units) override {
        calls_.push_back("Wizard.SetInstallUnitList(" + Ptr(units) + ")");
    }
    void ShowWizard() override { calls_.push_back("Wizard.ShowWizard"); }
    void HideWizard() override { calls_.push_back("Wizard.HideWizard"); }

  private:
    Calls& calls_;
};

// Answers the password dialog when it appears, as a user would.
class PasswordTyper {
  public:
    // The click that opens the dialog does not return until the dialog is closed, so the answer
    // has to come from inside the dialog's own event loop. The timer runs there too and looks for
    // the dialog on every tick.
    PasswordTyper() {
        timer_.setInterval(5);
        // Connected without a receiver object: the connection ends with timer_, which is a member,
        // so the captured this stays valid as long as the lambda can run.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<TPasswordDlg*>(QApplication::activeModalWidget());
            // No modal window, or a modal window of another kind, gives null, and the next tick
            // looks again.
            if (dialog == nullptr) return;
            ++shown;
            // Checked before anything is typed and combined over all showings, so a single dialog
            // that opened with old text or with the focus elsewhere leaves the flag false.
            clearedAndFocused = clearedAndFocused && dialog->Password->text().isEmpty() &&
                                dialog->focusWidget() == dialog->Password;
            if (cancel) {
                dialog->CancelBtn->click();
            } else {
                dialog->Password->setText(text);
                dialog->OKBtn->click();
            }
        });
        timer_.start();
    }
    QString text;
    bool cancel = false;
    int shown = 0;
    bool clearedAndFocused = true;

  private:
    QTimer timer_;
};

// One main window made of recording frames. A test sends it a message or works its widgets, then
// compares the calls collected since the last Take.
class MainFormRouting : public ::testing::Test {
  protected:
    void SetUp() override {
        TStatusLog::Instance().Clear();
        form = std::make_unique<TMainForm>(QStringList{}, nullptr, &frames);
        form->SetLinks(&links);
        form->SetInstallWizard(&wizard);
        // Drops what the construction and the two setters recorded, so that each test starts from
        // an empty list; the construction has a test of its own.
        calls.clear();
    }
    void TearDown() override {
        // The window goes first, so that anything it might log on the way out is cleared as well.
        form.reset();
        TStatusLog::Instance().Clear();
    }
    // Hands over the calls so far and leaves the list empty. The swap keeps the same list object,
    // to which the frames hold references.
    Calls Take() {
        Calls taken;
        taken.swap(calls);
        return taken;
    }

    // Declared ahead of the window, so the temporary settings are in place when it is made and
    // stay until after it is gone.
    test::TempSettings settings;
    test::MessageBoxAnswers boxes;
    Calls calls;
    RecFrames frames{calls};
    FakeLinks links{calls};
    FakeWizard wizard{calls};
    std::unique_ptr<TMainForm> form;
};

// The calls expected after the devices changed, in this order. The table reload is asked for
// first, before the pages refresh their lists.
const Calls kApplyDevices = {"Links.RequestTableReload",  "Current.RefreshChannelLists",
                             "Report.RefreshChannelList", "Groups.RefreshAll",
                             "DevConf.UpdateButtons",     "DevConfig.RefreshTree"};
const Calls kGroupViews = {"Current.RefreshGroupTree", "Report.RefreshGroupTree",
                           "Groups.RefreshTree"};

// The first list is taken by value and extended, so the shared constants stay unchanged.
Calls Join(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// Pins name, number and order of the routes; a renumbered or moved message fails even if sender
// and receiver still agree with each other.
TEST(MainFormRoutes, EveryMessageOfTheMainWindowKeepsItsNumber) {
    std::vector<std::pair<std::string, unsigned>> table;
    for (const TMessageRoute& route : TMainForm::Routes())
        table.emplace_back(route.name, route.msg);
    // The numbers are written out instead of using the constants, which would change along with
    // the code under test. The window's own messages run without a gap from WM_APP + 100 (0x8064)
    // to WM_APP + 112 (0x8070); WM_TIMECHANGE is numbered by Windows.
    const std::vector<std::pair<std::string, unsigned>> expected = {
        {"UM_DEVICES_REPLACED", 0x8064}, {"UM_INSTALL_LIST_CHANGED", 0x8065},
        {"UM_GROUPS_CHANGED", 0x8066},   {"UM_PAGE_NOTIFY", 0x8067},
        {"UM_FORM_COMMAND", 0x8068},     {"UM_VIEW_STATE", 0x8069},
        {"UM_ERROR_RAISED", 0x806A},     {"UM_ATTACH_OBJECT", 0x806B},
        {"UM_TABLE_UPDATE", 0x806C},     {"UM_LOGGER_INFO", 0x806D},
        {"UM_CONFIG_CHANGED", 0x806E},   {"UM_SETTINGS_CHANGED", 0x806F},
        {"UM_ALARMS_CHANGED", 0x8070},   {"WM_TIMECHANGE", 0x001E},
    };
    EXPECT_EQ(table, expected);
}

TEST_F(MainFormRouting, CreationInitialisesThePagesInOrder) {
    // A second window with its own list is needed, because SetUp has cleared the calls of the
    // fixture's window.
    Calls created;
    RecFrames recorder(created);
    TMainForm other(QStringList{}, nullptr, &recorder);
    const Calls expected = {// the frames, then the current page's change
                            "Settings.BuildRows", "DevConf.Localize", "Current.Localize",
                            "Report.Localize", "Alarms.Localize", "Info.FillAboutInfo",
                            // after the settings were read
                            "Settings.BuildRows", "Settings.UpdateButtons", "DevConfig.Refresh",
                            "DevConf.SetAdvancedMode(0)", "Settings.SetAdvancedMode(0)",
                            "Visual.SetEditMode(0)", "Alarms.SetAdvancedMode(0)",
                            "Info.FillAboutInfo"};
    // The comparison is exact, so a step done twice counts: the rows are built and the about page
    // filled once with the frames and once more after the settings were read.
    EXPECT_EQ(created, expected);
    EXPECT_FALSE(other.AdvancedModeOn());
    EXPECT_EQ(other.CurrentPage(), TMainForm::kPageCurrent);
}

TEST_F(MainFormRouting, EachMessageReachesItsHandler) {
    TTypeListV4 types;
    // A real model and not just an address, because the install-list case reads InstallList from
    // it.
    TMainDBParamsV4 model(&types, nullptr);
    const auto db = reinterpret_cast<std::intptr_t>(&model);
    // The page coded into wParam decides which frame gets the progress; the rest of the code and
    // lParam must arrive unchanged.
    const std::intptr_t report = ViewStateCode(VIEW_PAGE_REPORT, VIEW_CHART, VS_BUSY);
    const std::intptr_t chart = ViewStateCode(VIEW_PAGE_CURRENT, VIEW_ERRORS, VS_READY);
    struct Case {
        const char* what;
        unsigned msg;
        std::intptr_t wParam;
        std::intptr_t lParam;
        Calls expected;
    };
    // An empty list of calls is an expectation too: the message must have no recorded effect. This
    // covers a progress code with page 3, which is neither the report nor the current page,
    // messages meant for other windows, and WM_APP + 113, the first number after the table.
    const std::vector<Case> cases = {
        {"devices replaced", UM_DEVICES_REPLACED, db, 0, kApplyDevices},
        {"install list",
         UM_INSTALL_LIST_CHANGED,
         db,
         0,
         {"Wizard.SetInstallUnitList(" + Ptr(model.InstallList()) + ")"}},
        {"groups", UM_GROUPS_CHANGED, 0, 0, kGroupViews},
        {"page notice", UM_PAGE_NOTIFY, 3, 0, {}},
        {"report progress",
         UM_VIEW_STATE,
         report,
         45296,
         {"Report.HandleReportProgress(" + Num(report) + ",45296)"}},
        {"chart progress",
         UM_VIEW_STATE,
         chart,
         0,
         {"Current.HandleChartProgress(" + Num(chart) + ",0)"}},
        {"progress of no page",
         UM_VIEW_STATE,
         ViewStateCode(TViewPage(3), VIEW_TABLE, VS_BUSY),
         0,
         {}},
        {"error raised", UM_ERROR_RAISED, 0, 0, {"Current.ShowErrorsPage"}},
        {"table rows", UM_TABLE_UPDATE, 0, 4242, {"Current.HandleTableUpdate(0,4242)"}},
        {"table row count", UM_TABLE_UPDATE, 1, -1, {"Current.HandleTableUpdate(1,-1)"}},
        {"config changed", UM_CONFIG_CHANGED, db, 0, Join(kApplyDevices, kGroupViews)},
        {"settings changed", UM_SETTINGS_CHANGED, db, 0, {"Settings.Reload"}},
        {"alarms changed", UM_ALARMS_CHANGED, 0, 0, {"Alarms.RefreshList"}},
        {"time change", WM_TIMECHANGE, 0, 0, {"Links.ResyncTime"}},
        {"wizard step (not ours)", UM_INSTALL_STEP, 0, 0, {}},
        {"grid edit (not ours)", UM_PROPEDIT_BEGIN_EDIT, 0, 0, {}},
        {"unknown", WM_APP + 113, 1, 1, {}},
    };
    for (const Case& c : cases) {
        // SendMessage returns only after the handler has run, so the calls can be taken straight
        // away.
        SendMessage(form.get(), c.msg, c.wParam, c.lParam);
        EXPECT_EQ(Take(), c.expected) << c.what;
    }
    // AO_PARAMS was not sent in this test, so the window can only have the model from the messages
    // that carried it in wParam.
    EXPECT_EQ(form->Model(), &model);
}

TEST_F(MainFormRouting, AMessageFromAWorkerRunsOnTheGuiThreadWhileTheWorkerWaits) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        SendMessage(form.get(), UM_ERROR_RAISED, 0, 0);
        // Reached only when SendMessage has come back, which is after the handler has run on the
        // GUI thread.
        done = true;
    });
    // The wait has to keep the GUI thread handling events. A plain join at this point would block
    // both threads, since the worker waits for a message that only this thread can handle.
    ASSERT_TRUE(test::WaitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(Take(), Calls{"Current.ShowErrorsPage"});
    // The cast holds because RecFrames made the frame.
    EXPECT_TRUE(static_cast<RecCurrent*>(form->CurrentFrame)->errorsShownOnGui);
}

TEST_F(MainFormRouting, DataLoggerLabelFollowsTheLogger) {
    QLabel* label = form->DevConfFr->RegistratorLabel;
    // A text the window does not produce itself, so the check after the message can tell an
    // untouched label from a rewritten one.
    label->setText("as designed");
    links.hasLogger = false;  // no data logger object at all
    SendMessage(form.get(), UM_LOGGER_INFO, 0, 0);
    EXPECT_EQ(label->text(), "as designed");

    links.hasLogger = true;
    // 65536 + 1000 bytes is 64.98 kB at 1024 bytes each, and the label says 64: the size is cut
    // off, not rounded up to 65.
    links.logger = {true, 2, 5, 65536 + 1000};
    SendMessage(form.get(), UM_LOGGER_INFO, 0, 0);
    EXPECT_EQ(label->text(), "Data logger: ver.2.5 (64kB)");

    links.logger.present = false;
    SendMessage(form.get(), UM_LOGGER_INFO, 0, 0);
    EXPECT_EQ(label->text(), "Data logger: NONE");
    // The form is not shown in this test, so isVisible would be false in any case; isHidden is
    // true only because the label itself was hidden.
    EXPECT_TRUE(label->isHidden());
}

TEST_F(MainFormRouting, WindowCommandsAndTheCodesThatDoNothing) {
    TSplashScreenForm splash;
    form->SetSplash(&splash);
    auto command = [&](int code) { SendMessage(form.get(), UM_FORM_COMMAND, code, 0); };

    // Checked before the command, so that the change to true can be put down to showing the main
    // window.
    EXPECT_FALSE(TStatusLog::Instance().ItemsShown());
    command(FC_SHOW_MAIN);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(TStatusLog::Instance().ItemsShown());
    command(FC_SHOW_SPLASH);
    EXPECT_TRUE(splash.isVisible());
    command(FC_HIDE_SPLASH);
    EXPECT_FALSE(splash.isVisible());
    command(FC_SHOW_INSTALL);
    command(FC_HIDE_INSTALL);
    command(FC_VISUAL_SHOW);
    command(FC_VISUAL_HIDE);
    // Showing and hiding the main window or the splash adds nothing to this list; only the wizard
    // and the visual panel are told.
    EXPECT_EQ(Take(), (Calls{"Wizard.ShowWizard", "Wizard.HideWizard", "Visual.SetShown(1)",
                             "Visual.SetShown(0)"}));

    // FC_SHOW_TAB has a name but no effect, and the other values are not commands. The window is
    // visible during the loop, so a code that wrongly hid it would show.
    for (int code : {int(FC_SHOW_TAB), 11, 12, 255, 0, -1}) {
        command(code);
        EXPECT_TRUE(form->isVisible()) << code;
        EXPECT_TRUE(Take().empty()) << code;
    }
    // Comes last, because the loop above needs a visible window.
    command(FC_HIDE_MAIN);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainFormRouting, ObjectHandOverInTheOrderOfThePages) {
    // Only the four different addresses are used, so two hand-overs that were mixed up would show
    // as different numbers in the recorded calls.
    int objects[4];
    const auto root = reinterpret_cast<std::intptr_t>(&objects[0]);
    SendMessage(form.get(), UM_ATTACH_OBJECT, AO_PARAMS, root);
    const std::string r = Num(root);
    // One message goes to seven receivers in this fixed order, the wizard included, although it is
    // no page of the window.
    EXPECT_EQ(Take(), (Calls{"Groups.SetParams(" + r + ")", "DevConf.SetParams(" + r + ")",
                             "Current.SetMainDB(" + r + ")", "Report.SetMainDB(" + r + ")",
                             "Wizard.SetParams(" + r + ")", "Alarms.SetParams(" + r + ")",
                             "Settings.SetParams(" + r + ")"}));
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(form->Model()), root);

    const auto log = reinterpret_cast<std::intptr_t>(&objects[1]);
    const auto chart = reinterpret_cast<std::intptr_t>(&objects[2]);
    const auto report = reinterpret_cast<std::intptr_t>(&objects[3]);
    // Unlike the model, each of these objects goes to a single frame.
    SendMessage(form.get(), UM_ATTACH_OBJECT, AO_MEASURE_LOG, log);
    SendMessage(form.get(), UM_ATTACH_OBJECT, AO_CHART_THREAD, chart);
    SendMessage(form.get(), UM_ATTACH_OBJECT, AO_REPORT_THREAD, report);
    EXPECT_EQ(Take(), (Calls{"DevConfig.SetMeasureLog(" + Num(log) + ")",
                             "Current.SetChartThread(" + Num(chart) + ")",
                             "Report.SetReportThread(" + Num(report) + ")"}));

    // Unknown codes and empty hand-overs change nothing.
    SendMessage(form.get(), UM_ATTACH_OBJECT, 5, log);
    SendMessage(form.get(), UM_ATTACH_OBJECT, 0, log);
    // A null model is ignored as a whole: the pages are not told, and the window keeps the model
    // it had.
    SendMessage(form.get(), UM_ATTACH_OBJECT, AO_PARAMS, 0);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(form->Model()), root);
}

TEST_F(MainFormRouting, CloseIsAlwaysRefusedAndAsksTheLogicThreadToFinish) {
    form->show();
    // QWidget::close returns false when the window has refused the close event. The window stays
    // open, and the request goes to the logic thread, which decides when to end.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Take(), Calls{"Links.RequestClose"});
}

TEST_F(MainFormRouting, LeavingWithUnsavedSettingsAsksAndCancelKeepsThePage) {
    auto* settingsFr = static_cast<RecSettings*>(form->SettingsFr);
    // Written to the field, not through SetGridModified, so the list of calls stays empty for the
    // check after Cancel.
    settingsFr->modified = true;
    // The answer is queued first, because the box comes up inside setCurrentIndex, before that
    // call returns.
    boxes.Answer(MsgResult::Cancel);
    form->MainPageControl->setCurrentIndex(TMainForm::kPageReports);
    // The tab has to be set back and the window's own page number has to stay. The count of one
    // box below also shows that the step back does not ask again.
    EXPECT_EQ(form->MainPageControl->currentIndex(), TMainForm::kPageCurrent);
    EXPECT_EQ(form->CurrentPage(), TMainForm::kPageCurrent);
    ASSERT_EQ(boxes.Count(), 1);
    const MessageBoxRequest asked = boxes.Asked()[0];
    EXPECT_EQ(asked.text, "Settings have been changed. Do you want to save changes?");
    EXPECT_EQ(asked.caption, "");
    EXPECT_EQ(asked.icon, MsgIcon::Question);
    EXPECT_EQ(asked.buttons, MsgButtons::YesNoCancel);
    // Cancel leaves the edits alone: neither apply nor revert was called.
    EXPECT_TRUE(Take().empty());

    boxes.Answer(MsgResult::No);
    form->MainPageControl->setCurrentIndex(TMainForm::kPageReports);
    EXPECT_EQ(form->CurrentPage(), TMainForm::kPageReports);
    // The window clears the flag itself after the revert, in this order; the recording frame's
    // revert would not clear it.
    EXPECT_EQ(Take(), (Calls{"Settings.revertBTClick", "Settings.SetGridModified(0)"}));
    EXPECT_FALSE(settingsFr->modified);

    // The answer before has cleared the flag, so it is raised again for the third way out. This
    // time the page left is the reports page: the question does not depend on standing on the
    // settings page.
    settingsFr->modified = true;
    boxes.Answer(MsgResult::Yes);
    form->MainPageControl->setCurrentIndex(TMainForm::kPageInfo);
    EXPECT_EQ(form->CurrentPage(), TMainForm::kPageInfo);
    EXPECT_EQ(Take(), (Calls{"Settings.ApplyBTClick", "Settings.SetGridModified(0)"}));
}

TEST_F(MainFormRouting, LeavingWithUnsavedDeviceSettingsAsksToo) {
    form->MainPageControl->setCurrentIndex(TMainForm::kPageConfiguration);
    // Follows the chain of exchanged frames down to the recorder, whose flag decides whether the
    // question comes.
    auto* devSet = static_cast<RecDevSet*>(form->DevConfFr->devConfigFr->DevSetFr);
    devSet->modified = true;
    boxes.Answer(MsgResult::Cancel);
    // The tabs inside the configuration page are guarded like the main ones; after Cancel the
    // devices tab is current again.
    form->pgcConfiguration->setCurrentIndex(TMainForm::kConfGroups);
    EXPECT_EQ(form->pgcConfiguration->currentIndex(), TMainForm::kConfDevices);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Asked()[0].text,
              "Device settings have been changed. Do you want to save changes?");
    EXPECT_EQ(boxes.Asked()[0].buttons, MsgButtons::YesNoCancel);
    // Drops whatever the tab changes and the refused one recorded, so the next check sees only the
    // effect of Yes.
    Take();

    boxes.Answer(MsgResult::Yes);
    form->pgcConfiguration->setCurrentIndex(TMainForm::kConfSettings);
    EXPECT_EQ(form->pgcConfiguration->currentIndex(), TMainForm::kConfSettings);
    EXPECT_EQ(Take(), (Calls{"DevSet.ApplyBTClick", "DevSet.settingsChanged(0)"}));

    devSet->modified = true;
    boxes.Answer(MsgResult::No);
    // The settings tab is the open one here, not the devices tab, and the question about the
    // devices still comes when the main page changes.
    form->MainPageControl->setCurrentIndex(TMainForm::kPageInfo);
    EXPECT_EQ(form->CurrentPage(), TMainForm::kPageInfo);
    EXPECT_EQ(Take(), (Calls{"DevSet.RevertBTClick", "DevSet.settingsChanged(0)"}));
    // Three changes with unsaved edits gave three boxes, so none of them asked twice.
    EXPECT_EQ(boxes.Count(), 3);
}

TEST_F(MainFormRouting, TheAdvancedButtonSitsOnTheConfigurationPageOrTheVisualPanel) {
    // A child widget counts as visible only when the windows around it are, so the form has to be
    // shown for the checks on the button.
    form->show();
    form->MainPageControl->setCurrentIndex(TMainForm::kPageConfiguration);
    // There is one button for both places, and it moves between the corners of two tab controls.
    // It starts on the configuration page.
    EXPECT_EQ(form->pgcConfiguration->cornerWidget(), form->AdvancedMode);
    EXPECT_TRUE(form->AdvancedMode->isVisible());
    EXPECT_EQ(form->AdvancedMode->text(), "Show advanced options");

    form->MainPageControl->setCurrentIndex(TMainForm::kPageCurrent);
    // Drops the calls of the page changes, so that the arranging of the toolbars can be checked
    // alone.
    Take();
    form->CurrentFrame->CurrPageControl->setCurrentWidget(form->CurrentFrame->TabSheet4);
    EXPECT_EQ(form->CurrentFrame->CurrPageControl->cornerWidget(), form->AdvancedMode);
    // A widget has one parent, so the corner it left must be empty; a second button would show up
    // here.
    EXPECT_EQ(form->pgcConfiguration->cornerWidget(), nullptr);
    EXPECT_TRUE(form->AdvancedMode->isVisible());
    EXPECT_EQ(Take(), Calls{"Visual.ArrangeToolbars"});

    form->CurrentFrame->CurrPageControl->setCurrentWidget(form->CurrentFrame->TabSheet1);
    // Leaving the panel brings the button back to the configuration tabs, although the
    // configuration page is not the current one.
    EXPECT_EQ(form->pgcConfiguration->cornerWidget(), form->AdvancedMode);
    EXPECT_EQ(form->CurrentFrame->CurrPageControl->cornerWidget(), nullptr);
}

TEST_F(MainFormRouting, AdvancedModeNeedsAConfiguredPasswordAndAYes) {
    // Each change of the mode tells four frames, in this order. Both lists are compared whole, so
    // a frame left in the old mode fails the test.
    const Calls off = {"DevConf.SetAdvancedMode(0)", "Settings.SetAdvancedMode(0)",
                       "Visual.SetEditMode(0)", "Alarms.SetAdvancedMode(0)"};
    const Calls on = {"DevConf.SetAdvancedMode(1)", "Settings.SetAdvancedMode(1)",
                      "Visual.SetEditMode(1)", "Alarms.SetAdvancedMode(1)"};
    // Runs for the whole test and answers each password dialog that a click opens; text and cancel
    // are set before the click.
    PasswordTyper typer;

    // Nothing configured: no text unlocks, not even an empty one.
    for (const char* typed : {"", "12345", "pbkdf2-sha256$1000$AAAA$AAAA"}) {
        // The last of the three has the form of a stored hash and is typed as plain text; it must
        // be refused like the others.
        typer.text = typed;
        form->AdvancedMode->click();
        EXPECT_FALSE(form->AdvancedModeOn()) << typed;
    }
    ASSERT_EQ(boxes.Count(), 3);
    EXPECT_EQ(boxes.Asked()[0].text, "Incorect password");
    EXPECT_EQ(boxes.Asked()[0].caption, "Authorization error");
    EXPECT_EQ(boxes.Asked()[0].icon, MsgIcon::Error);
    Take();

    // Stored after the window was made, so the window has to read the passwords when the button is
    // clicked. Two keys are filled, and either password is accepted below.
    settings.SetMachine(AdvancedPasswordKey(1), MakePasswordHash("open sesame", 1000));
    settings.SetMachine(AdvancedPasswordKey(2), MakePasswordHash("24680", 1000));

    typer.text = "Open sesame";  // letter case counts
    form->AdvancedMode->click();
    EXPECT_FALSE(form->AdvancedModeOn());
    EXPECT_EQ(boxes.Asked().back().text, "Incorect password");

    typer.text = "24680";
    // The right password alone is not enough: No to the warning leaves the mode off.
    boxes.Answer(MsgResult::No);
    form->AdvancedMode->click();
    EXPECT_FALSE(form->AdvancedModeOn());
    const MessageBoxRequest warning = boxes.Asked().back();
    EXPECT_EQ(warning.caption, "WARNING");
    EXPECT_TRUE(warning.text.startsWith("WARNING !\n"));
    EXPECT_TRUE(warning.text.endsWith("Are you sure to continue?"));
    EXPECT_EQ(warning.icon, MsgIcon::Warning);
    EXPECT_EQ(warning.buttons, MsgButtons::YesNo);
    // No is the default button, so pressing Enter without reading does not switch the mode on.
    EXPECT_EQ(warning.defaultButton, MsgResult::No);
    Take();

    typer.text = "open sesame";
    boxes.Answer(MsgResult::Yes);
    form->AdvancedMode->click();
    EXPECT_TRUE(form->AdvancedModeOn());
    EXPECT_EQ(form->AdvancedMode->text(), "Hide advanced options");
    EXPECT_EQ(Take(), on);

    // Switching off asks nothing.
    const int dialogs = typer.shown;
    const int asked = boxes.Count();
    form->AdvancedMode->click();
    EXPECT_FALSE(form->AdvancedModeOn());
    EXPECT_EQ(form->AdvancedMode->text(), "Show advanced options");
    EXPECT_EQ(typer.shown, dialogs);
    EXPECT_EQ(boxes.Count(), asked);
    EXPECT_EQ(Take(), off);

    // Cancel in the dialog: no box, still off.
    typer.cancel = true;
    form->AdvancedMode->click();
    EXPECT_FALSE(form->AdvancedModeOn());
    // A cancelled dialog is no wrong password, so the error box must stay away.
    EXPECT_EQ(boxes.Count(), asked);
    EXPECT_EQ(typer.shown, dialogs + 1);
    // Covers all showings in this test: text typed into an earlier dialog must not be there when
    // the next one opens.
    EXPECT_TRUE(typer.clearedAndFocused);
}
