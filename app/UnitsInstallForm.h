/*
 * Declares the installation wizard's window, which serves two callers through two interfaces.
 * TInstallWizardLink hands it the data model and shows or hides it, while IInstallWizard lets the
 * worker start it, report steps and read the chosen port and baud rate. The user's clicks travel
 * the other way, through the worker pointer given to StartWizard. Widgets belong to the GUI
 * thread; the atomics at the end carry what has to cross between threads.
 */
#pragma once

#include <QDialog>
#include <atomic>

#include "acquisition/InstallLogic.h"
#include "app/MainFormLinks.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QGroupBox;
class QCheckBox;
class QRadioButton;
class QProgressBar;
class QWidget;

namespace tervane {

class TComPortComboBox;
class TbaudRateCB;
class TdevConfigFr;

// The device installation wizard's window. The installation worker drives
// it from its own thread; every change of a control is made on the GUI
// thread, the worker waiting as for a synchronous window message.
class TUnitsInstallForm : public QDialog, public TInstallWizardLink, public IInstallWizard {
    Q_OBJECT
  public:
    // Pages (showTab numbers).
    enum Page { StartTab = 0, SetPortTab = 1, InstallUnitsTab = 2, ImportTab = 3, EndTab = 4 };

    explicit TUnitsInstallForm(QWidget* parent = nullptr);
    ~TUnitsInstallForm() override;

    // TInstallWizardLink
    void SetParams(TMainDBParamsV4* mainDB) override;
    void SetInstallUnitList(TUnitListV4* units) override { installUnits_ = units; }
    void ShowWizard() override;
    void HideWizard() override;

    // IInstallWizard (any thread)
    void StartWizard(TInstallLogic* worker, bool firstRun) override;
    void InstallStep() override;
    void SetButtons(bool resetVisible, bool nextEnabled) override;
    void ShowLoggerLabel(const QString& text) override;
    void SetModalOk() override;
    std::int32_t SelectedPort() const override;
    std::int32_t SelectedBaudRate() const override;

    // UM_FORM_COMMAND: 3 show, 4 hide, 8 page lParam.
    void ShowHideMessage(int command, int page);
    void showTab(int n);
    int CurrentTab() const;
    void Localize();

    void NextClick();
    void PreviousClick();
    void FinishClick();
    void ScanNetClick();
    void ResetAdrButtonClick();
    void chkBaudrateDefaultClick();
    void rgSelectInstModeClick();

    // The controls are null until the constructor runs FormCreate. Qt deletes them through their
    // parents, so nothing here may free them.
    QLabel* infoInstLb = nullptr;
    QLabel* StatusLabel = nullptr;
    QLabel* ScanLabel = nullptr;
    QLabel* NoUnitsLabel = nullptr;
    QLabel* RegistratorLabel = nullptr;
    QLabel* EndResultLabel = nullptr;
    QLabel* lblBaudRateWarning = nullptr;
    QLabel* ImportStatusLabel = nullptr;
    QProgressBar* ConvProgressBar = nullptr;
    QPushButton* ScanNet = nullptr;
    QPushButton* ResetAdrButton = nullptr;
    QPushButton* Finish = nullptr;
    QPushButton* Next = nullptr;
    QPushButton* Previous = nullptr;
    QGroupBox* grpSTDInstSett = nullptr;
    QGroupBox* rgSelectInstMode = nullptr;
    QRadioButton* rbStandard = nullptr;
    QRadioButton* rbImport = nullptr;
    QCheckBox* chkBaudrateDefault = nullptr;
    TComPortComboBox* ComPortComboBox = nullptr;
    TbaudRateCB* baudRateCB = nullptr;
    TdevConfigFr* devConfigFr = nullptr;

    // Escape: the finish path, as closing the window.
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // Called once, by the constructor; a second call would build another set of controls over the
    // first.
    void FormCreate();
    // The GUI thread's half of InstallStep; it must not be called directly from the worker's
    // thread.
    void InstallStepOnGui();
    void ShowOutcome(const QStringList& problems);

    QStackedWidget* pages_ = nullptr;
    TMainDBParamsV4* mainDB_ = nullptr;
    TUnitListV4* installUnits_ = nullptr;
    // Set by StartWizard and read by the click handlers and InstallStepOnGui; not owned.
    std::atomic<TInstallLogic*> worker_{nullptr};
    std::atomic<bool> firstRun_{false};
    // Copies of the combo box choices. The starting 0 and 9600 last only until FormCreate stores
    // the first real selection.
    std::atomic<int> port_{0};
    std::atomic<int> baud_{9600};
};

}  // namespace tervane
