/*
 * Builds the main window out of frames and keeps it in step with the rest of the program. The
 * constructor makes the widgets first, then FormCreate localizes them and restores the stored
 * settings and placement. Later changes arrive as numbered messages, which HandleMessage looks up
 * in the route table and turns into refreshes of the frames, while requests the other way go
 * through Links(). Two states are spread over the frames from here: the model pointer, received by
 * message, and the advanced mode. A page change is put back when PageMayChange refuses it because
 * of unsaved edits.
 */
#include "app/Main_Form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QVBoxLayout>
#include <initializer_list>

#include "app/AppIcon.h"
#include "app/MainFormLinks.h"
#include "app/PasswordForm.h"
#include "app/splash.h"
#include "app/statusLogFrame.h"
#include "config/AlarmConfFrame.h"
#include "config/DevConfFrame.h"
#include "config/groupConfigFrame.h"
#include "config/settingsFrame.h"
#include "core/common/WindowMessages.h"
#include "core/common/commonClass.h"
#include "core/common/statusLog.h"
#include "core/common/versionInfo.h"
#include "core/model/DevListV4.h"
#include "panels/Visual_Frame.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "platform/TimeChangeWatcher.h"
#include "platform/Translate.h"
#include "views/currFrame.h"
#include "views/repFrame.h"

namespace tervane {
namespace {

// The size the window has until ReadWindowPlacement finds a stored one.
constexpr int kDesignWidth = 631;
constexpr int kDesignHeight = 711;
constexpr int kMinWidth = 620;
constexpr int kMinHeight = 385;
// How much of the window must stay on the screen.
constexpr int kOnScreenMargin = 50;

// Goes through text, so a value stored as a number and one stored as a string both work. On a
// missing key or text such as "12a" it returns false and leaves value untouched.
bool ReadSettingsInt(QSettings& settings, const char* name, int& value) {
    const QVariant stored = settings.value(QLatin1String(name));
    if (!stored.isValid()) return false;
    bool ok = false;
    const int number = stored.toString().trimmed().toInt(&ok);
    if (!ok) return false;
    value = number;
    return true;
}

// Accepts true and false in either case, then falls back to a number, where anything but zero
// counts as true: "True" and "2" give true, "0" gives false. Other text, such as "yes", returns
// false and leaves value as it was.
bool ReadSettingsBool(QSettings& settings, const char* name, bool& value) {
    const QVariant stored = settings.value(QLatin1String(name));
    if (!stored.isValid()) return false;
    const QString text = stored.toString().trimmed().toLower();
    if (text == QLatin1String("true")) {
        value = true;
        return true;
    }
    if (text == QLatin1String("false")) {
        value = false;
        return true;
    }
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok) return false;
    value = number != 0;
    return true;
}

// A button whose size hint honours its minimum width: the tab widget lays
// its corner widget out by the hint.
class TCornerButton : public QPushButton {
  public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override { return QPushButton::sizeHint().expandedTo(minimumSize()); }
};

}  // namespace

// The factory methods return plain pointers; the parent passed in owns the frame through Qt and
// deletes it. BuildLayout calls them through a TMainFormFrames reference, so a caller of the
// constructor can supply its own set of frames.
TCurrentFrame* TMainFormFrames::MakeCurrentFrame(QWidget* parent) const {
    return new TCurrentFrame(parent);
}
TVisualFrame* TMainFormFrames::MakeVisualFrame(QWidget* parent) const {
    return new TVisualFrame(parent);
}
TReportFrame* TMainFormFrames::MakeReportFrame(QWidget* parent) const {
    return new TReportFrame(parent);
}
TDevConfFr* TMainFormFrames::MakeDevConfFrame(QWidget* parent) const {
    return new TDevConfFr(parent);
}
TgroupConfigFr* TMainFormFrames::MakeGroupConfigFrame(QWidget* parent) const {
    return new TgroupConfigFr(parent);
}
TAlarmConfFr* TMainFormFrames::MakeAlarmConfFrame(QWidget* parent) const {
    return new TAlarmConfFr(parent);
}
TsettingsFr* TMainFormFrames::MakeSettingsFrame(QWidget* parent) const {
    return new TsettingsFr(parent);
}
TInfoFr* TMainFormFrames::MakeInfoFrame(QWidget* parent) const {
    return new TInfoFr(parent);
}

