#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Events.h"
#include "platform/Thread.h"

namespace tervane {

class TMainDBParamsV4;
class TMBOpThr;
class TUnitV4;
class TMessageTarget;
class TInstallLogic;

// The installation wizard as the worker drives it. Calls come from the
// worker thread (and Start's caller); the window hands them to the GUI
// thread and waits, like a synchronous window message.
class IInstallWizard {
  public:
    virtual ~IInstallWizard() = default;
    virtual void StartWizard(TInstallLogic* worker, bool firstRun) = 0;
    // UM_INSTALL_STEP: the wizard reads the worker's state and counters.
    virtual void InstallStep() = 0;
    virtual void HideWizard() = 0;
    virtual void SetButtons(bool resetVisible, bool nextEnabled) = 0;
    virtual void ShowLoggerLabel(const QString& text) = 0;
    virtual void SetModalOk() = 0;
    // The port and baud rate picked on the port page (first run only).
    virtual std::int32_t SelectedPort() const = 0;
    virtual std::int32_t SelectedBaudRate() const = 0;
};

struct TInstallLinks {
    IInstallWizard* wizard = nullptr;
    TMessageTarget* mainWindow = nullptr;  // UM_INSTALL_LIST_CHANGED, UM_DEVICES_REPLACED
    // The logic thread's hooks for the first-run pages and its end.
    std::function<void()> peekState;
    std::function<void()> runAfterPass;
    std::function<void()> requestClose;
};

// Worker thread of the device installation: gives new devices waiting at
// address 255 the next free address, or scans the network, and lists them
// in the installation list. Every bus request goes through the bus thread.
class TInstallLogic final : public TThread {
  public:
    enum State : std::uint8_t {
        IS_FIRST_RUN_START = 0,
        IS_RESTART = 1,
        IS_CLEAR = 2,
        IS_ASSIGN = 3,
        IS_SCAN = 4,
        IS_BACK = 5,
        IS_END_PAGE = 6,
        IS_FIRST_RUN_DONE = 7,
    };

    TInstallLogic(TMainDBParamsV4* root, bool firstRun, TMBOpThr* bus, TInstallLinks links);
    ~TInstallLogic() override;

    // Runs the thread; Start() below starts the wizard.
    void StartThread() { TThread::Start(); }
    void RequestStart();
    void Start();
    void RequestNext();
    void RequestPrevious();
    void RequestFinish();
    void RequestScan();
    // Asks the operator (GUI thread); Yes raises the reset request.
    void ConfirmResetAddresses();
    void Stop();

    // From a: the first address up to 254 that no device (live or found) uses; else 254.
    std::uint8_t NextFreeAddress(std::uint8_t a) const;

    int State() const { return state_; }
    int SubState() const { return subState_; }
    std::int32_t FoundCount() const { return found_; }
    int ScanAddress() const { return scanAddress_; }
    bool FirstRun() const { return firstRun_; }
    bool IsIdle() const { return idle_; }
    // What the end page reports: the texts of what could not be stored when
    // the found devices were taken over; empty when everything was saved.
    QStringList SaveProblems() const;
    // Whether the bus thread has its port open (nothing is found without it).
    bool BusOpen() const;

  protected:
    void Execute() override;

  private:
    bool Step();
    void AssignAddressStep();
    bool ScanStep();
    void ToggleScan();
    void ResetAddresses();
    void DoNext();
    void DoPrevious();
    void DoFinish();
    void TakeOver(QStringList& problems);
    void SetButtons();
    void ShowLoggerLabel();
    void ClearInstallList();
    void Refresh();
    void ListChanged();
    void Wake() { wake_.Set(); }
    // Waits for a bus request; false when the worker must stop waiting
    // (terminated, or the operator closed the wizard).
    bool WaitDone(TEvent& done);
    bool AddFound(std::uint16_t code, std::uint8_t address);

    TMainDBParamsV4* root_;
    TMBOpThr* bus_;
    TInstallLinks links_;
    const bool firstRun_;
    std::atomic<int> state_{0};
    int subState_ = 0;
    std::atomic<std::int32_t> found_{0};
    std::atomic<int> scanAddress_{0};
    std::uint8_t newAddress_ = 0;
    std::uint16_t code_ = 0;
    bool loggerLabelShown_ = false;
    std::atomic<bool> nextRq_{false}, previousRq_{false}, finishRq_{false}, scanRq_{false},
        resetRq_{false};
    std::atomic<bool> idle_{false};
    TEvent wake_{TEvent::Mode::AutoReset};
    // Found devices the wizard may still show (deleted in it, or cleared
    // from the list), kept until the worker goes.
    std::vector<std::unique_ptr<TUnitV4>> dropped_;
    mutable std::mutex
        problemsMutex_;  // guards problems_ (written by the worker, read by the wizard)
    QStringList problems_;
};

}  // namespace tervane
