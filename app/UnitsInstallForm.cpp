/*
 * Builds the pages of the device installation wizard and shows the progress of a worker that
 * decides what happens next. Button clicks are passed to the worker as requests; it reports back
 * through InstallStep, which reads its state and sets the page, labels and buttons to match. Calls
 * meant for the worker's side change controls through RunOnGui, and the values both sides need are
 * held in atomics. StartWizard has to come first, since without a worker the clicks and steps do
 * nothing. Closing the window is a request as well, and the window stays up until it is told to
 * hide.
 */
#include "app/UnitsInstallForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "config/DevConfFrame.h"
#include "platform/GuiDispatcher.h"
#include "platform/Translate.h"
#include "views/ComPortComboBox.h"

namespace tervane {
namespace {

// The layout positions the label and the parent owns it, so callers keep the returned pointer just
// for labels whose text changes later.
QLabel* AddLabel(QVBoxLayout* layout, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    layout->addWidget(label);
    return label;
}

QString FirstRunText() {
    return Tr("First running of this software needs installation of devices connected to the "
              "PC.\r\n\r\nPlease follow the instructions on subsequent screens.\r\n\r\nAfter "
              "finishing of all operations given on particular screen press 'Next', 'Close' "
              "button can be used to cancel the installation.") +
           QStringLiteral("\r\n\r\n") +
           TrFormat("Warning: Software supports devices delivered by %s only.",
                    QStringLiteral("Velmora"));
}

}  // namespace

TUnitsInstallForm::TUnitsInstallForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("UnitsInstallForm"));
    FormCreate();
}

TUnitsInstallForm::~TUnitsInstallForm() = default;