// The table is built on the first call and shared by all forms. HandleMessage takes the first row
// that matches, so a second row for the same message would never run.
const std::vector<TMessageRoute>& TMainForm::Routes() {
    static const std::vector<TMessageRoute> routes = {
        {UM_DEVICES_REPLACED, "UM_DEVICES_REPLACED", &TMainForm::OnDevicesReplaced},
        {UM_INSTALL_LIST_CHANGED, "UM_INSTALL_LIST_CHANGED", &TMainForm::OnInstallListChanged},
        {UM_GROUPS_CHANGED, "UM_GROUPS_CHANGED", &TMainForm::OnGroupsChanged},
        {UM_PAGE_NOTIFY, "UM_PAGE_NOTIFY", &TMainForm::OnPageNotify},
        {UM_FORM_COMMAND, "UM_FORM_COMMAND", &TMainForm::OnFormCommand},
        {UM_VIEW_STATE, "UM_VIEW_STATE", &TMainForm::OnViewState},
        {UM_ERROR_RAISED, "UM_ERROR_RAISED", &TMainForm::OnErrorRaised},
        {UM_ATTACH_OBJECT, "UM_ATTACH_OBJECT", &TMainForm::OnAttachObject},
        {UM_TABLE_UPDATE, "UM_TABLE_UPDATE", &TMainForm::OnTableUpdate},
        {UM_LOGGER_INFO, "UM_LOGGER_INFO", &TMainForm::OnLoggerInfo},
        {UM_CONFIG_CHANGED, "UM_CONFIG_CHANGED", &TMainForm::OnConfigChanged},
        {UM_SETTINGS_CHANGED, "UM_SETTINGS_CHANGED", &TMainForm::OnSettingsChanged},
        {UM_ALARMS_CHANGED, "UM_ALARMS_CHANGED", &TMainForm::OnAlarmsChanged},
        {WM_TIMECHANGE, "WM_TIMECHANGE", &TMainForm::OnTimeChange},
    };
    return routes;
}

// The frames argument is used during construction alone and may be null for the default set.
// links_ is initialised from ownLinks_, so ownLinks_ has to be declared before it in the class.
TMainForm::TMainForm(QStringList arguments, QWidget* parent, const TMainFormFrames* frames)
    : QMainWindow(parent),
      arguments_(std::move(arguments)),
      ownLinks_(std::make_unique<TLogicObjLinks>()),
      links_(ownLinks_.get()) {
    setObjectName(QStringLiteral("MainForm"));
    const TMainFormFrames defaultFrames;
    BuildLayout(frames != nullptr ? *frames : defaultFrames);
    FormCreate();

    // Created last, so a time change can't send a message before the frames and links it needs are
    // in place. The form is its parent and deletes it.
    timeWatcher_ = new TTimeChangeWatcher(this);
    connect(timeWatcher_, &TTimeChangeWatcher::TimeChanged, this,
            [this] { SendMessage(this, WM_TIMECHANGE, 0, 0); });
}

TMainForm::~TMainForm() {
    // The child widgets are deleted after this body, by the base class. The flag makes OnViewState
    // drop progress messages that arrive while that goes on.
    destroying_ = true;
}

