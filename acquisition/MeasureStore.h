#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>

namespace tervane {

class TInUnitV4;
class TMainDBParamsV4;

// Where the rows of a data-logger read-out are: still on their way, all
// committed to the monthly files, or at least one of them lost.
enum class TLoggerRowsState { Pending, Stored, Failed };

// What the bus thread and the data logger ask of the monthly database
// writer (TDBThr, through MakeDBThrStore); tests use a recording fake. Every
// call comes from the bus thread.
class IMeasureStore {
  public:
    virtual ~IMeasureStore() = default;
    virtual void SetPeriod(std::int32_t seconds) = 0;
    // Starts writing (once per port opening, after the logger's rows).
    virtual void EnableWriting() = 0;
    // Queues the channel's current reading of the context (0 live, 1 logger).
    virtual void QueueMeasurement(TInUnitV4* input, std::int32_t context) = 0;
    // Whether the queue of logger rows takes that many more.
    virtual bool HasRoom(std::int32_t rows) const = 0;
    // Starts counting the logger rows of a new read-out.
    virtual void BeginLoggerRows() = 0;
    // Waits at most `wait` for every logger row queued since BeginLoggerRows
    // to be committed (or to fail); the logger clears its memory only once
    // they are stored.
    virtual TLoggerRowsState LoggerRows(std::chrono::milliseconds wait) = 0;
    virtual void CloseDatabases() = 0;
    // Ends the writer and waits for it.
    virtual void Stop() = 0;
};

// The monthly database writer over the root's databases folder (or the
// folder given), running.
std::unique_ptr<IMeasureStore> MakeDBThrStore(TMainDBParamsV4* root, QString folder = QString());

}  // namespace tervane