void TUnitsInstallForm::FormCreate() {
    auto* outer = new QVBoxLayout(this);
    // The order of the addWidget calls below gives each page its index, and showTab passes Page
    // values straight on as indexes. A page added or moved here needs the same change in the Page
    // enum.
    pages_ = new QStackedWidget(this);
    outer->addWidget(pages_);

    // 0: start page
    auto* start = new QWidget(pages_);
    auto* startLayout = new QVBoxLayout(start);
    infoInstLb = AddLabel(startLayout, QString(), start);
    startLayout->addStretch();
    pages_->addWidget(start);

    // 1: port page
    auto* portPage = new QWidget(pages_);
    auto* portLayout = new QVBoxLayout(portPage);
    AddLabel(portLayout, Tr("Please connect all devices to the net."), portPage);
    grpSTDInstSett = new QGroupBox(Tr("Standard installation settings"), portPage);
    auto* grpLayout = new QVBoxLayout(grpSTDInstSett);
    AddLabel(
        grpLayout,
        Tr("Please select port which will be used to communication with devices and baudrate:"),
        grpSTDInstSett);
    ComPortComboBox = new TComPortComboBox(grpSTDInstSett);
    baudRateCB = new TbaudRateCB(grpSTDInstSett);
    chkBaudrateDefault = new QCheckBox(Tr("Default baudrate"), grpSTDInstSett);
    grpLayout->addWidget(ComPortComboBox);
    grpLayout->addWidget(baudRateCB);
    grpLayout->addWidget(chkBaudrateDefault);
    lblBaudRateWarning = AddLabel(
        grpLayout,
        Tr("Remember, that all units of the ModBus Network must be set to the same baudrate!"),
        grpSTDInstSett);
    portLayout->addWidget(grpSTDInstSett);
    rgSelectInstMode = new QGroupBox(Tr("Select installation mode"), portPage);
    auto* rgLayout = new QVBoxLayout(rgSelectInstMode);
    rbStandard = new QRadioButton(Tr("Standard installation"), rgSelectInstMode);
    rbImport = new QRadioButton(Tr("Import of old version settings"), rgSelectInstMode);
    // Ticked before the toggled signal is connected below, so rgSelectInstModeClick does not run
    // during construction and the port group stays visible.
    rbStandard->setChecked(true);
    rgLayout->addWidget(rbStandard);
    rgLayout->addWidget(rbImport);
    portLayout->addWidget(rgSelectInstMode);
    AddLabel(portLayout,
             Tr("If all devices are connected and port is defined, please click 'Next'."),
             portPage);
    portLayout->addStretch();
    pages_->addWidget(portPage);

    // 2: installation page
    auto* inst = new QWidget(pages_);
    auto* instLayout = new QVBoxLayout(inst);
    // The list holds the untranslated literals; each is translated by Tr as its label is made.
    for (const char* line :
         {TrNoop("Automatic detection proces has begun."),
          TrNoop("You should log on next units - see instruction in the Manual."),
          TrNoop("Warning!"),
          TrNoop(
              "Single unit instalation in this software takes about 5 sec, so you mustn't add next "
              "unit faster than 5 sec after the previous one."),
          TrNoop("Define name and value ranges for all measurement channels."),
          TrNoop("If number of found devices is equal to number of devices connected to the net, "
                 "click 'Next'."),
          TrNoop("In other case click 'Close' and next go follow the manual (chapter apply with "
                 "problems and failures).")})
        AddLabel(instLayout, Tr(line), inst);
    StatusLabel = AddLabel(instLayout, QString(), inst);
    ScanLabel = AddLabel(instLayout, QString(), inst);
    NoUnitsLabel = AddLabel(instLayout, QString(), inst);
    RegistratorLabel = AddLabel(instLayout, QString(), inst);
    auto* instButtons = new QHBoxLayout;
    ScanNet = new QPushButton(Tr("Scan network"), inst);
    ResetAdrButton = new QPushButton(Tr("Reset the addresses"), inst);
    instButtons->addWidget(ScanNet);
    instButtons->addWidget(ResetAdrButton);
    instButtons->addStretch();
    instLayout->addLayout(instButtons);
    devConfigFr = new TdevConfigFr(inst);
    // The stretch factor gives the spare height of the page to the device frame rather than to the
    // labels.
    instLayout->addWidget(devConfigFr, 1);
    pages_->addWidget(inst);

    // 3: import page (nothing shows it)
    auto* import = new QWidget(pages_);
    auto* importLayout = new QVBoxLayout(import);
    AddLabel(importLayout, Tr("Import of old version settings"), import);
    AddLabel(importLayout, Tr("State:"), import);
    ImportStatusLabel = AddLabel(importLayout, Tr("Please wait..."), import);
    ConvProgressBar = new QProgressBar(import);
    importLayout->addWidget(ConvProgressBar);
    importLayout->addStretch();
    pages_->addWidget(import);

    // 4: end page
    auto* end = new QWidget(pages_);
    auto* endLayout = new QVBoxLayout(end);
    // The outcome, filled in once the found devices have been saved.
    EndResultLabel = AddLabel(endLayout, QString(), end);
    AddLabel(endLayout, Tr("To finish installation click 'Close'."), end);
    endLayout->addStretch();
    pages_->addWidget(end);

    auto* bottom = new QHBoxLayout;
    Previous = new QPushButton(Tr("<< Back"), this);
    Next = new QPushButton(Tr("Next >>"), this);
    Finish = new QPushButton(Tr("Close"), this);
    bottom->addStretch();
    bottom->addWidget(Previous);
    bottom->addWidget(Next);
    bottom->addWidget(Finish);
    outer->addLayout(bottom);

    connect(Next, &QPushButton::clicked, this, [this] { NextClick(); });
    connect(Previous, &QPushButton::clicked, this, [this] { PreviousClick(); });
    connect(Finish, &QPushButton::clicked, this, [this] { FinishClick(); });
    connect(ScanNet, &QPushButton::clicked, this, [this] { ScanNetClick(); });
    connect(ResetAdrButton, &QPushButton::clicked, this, [this] { ResetAdrButtonClick(); });
    // clicked reports user clicks but not setChecked, so ticking the box in code further down does
    // not run this handler. That is why the baud rate list is disabled there explicitly.
    connect(chkBaudrateDefault, &QCheckBox::clicked, this, [this] { chkBaudrateDefaultClick(); });
    // The two radio buttons exclude each other within their group box, so rbStandard toggles
    // whichever one is picked and a single connection is enough.
    connect(rbStandard, &QRadioButton::toggled, this, [this] { rgSelectInstModeClick(); });
    // Copies the chosen port and rate into atomics, so that SelectedPort and SelectedBaudRate can
    // answer from another thread without touching a combo box.
    auto remember = [this] {
        port_ = ComPortComboBox->GetPortNumber();
        baud_ = baudRateCB->GetRate();
    };
    connect(ComPortComboBox, &QComboBox::currentIndexChanged, this, remember);
    connect(baudRateCB, &QComboBox::currentIndexChanged, this, remember);

    ComPortComboBox->FillPorts();
    baudRateCB->FillRates();
    // The rate can be selected only once FillRates has put the entries in the list.
    baudRateCB->SelectRate(9600);
    chkBaudrateDefault->setChecked(true);
    baudRateCB->setEnabled(false);
    // With the group disabled the user cannot leave the standard mode ticked above.
    rgSelectInstMode->setEnabled(false);
    // An unchanged index sends no signal, so the starting values are also taken once by hand.
    remember();
    Localize();
}