void TMainForm::BuildLayout(const TMainFormFrames& frames) {
    resize(kDesignWidth, kDesignHeight);
    setMinimumSize(kMinWidth, kMinHeight);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Central"));
    MainPageControl = new QTabWidget(central);
    MainPageControl->setObjectName(QStringLiteral("MainPageControl"));
    MainPageControl->setUsesScrollButtons(false);
    MainPageControl->setIconSize(QSize(16, 16));

    PreviewSheet = new QWidget(MainPageControl);
    PreviewSheet->setObjectName(QStringLiteral("PreviewSheet"));
    CurrentFrame = frames.MakeCurrentFrame(PreviewSheet);
    // The visual frame lives inside a tab sheet of the current frame, so the current frame has to
    // be made first.
    VisualFrame = frames.MakeVisualFrame(CurrentFrame->TabSheet4);
    CurrentFrame->PlaceVisualFrame(VisualFrame);

    ReportsSheet = new QWidget(MainPageControl);
    ReportsSheet->setObjectName(QStringLiteral("ReportsSheet"));
    ReportFrame = frames.MakeReportFrame(ReportsSheet);

    Konfiguracja = new QWidget(MainPageControl);
    Konfiguracja->setObjectName(QStringLiteral("Konfiguracja"));
    pgcConfiguration = new QTabWidget(Konfiguracja);
    pgcConfiguration->setObjectName(QStringLiteral("pgcConfiguration"));
    DevConfFr = frames.MakeDevConfFrame(pgcConfiguration);
    groupConfigFr = frames.MakeGroupConfigFrame(pgcConfiguration);
    AlarmConfFr = frames.MakeAlarmConfFrame(pgcConfiguration);
    SettingsFr = frames.MakeSettingsFrame(pgcConfiguration);
    pgcConfiguration->addTab(DevConfFr, Tr("Devices"));
    pgcConfiguration->addTab(groupConfigFr, Tr("Groups"));
    pgcConfiguration->addTab(AlarmConfFr, Tr("Events and alarms"));
    pgcConfiguration->addTab(SettingsFr, Tr("Settings"));

    AdvancedMode = new TCornerButton(Tr("Show advanced options"), Konfiguracja);
    AdvancedMode->setObjectName(QStringLiteral("AdvancedMode"));
    // Wide enough for either caption, so the button keeps its place.
    int buttonWidth = 0;
    // The hint already includes any minimum width, so it is measured for both captions before the
    // minimum is set. The loop ends on "Show advanced options", the caption that fits the mode the
    // window starts in.
    for (const QString& caption : {Tr("Hide advanced options"), Tr("Show advanced options")}) {
        AdvancedMode->setText(caption);
        buttonWidth = std::max(buttonWidth, AdvancedMode->sizeHint().width());
    }
    AdvancedMode->setMinimumWidth(buttonWidth);

    InfoSheet = new QWidget(MainPageControl);
    InfoSheet->setObjectName(QStringLiteral("InfoSheet"));
    InfoFr = frames.MakeInfoFrame(InfoSheet);

    const std::initializer_list<std::pair<QWidget*, QWidget*>> sheets = {
        {PreviewSheet, CurrentFrame},
        {ReportsSheet, ReportFrame},
        {Konfiguracja, pgcConfiguration},
        {InfoSheet, InfoFr}};
    for (const auto& [sheet, content] : sheets) {
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->addWidget(content);
    }
    // The order of these calls fixes the tab indexes, and the rest of the form compares those
    // indexes with the kPage constants. A page added or moved here needs the constants changed to
    // match.
    MainPageControl->addTab(PreviewSheet, PageIcon(kPageCurrent), Tr("Current measurement"));
    MainPageControl->addTab(ReportsSheet, PageIcon(kPageReports), Tr("Reports"));
    MainPageControl->addTab(Konfiguracja, PageIcon(kPageConfiguration), Tr("Configuration"));
    MainPageControl->addTab(InfoSheet, PageIcon(kPageInfo), Tr("Info"));

    statusLogFr = new TstatusLogFr(central);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 2);
    layout->setSpacing(4);
    layout->addWidget(MainPageControl, 1);
    layout->addWidget(statusLogFr);
    setCentralWidget(central);

    // Connected after the tabs are in, because adding the first tab to an empty tab widget already
    // emits currentChanged, and the handlers use frames that would not all exist yet.
    connect(MainPageControl, &QTabWidget::currentChanged, this, &TMainForm::MainPageControlChanged);
    connect(pgcConfiguration, &QTabWidget::currentChanged, this,
            &TMainForm::pgcConfigurationChanged);
    connect(CurrentFrame->CurrPageControl, &QTabWidget::currentChanged, this,
            &TMainForm::CurrentFrameCurrPageControlChange);
    connect(AdvancedMode, &QPushButton::clicked, this, &TMainForm::AdvancedModeClick);
    connect(CurrentFrame, &TCurrentFrame::MeasureButtonClicked, this,
            &TMainForm::CurrentFrameMeasureButtonClick);
}

