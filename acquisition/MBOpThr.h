#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "acquisition/MBMaster.h"
#include "acquisition/MeasureStore.h"
#include "core/common/DateTimeCodec.h"
#include "platform/Events.h"
#include "platform/Thread.h"

namespace tervane {

class TMainDBParamsV4;
class TUnitListV4;
class TUnitV4;
class TInUnitV4;
class TOutUnitV4;
class TRegToAsk;
class TRejestrator;
class TMBOpThr;
class TMessageTarget;

// Device registers used for detection and addressing.
enum : std::uint16_t { DEV_REG_NEW_ADDRESS = 32, DEV_REG_ID_CODE = 33 };

// One polling series over every input channel, one input per step.
class TInSeriesAsk {
  public:
    TInSeriesAsk(TMBOpThr* owner, TMBMasterRTU* master);

    // True when a series runs (this one is queued behind it).
    bool Request(bool save);
    // 1 worked, -1 no series runs, 0 one ended and the next has nothing to poll.
    int Step();
    void PollInput(TInUnitV4* input);
    void QueueAllForStorage();

    bool Started() const { return started_; }
    bool Finished() const { return finished_; }
    void ClearStarted() { started_ = false; }
    bool Running() const { return running_; }
    TDateTime SeriesTime() const { return seriesTime_; }

  private:
    TInUnitV4* FirstUsable(TUnitV4* device);
    TInUnitV4* NextUsable();

    TMBOpThr* owner_;
    TAsk ask_;
    TMBMasterRTU* master_;
    std::mutex mutex_;  // guards the request and queue flags (set by other threads)
    bool pending_ = false, pendingSave_ = false, queued_ = false, queuedSave_ = false;
    // The rest belongs to the bus thread.
    std::shared_ptr<TUnitListV4> units_;  // held for the running series
    TDateTime seriesTime_ = 0;
    bool running_ = false, save_ = false, started_ = false, finished_ = false;
    int deviceCursor_ = -1;
    TUnitV4* device_ = nullptr;
    TInUnitV4* input_ = nullptr;
    int inputCursor_ = -1;
};

// Reads register 33 of one address for the installation worker.
class TDevDetect {
  public:
    TDevDetect(TMBOpThr* owner, TMBMasterRTU* master);
    int Request(std::uint8_t address);
    int Clear();
    int Step();
    std::int32_t Result() const { return result_; }
    std::uint16_t Value() const { return value_; }
    std::uint8_t Address() const { return address_; }
    bool Busy() const { return busy_; }
    TEvent& Done() { return done_; }

  private:
    TMBOpThr* owner_;
    TMBMasterRTU* master_;
    std::atomic<std::uint8_t> address_{0};
    std::atomic<std::uint16_t> value_{0};
    std::atomic<std::int32_t> result_{0};
    std::atomic<bool> busy_{false}, pending_{false};
    TEvent done_{TEvent::Mode::AutoReset};
};

// Moves a device to another address (register 32) for the installation worker.
class TDevReAddress {
  public:
    TDevReAddress(TMBOpThr* owner, TMBMasterRTU* master);
    int Request(std::uint8_t oldAddress, std::uint8_t newAddress, bool forced);
    int Step();
    std::int32_t Result() const { return result_; }
    bool Busy() const { return busy_; }
    TEvent& Done() { return done_; }

  private:
    int Ask33(std::uint8_t address);
    void End();

    TMBOpThr* owner_;
    TMBMasterRTU* master_;
    std::atomic<std::uint8_t> oldAddress_{0}, newAddress_{0};
    std::atomic<bool> forced_{false};
    std::atomic<std::int32_t> result_{0};
    std::atomic<bool> busy_{false}, pending_{false};
    TEvent done_{TEvent::Mode::AutoReset};
    TEvent broadcastPause_{TEvent::Mode::AutoReset};
};

// One series of output copies: a channel's value into an output device.
class TOutSeriesWrite {
  public:
    TOutSeriesWrite(TMBOpThr* owner, TMBMasterRTU* master);
    bool Request();
    int Step();
    void CopyOne(TOutUnitV4* output);
    // The value run of the source channel's live state; null: no copy.
    static TRegToAsk* GetCopyRegisters(TInUnitV4* input);

