#pragma once

#include <cstdint>
#include <memory>

namespace tervane {

class TInUnitV4;
class TMainDBParamsV4;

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
    virtual void CloseDatabases() = 0;
    // Ends the writer and waits for it.
    virtual void Stop() = 0;
};

// The monthly database writer over the root's databases folder, running.
std::unique_ptr<IMeasureStore> MakeDBThrStore(TMainDBParamsV4* root);

}  // namespace tervane