// Runs once, after BuildLayout, and relies on all frames existing. Texts and the first page come
// first, then the stored placement, and last the refresh of the configuration frames.
void TMainForm::FormCreate() {
    PlaceAdvancedButton(pgcConfiguration);

    statusLogFr->Localize();
    SettingsFr->BuildRows();
    DevConfFr->Localize();
    CurrentFrame->Localize();
    ReportFrame->Localize();
    AlarmConfFr->Localize();
    InfoFr->FillAboutInfo();

    {
        // The signal is blocked because shownMainPage_ is set by hand below and the page work is
        // started by a direct call. The handler would otherwise compare against a page number not
        // yet set.
        const QSignalBlocker blocker(MainPageControl);
        MainPageControl->setCurrentWidget(PreviewSheet);
    }
    shownMainPage_ = kPageCurrent;
    CurrentFrame->CurrPageControl->setCurrentWidget(CurrentFrame->TabSheet1);
    ReportFrame->ShowDataPageControl->setCurrentWidget(ReportFrame->ShowTableSheet);
    MainPageControlChange();

    setWindowIcon(MainIcon());
    CreateTrayIcon();

    QString caption = QStringLiteral("%1 %2").arg(Tr(kAppTitle), ShortVersionText());
    // Shows the command line in the title. With the arguments "a" and "b" the title ends in " [ a
    // b]", since each argument brings its own leading space.
    if (!arguments_.isEmpty()) {
        caption += QStringLiteral(" [");
        for (const QString& argument : arguments_) caption += QLatin1Char(' ') + argument;
        caption += QLatin1Char(']');
    }
    setWindowTitle(caption);
    if (trayIcon_ != nullptr) trayIcon_->setToolTip(caption);

    // The page is hidden, not removed, so the Settings page behind it keeps its index and the
    // alarm frame still receives its messages.
    pgcConfiguration->setTabVisible(kConfAlarms, false);

    statusLogFr->ShowLog(false);

    ReadMachineSettings();
    ReadWindowPlacement();
    // Has to follow the reading of the placement, as the stored position may belong to a screen
    // that is no longer connected.
    KeepOnScreen();

    SettingsFr->BuildRows();
    SettingsFr->UpdateButtons();
    DevConfFr->devConfigFr->Refresh();
    // Brings the caption, the flag and the frames to the same starting state, whatever each frame
    // began with.
    SetAdvancedMode(false);
    InfoFr->FillAboutInfo();
}

void TMainForm::ReadMachineSettings() {
    // A missing key leaves the label as designed; a missing value empties it.
    if (!SettingsKeyExists(SettingsScope::Machine)) return;
    auto settings = OpenSettings(SettingsScope::Machine);
    InfoFr->firmName->setText(settings->value(QStringLiteral("FirmName")).toString());
}

void TMainForm::ReadWindowPlacement() {
    QCheckBox* dontShowErrors = CurrentFrame->DontShowErrorsCB;
    if (!SettingsKeyExists(SettingsScope::User)) return;
    auto settings = OpenSettings(SettingsScope::User);
    // The values are read in order; the first one missing (or unreadable)
    // ends the reading, and what was read before it stays.
    int value = 0;
    bool dontShow = false;
    bool complete = false;
    // The loop body runs once; it is there so that break can leave the sequence early. If WINPOSX
    // is 100 and WINPOSY is missing, the window moves to x = 100, keeps its y and its size, and
    // the check box is cleared.
    do {
        if (!ReadSettingsInt(*settings, "WINPOSX", value)) break;
        move(value, y());
        if (!ReadSettingsInt(*settings, "WINPOSY", value)) break;
        move(x(), value);
        if (!ReadSettingsInt(*settings, "WINSIZEX", value)) break;
        resize(value, height());
        if (!ReadSettingsInt(*settings, "WINSIZEY", value)) break;
        resize(width(), value);
        if (!ReadSettingsBool(*settings, "DontShowErrors", dontShow)) break;
        complete = true;
    } while (false);
    // The box is ticked only if all five values were read, so a partly stored placement can't
    // switch error display off.
    dontShowErrors->setChecked(complete && dontShow);
}