// Ends FormCreate too, which leaves the window title and the start page text for it to fill in.
void TUnitsInstallForm::Localize() {
    setWindowTitle(Tr("Devices installation"));
    infoInstLb->setText(FirstRunText());
    devConfigFr->Localize();
}

// Works on the device frame directly, without RunOnGui, so it has to be called on the GUI thread.
void TUnitsInstallForm::SetParams(TMainDBParamsV4* mainDB) {
    mainDB_ = mainDB;
    devConfigFr->SetParams(mainDB, 1);
    devConfigFr->Refresh();
}

void TUnitsInstallForm::ShowWizard() {
    RunOnGui([this] { show(); });
}
void TUnitsInstallForm::HideWizard() {
    RunOnGui([this] { hide(); });
}

// page counts only for command 8: (8, 4) opens the end page, while (3, 0) shows the window and
// keeps its current page. Other codes do nothing. The controls are touched directly, so the caller
// must already be on the GUI thread.
void TUnitsInstallForm::ShowHideMessage(int command, int page) {
    if (command == 3) show();
    if (command == 4) hide();
    if (command == 8) showTab(page);
}

void TUnitsInstallForm::showTab(int n) {
    // Numbers outside the enum are ignored: -1 or 5 leaves the current page as it is.
    if (n >= StartTab && n <= EndTab) pages_->setCurrentIndex(n);
}

int TUnitsInstallForm::CurrentTab() const {
    return pages_->currentIndex();
}

// A first run opens on the start page; a later one goes straight to the installation page with the
// device settings enabled. The worker is not owned and must stay valid as long as clicks or steps
// can reach it.
void TUnitsInstallForm::StartWizard(TInstallLogic* worker, bool firstRun) {
    // Stored before the window is shown, so that the first click already finds its worker.
    worker_ = worker;
    firstRun_ = firstRun;
    RunOnGui([this, firstRun] {
        if (firstRun) {
            showTab(StartTab);
        } else {
            showTab(InstallUnitsTab);
            if (devConfigFr->DevSetFr) devConfigFr->DevSetFr->setEnabled(true);
        }
        // A bare starting count; the first assign or scan step replaces it with the full sentence.
        NoUnitsLabel->setText(QStringLiteral("0"));
        ShowHideMessage(3, 0);
    });
}

void TUnitsInstallForm::InstallStep() {
    RunOnGui([this] { InstallStepOnGui(); });
}

void TUnitsInstallForm::InstallStepOnGui() {
    // Read once, so that the null test and all later calls use the same pointer even if
    // StartWizard stores another one meanwhile.
    TInstallLogic* worker = worker_;
    if (worker == nullptr) return;
    // One reading serves both the label and the Next button, so they cannot disagree when a device
    // is found in between.
    const int found = worker->FoundCount();
    const QString foundText = TrFormat("System found:       %d       devices.", found);
    switch (worker->State()) {
        case TInstallLogic::IS_ASSIGN:
            // Back leads to the start page, which is shown only on a first run.
            Previous->setEnabled(firstRun_);
            showTab(InstallUnitsTab);
            ResetAdrButton->setEnabled(true);
            ScanNet->setText(Tr("Scan network"));
            StatusLabel->setText(worker->BusOpen()
                                     ? Tr("Searching devices...")
                                     : Tr("The bus is not open: no device can be found."));
            NoUnitsLabel->setText(foundText);
            ScanLabel->hide();
            // At least one device must be found before the user can go on.
            Next->setEnabled(found != 0);
            devConfigFr->Refresh();
            break;
        case TInstallLogic::IS_SCAN:
            showTab(InstallUnitsTab);
            ResetAdrButton->setEnabled(false);
            // The same button starts and breaks a scan. Its click sends RequestScan either way, so
            // the caption has to follow the state.
            ScanNet->setText(Tr("Break scanning"));
            StatusLabel->setText(worker->BusOpen()
                                     ? Tr("Network scanning...")
                                     : Tr("The bus is not open: no device can be found."));
            // The width of 3 pads short addresses: 7 is shown with two spaces before it, 127 with
            // none.
            ScanLabel->setText(TrFormat("Scanning of address: %3d", worker->ScanAddress()));
            ScanLabel->show();
            NoUnitsLabel->setText(foundText);
            Next->setEnabled(found != 0);
            devConfigFr->Refresh();
            break;
        // Only the device frame is brought up to date; page, labels and buttons stay as the
        // previous step left them.
        case TInstallLogic::IS_BACK:
            devConfigFr->Refresh();
            break;
        case TInstallLogic::IS_END_PAGE:
            // The outcome is written before the page is turned, so the end page does not appear
            // with an empty or older result. Back and Next are then disabled, leaving Close as the
            // way out.
            ShowOutcome(worker->SaveProblems());
            showTab(EndTab);
            Next->setEnabled(false);
            Previous->setEnabled(false);
            break;
        default:
            break;
    }
}

