#pragma once

#include <QMainWindow>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/GuiDispatcher.h"

class QPushButton;
class QSystemTrayIcon;
class QTabWidget;

namespace tervane {

class TAlarmConfFr;
class TCurrentFrame;
class TDevConfFr;
class TDevSetFr;
class TInfoFr;
class TInstallWizardLink;
class TMainDBParamsV4;
class TMainFormLinks;
class TPasswordDlg;
class TReportFrame;
class TSplashScreenForm;
class TTimeChangeWatcher;
class TVisualFrame;
class TgroupConfigFr;
class TsettingsFr;
class TstatusLogFr;

// Makes the page frames of the main window, each with its parent as owner.
// Tests derive from it to put in frames that record what they are asked.
class TMainFormFrames {
  public:
    virtual ~TMainFormFrames() = default;
    virtual TCurrentFrame* MakeCurrentFrame(QWidget* parent) const;
    virtual TVisualFrame* MakeVisualFrame(QWidget* parent) const;
    virtual TReportFrame* MakeReportFrame(QWidget* parent) const;
    virtual TDevConfFr* MakeDevConfFrame(QWidget* parent) const;
    virtual TgroupConfigFr* MakeGroupConfigFrame(QWidget* parent) const;
    virtual TAlarmConfFr* MakeAlarmConfFrame(QWidget* parent) const;
    virtual TsettingsFr* MakeSettingsFrame(QWidget* parent) const;
    virtual TInfoFr* MakeInfoFrame(QWidget* parent) const;
};

class TMainForm;

// One row of the main window's message routing.
struct TMessageRoute {
    unsigned msg;
    const char* name;
    std::intptr_t (TMainForm::*handler)(std::intptr_t wParam, std::intptr_t lParam);
};

// The terminal's main window and the hub of the program's window messages:
// workers and the logic thread send their messages here, and each is routed
// to the page frame that handles it.
class TMainForm : public QMainWindow, public TMessageTarget {
    Q_OBJECT
  public:
    // Pages of MainPageControl.
    enum : int { kPageCurrent = 0, kPageReports = 1, kPageConfiguration = 2, kPageInfo = 3 };
    // Pages of pgcConfiguration.
    enum : int { kConfDevices = 0, kConfGroups = 1, kConfAlarms = 2, kConfSettings = 3 };

    explicit TMainForm(QStringList arguments, QWidget* parent = nullptr,
                       const TMainFormFrames* frames = nullptr);
    ~TMainForm() override;

    std::intptr_t HandleMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) override;
    // The routing, in the order of the message numbers.
    static const std::vector<TMessageRoute>& Routes();

    // Objects made after the window; none of them is owned.
    void SetSplash(TSplashScreenForm* splash) { splash_ = splash; }
    void SetPasswordDlg(TPasswordDlg* dialog) { passwordDlg_ = dialog; }
    void SetInstallWizard(TInstallWizardLink* wizard) { installWizard_ = wizard; }
    // Replaces the links to the logic object (tests use fakes).
    void SetLinks(TMainFormLinks* links);

    void SetAdvancedMode(bool on);
    bool AdvancedModeOn() const { return advancedMode_; }
    void SaveWindowPlacement();

    // Handlers of the window's controls.
    void AdvancedModeClick();
    void MainPageControlChange();
    void CurrentFrameCurrPageControlChange();
    void SettingsFrApplyBTClick();
    void statusLogFrLogBTClick();
    void CurrentFrameMeasureButtonClick();

    TstatusLogFr* StatusLog() const { return statusLogFr; }
    TMainDBParamsV4* Model() const { return model_; }
    int CurrentPage() const { return currentPage_; }
    QSystemTrayIcon* TrayIcon() const { return trayIcon_; }

    // The window's components.
    QTabWidget* MainPageControl;
    QWidget* PreviewSheet;
    QWidget* ReportsSheet;
    QWidget* Konfiguracja;
    QWidget* InfoSheet;
    QTabWidget* pgcConfiguration;
    QPushButton* AdvancedMode;
    TCurrentFrame* CurrentFrame;
    TVisualFrame* VisualFrame;
    TReportFrame* ReportFrame;
    TDevConfFr* DevConfFr;
    TgroupConfigFr* groupConfigFr;
    TAlarmConfFr* AlarmConfFr;
    TsettingsFr* SettingsFr;
    TInfoFr* InfoFr;
    TstatusLogFr* statusLogFr;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void BuildLayout(const TMainFormFrames& frames);
    void FormCreate();
    void ReadMachineSettings();
    void ReadWindowPlacement();
    void KeepOnScreen();
    void CreateTrayIcon();
    void PlaceAdvancedButton(QTabWidget* onto);
    void FormCommand(int code);
    void ApplyDeviceList(std::intptr_t mainDB);
    void RefreshGroupViews();
    // The questions on leaving a page with unsaved edits; false keeps the page.
    bool PageMayChange();
    void MainPageControlChanged(int index);
    void pgcConfigurationChanged(int index);
    TPasswordDlg* PasswordDlg();
    TMainFormLinks& Links();

    // Message handlers, one per route.
    std::intptr_t OnDevicesReplaced(std::intptr_t wParam, std::intptr_t lParam);
    std::intptr_t OnInstallListChanged(std::intptr_t wParam, std::intptr_t lParam);
    std::intptr_t OnGroupsChanged(std::intptr_t wParam, std::intptr_t lParam);
    std::intptr_t OnPageNotify(std::intptr_t wParam, std::intptr_t lParam);
    std::intptr_t OnFormCommand(std::intptr_t wParam, std::intptr_t lParam);
    std::intptr_t OnViewState(std::intptr_t wParam, std::intptr_t lParam);
    std::intptr_t OnErrorRaised(std::intptr_t wParam, std::intptr_t lParam);
    std::intptr_t OnAttachObject(std::intptr_t wParam, std::intptr_t lParam);
    std::intptr_t OnTableUpdate(std::intptr_t wParam, std::intptr_t lParam);
    std::intptr_t OnLoggerInfo(std::intptr_t wParam, std::intptr_t lParam);
    std::intptr_t OnConfigChanged(std::intptr_t wParam, std::intptr_t lParam);
    std::intptr_t OnSettingsChanged(std::intptr_t wParam, std::intptr_t lParam);
    std::intptr_t OnAlarmsChanged(std::intptr_t wParam, std::intptr_t lParam);
    std::intptr_t OnTimeChange(std::intptr_t wParam, std::intptr_t lParam);

    QStringList arguments_;
    TMainDBParamsV4* model_ = nullptr;  // not owned
    int currentPage_ = kPageCurrent;
    bool advancedMode_ = false;
    bool destroying_ = false;
    // The pages shown before the latest change, to go back to on Cancel.
    int shownMainPage_ = kPageCurrent;
    int shownConfPage_ = kConfDevices;
    TSplashScreenForm* splash_ = nullptr;
    TPasswordDlg* passwordDlg_ = nullptr;
    TInstallWizardLink* installWizard_ = nullptr;
    std::unique_ptr<TMainFormLinks> ownLinks_;
    TMainFormLinks* links_ = nullptr;
    QSystemTrayIcon* trayIcon_ = nullptr;
    TTimeChangeWatcher* timeWatcher_ = nullptr;
};

}  // namespace tervane