// Pulls the window back when it lies too far to the right or too low. On a desktop of 1920 by 1080
// starting at 0,0 the limits are 1870 and 1030, so a window stored at x = 2500 moves to 1870. The
// virtual geometry spans all the monitors of the desktop, so a window on a second monitor stays
// where it is.
void TMainForm::KeepOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect desktop = screen->virtualGeometry();
    QPoint position = pos();
    const int maxLeft = desktop.x() + desktop.width() - kOnScreenMargin;
    const int maxTop = desktop.y() + desktop.height() - kOnScreenMargin;
    if (position.x() > maxLeft) position.setX(maxLeft);
    if (position.y() > maxTop) position.setY(maxTop);
    if (position != pos()) move(position);
}

// Writes the same five keys that ReadWindowPlacement reads, so the two must be changed together.
// The window is first set back to its normal state, because the geometry of a minimised or
// maximised window is not the one to restore at the next start.
void TMainForm::SaveWindowPlacement() {
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        setWindowState(Qt::WindowNoState);
    auto settings = OpenSettings(SettingsScope::User);
    // With a read-only store nothing is saved and no message appears; the next start uses the
    // older values.
    if (!settings->isWritable()) return;
    settings->setValue(QStringLiteral("WINPOSX"), x());
    settings->setValue(QStringLiteral("WINPOSY"), y());
    settings->setValue(QStringLiteral("WINSIZEX"), width());
    settings->setValue(QStringLiteral("WINSIZEY"), height());
    settings->setValue(QStringLiteral("DontShowErrors"),
                       CurrentFrame->DontShowErrorsCB->isChecked());
    settings->sync();
}

// Without a system tray no icon is made, and the users of trayIcon_ test it for null.
void TMainForm::CreateTrayIcon() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    trayIcon_ = new QSystemTrayIcon(MainIcon(), this);
    connect(trayIcon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason != QSystemTrayIcon::DoubleClick) return;
                // The window was minimised before it was hidden, so a plain show() would bring it
                // back still minimised.
                showNormal();
                raise();
                activateWindow();
            });
    trayIcon_->show();
}

// The window is hidden only while the tray icon is visible, since otherwise the user would have no
// way to get it back. The hide is queued so that it runs after Qt has finished handling the state
// change, not in the middle of it.
void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Minimised with a tray, the window goes to the tray; a double click on
    // the tray icon brings it back.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && trayIcon_ != nullptr &&
        trayIcon_->isVisible())
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // The logic thread ends the GUI loop itself once its workers are down.
    Links().RequestClose();
    // An accepted event would hide the window at once, while the workers are still stopping.
    event->ignore();
}

// Null goes back to the form's own links, so links_ never becomes null and Links() can return a
// reference. An object passed in stays the caller's and has to live as long as it is set here.
void TMainForm::SetLinks(TMainFormLinks* links) {
    links_ = links != nullptr ? links : ownLinks_.get();
}

TMainFormLinks& TMainForm::Links() {
    return *links_;
}

// Made on the first use and then kept; the form is its parent and deletes it.
TPasswordDlg* TMainForm::PasswordDlg() {
    if (passwordDlg_ == nullptr) passwordDlg_ = new TPasswordDlg(this);
    return passwordDlg_;
}

// One button serves two tab widgets, so it is taken out of the other one's corner before it goes
// into this one. Calling it again for the same widget changes nothing.
void TMainForm::PlaceAdvancedButton(QTabWidget* onto) {
    for (QTabWidget* other : {pgcConfiguration, CurrentFrame->CurrPageControl})
        if (other != onto && other->cornerWidget(Qt::TopRightCorner) == AdvancedMode)
            other->setCornerWidget(nullptr, Qt::TopRightCorner);
    if (onto->cornerWidget(Qt::TopRightCorner) != AdvancedMode)
        onto->setCornerWidget(AdvancedMode, Qt::TopRightCorner);
    // Qt hides a widget when it is taken out of a corner or given a new parent, so it must be
    // shown again.
    AdvancedMode->show();
}

