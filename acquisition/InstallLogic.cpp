/*
 * Runs an installation wizard's work on a thread of its own: finds devices on the bus, gives them
 * free addresses and hands them to the live device list. The wizard's calls mostly set a request
 * flag and wake the worker. Its loop performs one step of the current state, then handles the
 * pending requests, and sleeps when neither left anything to do. Found devices collect in a
 * separate install list until the user goes on, which moves them into the live list and saves
 * them. Units taken off the list are kept in dropped_, because the wizard may still show them.
 */
#include "acquisition/InstallLogic.h"

#include <chrono>
#include <map>
#include <vector>

#include "acquisition/MBOpThr.h"
#include "acquisition/rejestra.h"
#include "core/common/WindowMessages.h"
#include "core/common/commonClass.h"
#include "core/common/statusLog.h"
#include "core/model/DevListV4.h"
#include "core/model/DevUnitV4.h"
#include "core/model/mainDBxml.h"
#include "platform/Dialogs.h"
#include "platform/GuiDispatcher.h"
#include "platform/Translate.h"

namespace tervane {
namespace {

// Bounds how long a wait on the bus can go on before a stop or finish request is noticed.
constexpr auto kWaitSlice = std::chrono::milliseconds(100);

bool AddressUsed(const TUnitListV4* list, std::uint8_t address) {
    return list != nullptr && list->FindByAddress(address, false) != nullptr;
}

}  // namespace

TInstallLogic::TInstallLogic(TMainDBParamsV4* root, bool firstRun, TMBOpThr* bus,
                             TInstallLinks links)
    : TThread("TInstallLogic"),
      root_(root),
      bus_(bus),
      links_(std::move(links)),
      firstRun_(firstRun) {}

// The worker uses the members and must have ended before they go. On the GUI thread the wait has
// to keep serving calls, since a worker waiting for that thread and a plain WaitFor would block
// each other for good.
TInstallLogic::~TInstallLogic() {
    Stop();
    // The body may be calling the GUI thread on its way out.
    if (IsGuiThread())
        WaitServing(*this);
    else
        WaitFor();
}

bool TInstallLogic::BusOpen() const {
    return bus_ != nullptr && bus_->PortOpen();
}

// Takes the units off the install list without destroying them. The counters are copied from the
// live list again, so each search starts from its current numbering.
void TInstallLogic::ClearInstallList() {
    TUnitListV4* list = root_->InstallList();
    // The wizard's tree may still show these: kept until the worker goes.
    for (std::unique_ptr<TUnitV4>& d : list->TakeUnits()) dropped_.push_back(std::move(d));
    list->TakeCounters(*root_->Units());
    found_ = 0;
}

void TInstallLogic::Refresh() {
    if (links_.wizard) links_.wizard->InstallStep();
}

void TInstallLogic::ListChanged() {
    if (links_.mainWindow)
        SendMessage(links_.mainWindow, UM_INSTALL_LIST_CHANGED,
                    reinterpret_cast<std::intptr_t>(root_), 0);
}

// Only sets the starting point. The worker then passes through IS_RESTART and IS_CLEAR, emptying
// the list in both, before it assigns addresses.
void TInstallLogic::RequestStart() {
    subState_ = 0;
    found_ = 0;
    root_->InstallList()->TakeCounters(*root_->Units());
    state_ = IS_RESTART;
    Wake();
}

void TInstallLogic::SetButtons() {
    if (links_.wizard) links_.wizard->SetButtons(firstRun_, firstRun_);
}

// A first run starts in a state where Step is idle, so the bus is left alone until RequestStart.
// Otherwise the search for devices begins right away. The state is set before the wizard is
// started and before the worker is woken, so both find it in place.
void TInstallLogic::Start() {
    SetButtons();
    ClearInstallList();
    state_ = firstRun_ ? IS_FIRST_RUN_START : IS_ASSIGN;
    if (links_.wizard) links_.wizard->StartWizard(this, firstRun_);
    Refresh();
    Wake();
}

// In these two states there is no search to complete, so the callback runs directly on the
// caller's thread and no request is left for the worker.
void TInstallLogic::RequestNext() {
    if (state_ == IS_FIRST_RUN_START || state_ == IS_BACK) {
        if (links_.peekState) links_.peekState();
        return;
    }
    nextRq_ = true;
    Wake();
}

// On the first page going back is answered on the caller's thread; from any other state the worker
// handles it in DoPrevious.
void TInstallLogic::RequestPrevious() {
    if (state_ == IS_FIRST_RUN_START) {
        if (links_.runAfterPass) links_.runAfterPass();
        return;
    }
    previousRq_ = true;
    Wake();
}

// The flag also ends a running WaitDone, so closing does not have to wait for a device to answer.
void TInstallLogic::RequestFinish() {
    finishRq_ = true;
    Wake();
}

void TInstallLogic::RequestScan() {
    scanRq_ = true;
    Wake();
}

// Asks on the caller's thread and only records the consent; the worker does the reset itself.
void TInstallLogic::ConfirmResetAddresses() {
    const QString text =
        Tr("Attention !\n\r%s will reset the addresses of all devices in the network.\n\r"
           "Are You sure ?\n\r\n\rAttention !\n\rIf You had installed devices system before, "
           "You can use option \"Searching units in the configurated network\"");
    MessageBoxRequest request;
    request.text = QString(text).replace(QStringLiteral("%s"), QString::fromUtf8(kAppTitle));
    request.caption = Tr("!!WARNING!!");
    request.icon = MsgIcon::Question;
    request.buttons = MsgButtons::YesNo;
    // The destructive answer has to be chosen deliberately: confirming the box without a choice
    // resets nothing.
    request.defaultButton = MsgResult::No;
    if (ShowMessageBox(request) == MsgResult::Yes) resetRq_ = true;
}

// Does not wait for the thread to end, because DoFinish calls it from the worker itself. The
// destructor does the waiting.
void TInstallLogic::Stop() {
    Terminate();
    idle_ = false;
    Wake();
}

// Looks above a, in the live list as well as among the devices just found: with 1 and 2 in use, 0
// gives 3. The loop counts in an int, so a start of 254 ends it instead of wrapping round. 254 is
// also the answer when nothing above a is free.
std::uint8_t TInstallLogic::NextFreeAddress(std::uint8_t a) const {
    std::shared_ptr<TUnitListV4> live = root_->Units();
    for (int next = a + 1; next <= 254; ++next) {
        const auto address = static_cast<std::uint8_t>(next);
        if (!AddressUsed(live.get(), address) && !AddressUsed(root_->InstallList(), address))
            return address;
    }
    return 254;
}

// False means the wait was given up for a stop or finish request. The bus request itself is still
// running then, which is why callers check Busy before they make a new one.
bool TInstallLogic::WaitDone(TEvent& done) {
    while (!done.WaitFor(kWaitSlice))
        if (Terminated() || finishRq_) return false;
    return true;
}

// Only a unit the list accepted is announced and counted; a null result leaves the list and found_
// as they were.
bool TInstallLogic::AddFound(std::uint16_t code, std::uint8_t address) {
    if (root_->InstallList()->AddUnitByCode(code, address) == nullptr) return false;
    ListChanged();
    ++found_;
    return true;
}

// Shows the label once. While the logger is known neither as present nor as absent nothing is
// shown, and the next call tries again. The lock is held so that version and memory size are read
// from the same state; 32768 bytes appear as 32kB.
void TInstallLogic::ShowLoggerLabel() {
    if (loggerLabelShown_ || links_.wizard == nullptr) return;
    std::lock_guard guard(bus_->LoggerLock());
    const TRejestrator* logger = bus_->Logger();
    if (logger->NoLogger()) {
        links_.wizard->ShowLoggerLabel(Tr("Data logger: NONE"));
    } else if (logger->Present()) {
        links_.wizard->ShowLoggerLabel(TrFormat("Data logger: ver.%d.%d (%dkB)",
                                                logger->MajorVersion(), logger->MinorVersion(),
                                                logger->MemorySize() / 1024));
    } else {
        return;
    }
    loggerLabelShown_ = true;
}

// One device at a time: detect whatever answers at LOGGER_MODBUS_ADDRESS, move it to the lowest
// free address, then add it to the list. With 1 and 2 in use the first device goes to 3 and the
// next one to 4. subState_ survives each return, so a step that was given up resumes where it
// stopped.
void TInstallLogic::AssignAddressStep() {
    TDevDetect& detect = bus_->Detect();
    TDevReAddress& move = bus_->ReAddress();
    for (;;) {
        switch (subState_) {
            case 0:
            case 1:
                subState_ = 2;
                continue;
            case 2:
                ShowLoggerLabel();
                // A request left over from an abandoned wait is waited for first.
                if (detect.Busy()) {
                    WaitDone(detect.Done());
                    return;
                }
                if (detect.Request(LOGGER_MODBUS_ADDRESS) != 0 || !WaitDone(detect.Done())) return;
                if (detect.Result() != mbASK_done) return;
                code_ = detect.Value();
                subState_ = 3;
                continue;
            case 3:
                subState_ = 4;
                continue;
            case 4: {
                // Chosen anew at each attempt, because the lists may have changed since the last
                // one.
                newAddress_ = NextFreeAddress(0);
                if (move.Busy()) {
                    WaitDone(move.Done());
                    return;
                }
                if (move.Request(LOGGER_MODBUS_ADDRESS, newAddress_, false) != 0 ||
                    !WaitDone(move.Done()))
                    return;
                const int r = move.Result();
                if (r == 0) {
                    subState_ = 5;
                    // Discards the old answer before the next detection, so that a device already
                    // moved is not taken for a new one.
                    detect.Clear();
                } else if (r == -3) {
                    // This result leads to a check of one further address. The search goes on from
                    // the last address checked, so repeated visits work their way upwards.
                    scanAddress_ = NextFreeAddress(static_cast<std::uint8_t>(scanAddress_));
                    detect.Clear();
                    subState_ = 8;
                } else if (r == -1 || r == -2) {
                    subState_ = 2;
                } else {
                    return;  // tried again at the next step
                }
                continue;
            }
            case 5:
                AddFound(code_, newAddress_);
                Refresh();
                subState_ = 2;
                return;
            case 8: {
                const auto at = static_cast<std::uint8_t>(scanAddress_);
                // Set before asking, so that every way out of this case returns to normal
                // detection.
                subState_ = 2;
                if (detect.Request(at) != 0 || !WaitDone(detect.Done())) return;
                if (detect.Result() == mbASK_done) {
                    AddFound(detect.Value(), at);
                    Refresh();
                    detect.Clear();
                }
                return;
            }
            default:
                subState_ = 2;
                return;
        }
    }
}

// Asks one free address per call and returns false when the range is done. Addresses in either
// list are skipped. From 253 the step still asks 254, and the call after that ends the scan. A
// device that answers keeps its address.
bool TInstallLogic::ScanStep() {
    if (scanAddress_ > 253) return false;
    scanAddress_ = NextFreeAddress(static_cast<std::uint8_t>(scanAddress_));
    Refresh();
    TDevDetect& detect = bus_->Detect();
    if (detect.Busy()) {
        WaitDone(detect.Done());
        return true;
    }
    if (detect.Request(static_cast<std::uint8_t>(scanAddress_)) != 0) return true;
    bus_->Wake();
    if (!WaitDone(detect.Done())) return true;
    if (detect.Result() == mbASK_done)
        AddFound(detect.Value(), static_cast<std::uint8_t>(scanAddress_));
    return true;
}

// Returns true when the worker may sleep until something wakes it. Assigning addresses is never
// idle, so new devices are looked for until the state changes. ScanStep reports work left, hence
// the negation.
bool TInstallLogic::Step() {
    switch (state_) {
        case IS_RESTART:
            SetButtons();
            state_ = IS_CLEAR;
            ClearInstallList();
            Refresh();
            return false;
        case IS_CLEAR:
            state_ = IS_ASSIGN;
            ClearInstallList();
            Refresh();
            return false;
        case IS_ASSIGN:
            AssignAddressStep();
            return false;
        case IS_SCAN:
            return !ScanStep();
        case IS_BACK:
            ClearInstallList();
            Refresh();
            return true;
        default:
            return true;
    }
}

// The scan starts from the lowest free address each time. Any state other than IS_ASSIGN leads to
// IS_ASSIGN, not just a running scan.
void TInstallLogic::ToggleScan() {
    if (state_ == IS_ASSIGN) {
        state_ = IS_SCAN;
        scanAddress_ = 0;
        Refresh();
    } else {
        state_ = IS_ASSIGN;
        Refresh();
    }
}

void TInstallLogic::ResetAddresses() {
    // Every installed device is forgotten: a fresh empty list, with the groups
    // named as before but without members, is swapped in under the model's
    // lock; the old one lives on for whoever still reads it.
    const std::shared_ptr<TUnitListV4> live = root_->Units();
    // Filled completely before the swap, so readers see either the old list with its groups or the
    // new one, not a mixture.
    std::shared_ptr<TUnitListV4> fresh = root_->NewUnitList();
    fresh->TakeCounters(*live);
    auto groups = std::make_shared<TGroups>(root_->Store(), fresh);
    if (const std::shared_ptr<TGroups> old = root_->Groups()) {
        int c = -1;
        for (TGroup* g = old->FirstGroup(c); g; g = old->NextGroup(c))
            groups->AddGroupWithId(g->Name, g->ID);
    }
    root_->ReplaceLive(std::move(fresh), std::move(groups));
    TDevReAddress& move = bus_->ReAddress();
    // The wait is bounded and its outcome ignored: the live list is empty by now whether or not
    // the bus request completes. If the request is not accepted there is nothing to wait for.
    if (move.Request(0, 254, true) == 0) move.Done().WaitFor(std::chrono::milliseconds(500));
}

// Has an effect only while assigning or scanning, so a repeated request on the end page does not
// take the devices over twice. Problems are collected rather than ending the installation.
void TInstallLogic::DoNext() {
    if (state_ != IS_ASSIGN && state_ != IS_SCAN) return;
    QStringList problems;
    if (firstRun_ && links_.wizard && root_->Store()) {
        // Both settings are written before either result is tested, so a failure with the port
        // does not keep the baud rate from being stored.
        const int port =
            root_->Store()->SetParam(QStringLiteral("COMPort"), links_.wizard->SelectedPort());
        const int baud =
            root_->Store()->SetParam(QStringLiteral("BaudRate"), links_.wizard->SelectedBaudRate());
        if (port != 0 || baud != 0)
            problems << Tr("The port and baud rate could not be stored in the settings.");
    }
    // The end page says how the installation ended, so the devices are taken
    // over and saved before it is shown.
    TakeOver(problems);
    for (const QString& p : problems) AddAlarmLog(p, false);
    {
        // Stored before the state changes, so whoever sees the end page also finds its problems.
        // The lock ends before Refresh, so a call to SaveProblems from there is not blocked.
        std::lock_guard guard(problemsMutex_);
        problems_ = problems;
    }
    state_ = IS_END_PAGE;
    Refresh();
    if (!firstRun_ && links_.mainWindow)
        SendMessage(links_.mainWindow, UM_DEVICES_REPLACED, reinterpret_cast<std::intptr_t>(root_),
                    0);
}

QStringList TInstallLogic::SaveProblems() const {
    std::lock_guard guard(problemsMutex_);
    return problems_;
}

// Moves each found device into the live list, then repairs the links between them, then saves. The
// order matters: saving earlier would store links that still carry the install list's numbers.
void TInstallLogic::TakeOver(QStringList& problems) {
    TUnitListV4* list = root_->InstallList();
    std::shared_ptr<TUnitListV4> live = root_->Units();
    root_->UpdateParams([](TParams& p) { p.Installed = true; });
    if (!root_->Store() || root_->Store()->SetParam(QStringLiteral("WasInstall"), 1) != 0)
        problems << Tr("The installation could not be recorded in the settings.");
    // The found devices themselves go over, with every setting edited in
    // the wizard; they get the live list's numbers, and their outputs'
    // links to each other follow.
    std::map<std::int32_t, std::int32_t> renumbered;
    std::vector<TUnitV4*> moved;
    bool refused = false;
    for (std::unique_ptr<TUnitV4>& d : list->TakeUnits()) {
        std::vector<std::int32_t> before;
        // The old input numbers are noted before the move, since the device may get new ones when
        // it is added. They are matched by position afterwards, so the inputs must keep their
        // order.
        for (const auto& in : d->InUnits()) before.push_back(in->ID);
        TUnitV4* added = d->Deleted ? nullptr : live->AddExistingUnit(std::move(d));
        if (added == nullptr) {
            // A device marked as deleted in the wizard is left out on purpose and is not reported
            // as refused.
            refused = refused || (d && !d->Deleted);
            dropped_.push_back(std::move(d));  // the wizard may still show it
            continue;
        }
        for (std::size_t i = 0; i < before.size(); ++i)
            renumbered[before[i]] = added->InUnits()[i]->ID;
        moved.push_back(added);
    }
    // A second pass, because an output may refer to an input of a device that was moved later. If
    // input 12 became 40, a link to 12 now says 40. A link without an entry in the map stays as it
    // is.
    for (TUnitV4* d : moved)
        for (const auto& out : d->OutUnits()) {
            const auto it = renumbered.find(out->LinkedInput);
            if (it != renumbered.end()) out->LinkedInput = it->second;
        }
    list->TakeCounters(*live);
    if (refused) problems << Tr("Not every found device could be added to the installed devices.");
    if (live->SaveAll() != 0) problems << Tr("The installed devices could not be saved.");
}

// Only changes the state; the next step in IS_BACK empties the list and refreshes the wizard.
void TInstallLogic::DoPrevious() {
    if (state_ == IS_ASSIGN || state_ == IS_SCAN) state_ = IS_BACK;
}

// Runs on the worker. On a first run the thread keeps going and the close is requested through the
// callback; otherwise the worker tells itself to stop and leaves its loop after this pass. The
// dialog gets its OK result only from the end page and only when nothing failed to be saved.
void TInstallLogic::DoFinish() {
    // From the end page the devices are already taken over (DoNext); from
    // any other page closing drops what was found.
    const bool end = state_ == IS_END_PAGE;
    if (firstRun_) {
        if (end) {
            state_ = IS_FIRST_RUN_DONE;
            if (links_.wizard) links_.wizard->HideWizard();
        }
        if (links_.requestClose) links_.requestClose();
    } else {
        if (end && links_.wizard && SaveProblems().isEmpty()) links_.wizard->SetModalOk();
        Stop();
        if (links_.wizard) links_.wizard->HideWizard();
    }
    ClearInstallList();
    ListChanged();
}

// Requests are handled between steps, so they do not interrupt the bus work except where WaitDone
// gives up early. Each exchange takes its flag once: two clicks before the worker gets here count
// as one. A handled request clears idle, so the new state gets its step before the worker sleeps.
void TInstallLogic::Execute() {
    while (!Terminated()) {
        bool idle = Step();
        if (nextRq_.exchange(false)) {
            DoNext();
            idle = false;
        }
        if (previousRq_.exchange(false)) {
            DoPrevious();
            idle = false;
        }
        if (finishRq_.exchange(false)) {
            DoFinish();
            idle = false;
        }
        if (scanRq_.exchange(false)) {
            ToggleScan();
            idle = false;
        }
        if (resetRq_.exchange(false)) {
            ResetAddresses();
            idle = false;
        }
        idle_ = idle;
        // Stop wakes the worker; the bound only keeps each wait from being endless.
        if (idle)
            while (!Terminated() && !wake_.WaitFor(std::chrono::seconds(1))) {
            }
    }
}

}  // namespace tervane