  private:
    TMBOpThr* owner_;
    TMBMasterRTU* master_;
    std::atomic<bool> pending_{false};
    std::shared_ptr<TUnitListV4> units_;
    bool running_ = false;
    int deviceCursor_ = -1;
    TDateTime seriesTime_ = 0;
};

// What the bus thread hands on, injected by whoever creates it.
struct TMBOpLinks {
    TMessageTarget* mainWindow = nullptr;  // UM_PAGE_NOTIFY, UM_ALARMS_CHANGED, UM_LOGGER_INFO
    // Each polled input (the current-chart thread's NewValue).
    std::function<void(TInUnitV4*)> newValue;
    // Alarm evaluation pass around a series.
    std::function<void()> beginAlarmPass;
    std::function<void()> endAlarmPass;
    // Owned; without one the thread runs the monthly database writer.
    std::unique_ptr<IMeasureStore> store;
    QString libraryPath = TMBMasterRTU::DefaultLibraryPath();
};

// The single worker thread that talks to the device bus.
class TMBOpThr final : public TThread {
  public:
    TMBOpThr(TMainDBParamsV4* root, TMBOpLinks links);
    ~TMBOpThr() override;

    int OpenPort(const QString& portName);
    void SetCOMSpeed(std::int32_t baud);
    void SetMBnoRetry(std::int32_t count);
    // -2 no master, 0 port not open, 1 logger in communication-error mode, -1 closing.
    int CloseRequest();
    void RequestSeries(bool save);
    void RequestOutputSeries();
    void RequestOutputEvaluation();
    void Wake() { work_.Set(); }
    void Stop();

    bool PortOpen() const { return portOpen_; }
    TEvent& PortClosed() { return portClosed_; }
    bool DbStarted() const { return dbStarted_; }
    TDateTime StorageTime() const { return storageTime_; }
    void SetStorageTime(TDateTime t) { storageTime_ = t; }

    TMainDBParamsV4* Root() const { return root_; }
    TMBMasterRTU* Master() const { return master_.get(); }
    TMessageTarget* MainWindow() const { return links_.mainWindow; }
    IMeasureStore* Store() const { return links_.store.get(); }
    TDevDetect& Detect() { return detect_; }
    TDevReAddress& ReAddress() { return reAddress_; }
    TInSeriesAsk& Series() { return series_; }
    // The current data logger; replaced when the port closes. Guarded by
    // LoggerLock() against that replacement for readers on other threads.
    TRejestrator* Logger() const { return logger_.get(); }
    std::mutex& LoggerLock() const { return loggerMutex_; }
    const TMBOpLinks& Links() const { return links_; }

  protected:
    void Execute() override;

  private:
    friend class TInSeriesAsk;
    void Cycle();
    void EvaluateOutputs();
    void HandleClose();
    void ClosePortNow();
    void Notify();

    TMainDBParamsV4* root_;
    TMBOpLinks links_;
    std::unique_ptr<TMBMasterRTU> master_;
    std::atomic<double> storageTime_;
    TEvent work_{TEvent::Mode::AutoReset};
    TEvent portClosed_{TEvent::Mode::ManualReset, true};
    std::atomic<bool> portOpen_{false}, evaluateOutputs_{false}, idle_{true}, closing_{false},
        dbStarted_{false};
    mutable std::mutex loggerMutex_;  // guards which object logger_ is
    std::unique_ptr<TRejestrator> logger_;
    TInSeriesAsk series_;
    TDevDetect detect_;
    TDevReAddress reAddress_;
    TOutSeriesWrite outputs_;
};

}  // namespace tervane