// Does the work of a page that has become current, after the change is allowed. The button may be
// in the corner of either tab widget, so both pages that use it place it again.
void TMainForm::MainPageControlChange() {
    currentPage_ = MainPageControl->currentIndex();
    if (currentPage_ == kPageCurrent) CurrentFrameCurrPageControlChange();
    if (currentPage_ == kPageConfiguration) PlaceAdvancedButton(pgcConfiguration);
    // The page number in the message counts from one: the Configuration page has index 2 and is
    // sent as 3.
    SendMessage(this, UM_PAGE_NOTIFY, currentPage_ + 1, 0);
}

// The visual sheet has its own edit mode, so the button moves there while that sheet is shown. For
// the other sheets it returns to the configuration pages.
void TMainForm::CurrentFrameCurrPageControlChange() {
    if (CurrentFrame->CurrPageControl->currentWidget() == CurrentFrame->TabSheet4) {
        PlaceAdvancedButton(CurrentFrame->CurrPageControl);
        VisualFrame->ArrangeToolbars();
    } else {
        PlaceAdvancedButton(pgcConfiguration);
    }
}

// Qt reports the change after the tab has already switched, so a refused change is undone by
// switching back to shownMainPage_. The blocker keeps that step from calling this method again.
// shownMainPage_ thus holds the last page that was allowed, not always the one the widget shows.
void TMainForm::MainPageControlChanged(int index) {
    if (index == shownMainPage_) return;
    if (!PageMayChange()) {
        const QSignalBlocker blocker(MainPageControl);
        MainPageControl->setCurrentIndex(shownMainPage_);
        return;
    }
    shownMainPage_ = index;
    MainPageControlChange();
}

// Follows the same pattern as the main pages, with shownConfPage_ as the page to return to.
void TMainForm::pgcConfigurationChanged(int index) {
    if (index == shownConfPage_) return;
    if (!PageMayChange()) {
        const QSignalBlocker blocker(pgcConfiguration);
        pgcConfiguration->setCurrentIndex(shownConfPage_);
        return;
    }
    shownConfPage_ = index;
}

// Returns false when a question about unsaved changes was not settled, and the callers then put
// the old page back. The settings grid is asked about before the device settings, and a refusal at
// the first question skips the second.
bool TMainForm::PageMayChange() {
    if (SettingsFr->GridModified()) {
        // This question has always been shown in English.
        if (!AskToSaveChanges(
                QStringLiteral("Settings have been changed. Do you want to save changes?"),
                [this] { SettingsFr->ApplyBTClick(); }, [this] { SettingsFr->revertBTClick(); }))
            return false;
        // Cleared after either answer, so the next page change doesn't ask about the same edits
        // again.
        SettingsFr->SetGridModified(false);
    }
    TDevSetFr* devSet = DevConfFr->devConfigFr->DevSetFr;
    if (devSet->Modified()) {
        if (!devSet->AskSaveChanges()) return false;
        devSet->settingsChanged(false);
    }
    return true;
}

// Switching on takes the password and then a Yes to the warning. Switching off needs neither: on
// is still false when advancedMode_ was set, so the click goes straight to SetAdvancedMode(false).
// A result other than 0 or 1 leaves the mode off without a message.
void TMainForm::AdvancedModeClick() {
    bool on = false;
    if (!advancedMode_) {
        switch (PasswordDlg()->CheckPassword()) {
            case 0: {
                MessageBoxRequest warning;
                warning.text =
                    Tr("WARNING !\n\rChange of settings can cause in improper operation of the "
                       "system. Are you sure to continue?");
                // The carriage return belongs to the text that Tr looks up, so it is taken out of
                // the result and not out of the source text.
                warning.text.remove(QLatin1Char('\r'));
                warning.caption = Tr("WARNING");
                warning.icon = MsgIcon::Warning;
                warning.buttons = MsgButtons::YesNo;
                warning.defaultButton = MsgResult::No;
                on = ShowMessageBox(warning) == MsgResult::Yes;
                break;
            }
            case 1:
                ShowError(Tr("Incorect password"), Tr("Authorization error"));
                break;
            default:
                break;
        }
    }
    SetAdvancedMode(on);
}