// An empty list means success. Two problems "a" and "b" give the heading and then one line for
// each, in dark red.
void TUnitsInstallForm::ShowOutcome(const QStringList& problems) {
    QPalette palette = EndResultLabel->palette();
    if (problems.isEmpty()) {
        EndResultLabel->setText(Tr("The installation of devices finished with success."));
        // Takes the window's normal colour again, as the label may still be red from an earlier
        // run with errors.
        palette.setColor(QPalette::WindowText, this->palette().color(QPalette::WindowText));
    } else {
        EndResultLabel->setText(Tr("The installation of devices finished with errors:") +
                                QLatin1Char('\n') + problems.join(QLatin1Char('\n')));
        palette.setColor(QPalette::WindowText, QColor(128, 0, 0));
    }
    EndResultLabel->setPalette(palette);
}

// The Next setting lasts until the next assign, scan or end step, each of which sets that button
// itself. Such steps may enable or disable the reset button but do not change its visibility.
void TUnitsInstallForm::SetButtons(bool resetVisible, bool nextEnabled) {
    RunOnGui([this, resetVisible, nextEnabled] {
        ResetAdrButton->setVisible(resetVisible);
        Next->setEnabled(nextEnabled);
    });
}

void TUnitsInstallForm::ShowLoggerLabel(const QString& text) {
    RunOnGui([this, text] { RegistratorLabel->setText(text); });
}

void TUnitsInstallForm::SetModalOk() {
    // Only records the result. accept() would also hide the window, which is left to HideWizard or
    // a hide command.
    RunOnGui([this] { setResult(QDialog::Accepted); });
}

std::int32_t TUnitsInstallForm::SelectedPort() const {
    return port_;
}
std::int32_t TUnitsInstallForm::SelectedBaudRate() const {
    return baud_;
}

// This and the next four handlers copy the atomic pointer once and do nothing while no worker has
// been set. They change no control themselves; what the user sees comes with a later step.
void TUnitsInstallForm::NextClick() {
    if (TInstallLogic* w = worker_) w->RequestNext();
}
void TUnitsInstallForm::PreviousClick() {
    if (TInstallLogic* w = worker_) w->RequestPrevious();
}
void TUnitsInstallForm::FinishClick() {
    if (TInstallLogic* w = worker_) w->RequestFinish();
}
void TUnitsInstallForm::ScanNetClick() {
    if (TInstallLogic* w = worker_) w->RequestScan();
}
void TUnitsInstallForm::ResetAdrButtonClick() {
    if (TInstallLogic* w = worker_) w->ConfirmResetAddresses();
}

// Ticking goes back to 9600 and locks the list, so a chosen 19200 is dropped. Unticking keeps the
// current rate, unlocks the list and turns the warning about equal rates dark red.
void TUnitsInstallForm::chkBaudrateDefaultClick() {
    const bool ticked = chkBaudrateDefault->isChecked();
    if (ticked) baudRateCB->SelectRate(9600);
    QPalette palette = lblBaudRateWarning->palette();
    palette.setColor(QPalette::WindowText,
                     ticked ? this->palette().color(QPalette::WindowText) : QColor(128, 0, 0));
    lblBaudRateWarning->setPalette(palette);
    baudRateCB->setEnabled(!ticked);
}

// The port and baud rate settings belong to the standard installation, so they disappear when
// import is chosen.
void TUnitsInstallForm::rgSelectInstModeClick() {
    grpSTDInstSett->setVisible(rbStandard->isChecked());
}

// QDialog sends Escape here. The base method is left out because it would hide the window and set
// the result to Rejected.
void TUnitsInstallForm::reject() {
    // Hiding here would leave the worker running; it hides the window itself.
    FinishClick();
}

void TUnitsInstallForm::closeEvent(QCloseEvent* event) {
    // The worker hides the window; closing only asks it to finish.
    FinishClick();
    // Tells Qt to keep the window open. The base handler is not called either, since it would go
    // through reject() and send the finish request a second time.
    event->ignore();
}

}  // namespace tervane