// Changes the flag, the caption and the four frames together, so that none of them is left in the
// other mode. It asks nothing; the password check belongs to AdvancedModeClick.
void TMainForm::SetAdvancedMode(bool on) {
    advancedMode_ = on;
    AdvancedMode->setText(on ? Tr("Hide advanced options") : Tr("Show advanced options"));
    DevConfFr->SetAdvancedMode(on ? 1 : 0);
    SettingsFr->SetAdvancedMode(on);
    VisualFrame->SetEditMode(on);
    AlarmConfFr->SetAdvancedMode(on);
}

void TMainForm::SettingsFrApplyBTClick() {
    SettingsFr->ApplyBTClick();
}
void TMainForm::statusLogFrLogBTClick() {
    statusLogFr->LogBTClick();
}
void TMainForm::CurrentFrameMeasureButtonClick() {
    CurrentFrame->MeasureButtonClick();
}

// A message without a route returns 0, the same value that the handlers return, so the sender
// can't tell the two cases apart.
std::intptr_t TMainForm::HandleMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) {
    for (const TMessageRoute& route : Routes())
        if (route.msg == msg) return (this->*route.handler)(wParam, lParam);
    return 0;
}

// The wizard and the splash window are optional, and their commands do nothing while the pointers
// are null. Unknown codes are ignored.
void TMainForm::FormCommand(int code) {
    switch (code) {
        case FC_SHOW_MAIN:
            show();
            TStatusLog::Instance().SetItemsShown(true);
            break;
        case FC_HIDE_MAIN:
            hide();
            break;
        case FC_SHOW_INSTALL:
            if (installWizard_ != nullptr) installWizard_->ShowWizard();
            break;
        case FC_HIDE_INSTALL:
            if (installWizard_ != nullptr) installWizard_->HideWizard();
            break;
        case FC_SHOW_SPLASH:
            if (splash_ != nullptr) splash_->show();
            break;
        case FC_HIDE_SPLASH:
            if (splash_ != nullptr) splash_->hide();
            break;
        case FC_TERMINATE:
            QCoreApplication::quit();
            break;
        case FC_VISUAL_SHOW:
            VisualFrame->SetShown(true);
            break;
        case FC_VISUAL_HIDE:
            VisualFrame->SetShown(false);
            break;
        default:
            break;  // FC_SHOW_TAB is the wizard's alone
    }
}

// A zero keeps the present model and still refreshes the views. The pointer is replaced first,
// before any view is told to read its lists again.
void TMainForm::ApplyDeviceList(std::intptr_t mainDB) {
    if (mainDB != 0) model_ = reinterpret_cast<TMainDBParamsV4*>(mainDB);
    Links().RequestTableReload();
    CurrentFrame->RefreshChannelLists();
    ReportFrame->RefreshChannelList();
    groupConfigFr->RefreshAll();
    DevConfFr->UpdateButtons();
    DevConfFr->devConfigFr->RefreshTree();
}

void TMainForm::RefreshGroupViews() {
    CurrentFrame->RefreshGroupTree();
    ReportFrame->RefreshGroupTree();
    groupConfigFr->RefreshTree();
}

std::intptr_t TMainForm::OnDevicesReplaced(std::intptr_t wParam, std::intptr_t) {
    ApplyDeviceList(wParam);
    return 0;
}

// The model is stored even when there is no wizard. The list of found devices is passed on once
// both exist.
std::intptr_t TMainForm::OnInstallListChanged(std::intptr_t wParam, std::intptr_t) {
    if (wParam != 0) model_ = reinterpret_cast<TMainDBParamsV4*>(wParam);
    if (installWizard_ != nullptr && model_ != nullptr)
        installWizard_->SetInstallUnitList(model_->InstallList());
    return 0;
}

std::intptr_t TMainForm::OnGroupsChanged(std::intptr_t, std::intptr_t) {
    RefreshGroupViews();
    return 0;
}

// MainPageControlChange has done the page's work before it sends this message, so nothing is left
// to do here.
std::intptr_t TMainForm::OnPageNotify(std::intptr_t, std::intptr_t) {
    return 0;
}

std::intptr_t TMainForm::OnFormCommand(std::intptr_t wParam, std::intptr_t) {
    FormCommand(static_cast<int>(wParam));
    return 0;
}

// wParam packs the page together with other state. The page picks the frame here, and the whole
// value is passed on for the frame to unpack.
std::intptr_t TMainForm::OnViewState(std::intptr_t wParam, std::intptr_t lParam) {
    if (destroying_) return 0;
    switch (ReadViewState(wParam).page) {
        case VIEW_PAGE_REPORT:
            ReportFrame->HandleReportProgress(wParam, lParam);
            break;
        case VIEW_PAGE_CURRENT:
            CurrentFrame->HandleChartProgress(wParam, lParam);
            break;
        default:
            break;
    }
    return 0;
}

std::intptr_t TMainForm::OnErrorRaised(std::intptr_t, std::intptr_t) {
    CurrentFrame->ShowErrorsPage();
    return 0;
}

// wParam says what kind of object lParam points to. For the log and the two threads a zero is
// passed on as a null pointer, which replaces the one the frame was given before. The form deletes
// none of these objects.
std::intptr_t TMainForm::OnAttachObject(std::intptr_t wParam, std::intptr_t lParam) {
    switch (wParam) {
        case AO_PARAMS:
            if (lParam == 0) return 0;  // the model is handed over once, never withdrawn
            model_ = reinterpret_cast<TMainDBParamsV4*>(lParam);
            groupConfigFr->SetParams(model_);
            DevConfFr->SetParams(model_);
            CurrentFrame->SetMainDB(model_);
            ReportFrame->SetMainDB(model_);
            // The wizard gets the model here only if it is already known to the form at this
            // moment.
            if (installWizard_ != nullptr) installWizard_->SetParams(model_);
            AlarmConfFr->SetParams(model_);
            SettingsFr->SetParams(model_);
            break;
        case AO_MEASURE_LOG:
            DevConfFr->devConfigFr->SetMeasureLog(reinterpret_cast<TMeasureLog*>(lParam));
            break;
        case AO_CHART_THREAD:
            CurrentFrame->SetChartThread(reinterpret_cast<TCurrChartThr*>(lParam));
            break;
        case AO_REPORT_THREAD:
            ReportFrame->SetReportThread(reinterpret_cast<TReportThr*>(lParam));
            break;
        default:
            break;
    }
    return 0;
}

std::intptr_t TMainForm::OnTableUpdate(std::intptr_t wParam, std::intptr_t lParam) {
    CurrentFrame->HandleTableUpdate(wParam, lParam);
    return 0;
}

// With no logger object the label keeps its text; with an object whose logger did not answer it
// says NONE. The size is cut to whole kilobytes: 524288 bytes give 512, and 1500 bytes give 1.
std::intptr_t TMainForm::OnLoggerInfo(std::intptr_t, std::intptr_t) {
    TDataLoggerInfo info;
    if (!Links().DataLoggerInfo(info)) return 0;
    DevConfFr->RegistratorLabel->setText(
        info.present ? TrFormat("Data logger: ver.%d.%d (%dkB)", info.majorVersion,
                                info.minorVersion, info.memoryBytes / 1024)
                     : Tr("Data logger: NONE"));
    return 0;
}

// The device list goes first because it may bring a new model pointer, and the group trees are
// refreshed after that.
std::intptr_t TMainForm::OnConfigChanged(std::intptr_t wParam, std::intptr_t) {
    ApplyDeviceList(wParam);
    RefreshGroupViews();
    return 0;
}

std::intptr_t TMainForm::OnSettingsChanged(std::intptr_t, std::intptr_t) {
    SettingsFr->Reload();
    return 0;
}

std::intptr_t TMainForm::OnAlarmsChanged(std::intptr_t, std::intptr_t) {
    AlarmConfFr->RefreshList();
    return 0;
}

// The result is not needed: false means there is no measurement log, and then there are no time
// grids to align.
std::intptr_t TMainForm::OnTimeChange(std::intptr_t, std::intptr_t) {
    Links().ResyncTime();
    return 0;
}

}  // namespace tervane
