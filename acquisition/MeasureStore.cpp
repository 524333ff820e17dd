/*
 * Adapts the TDBThr writer thread to the IMeasureStore interface: the wrapper owns the writer,
 * starts it on construction, forwards calls to it and waits for its end before it is destroyed.
 */
#include "acquisition/MeasureStore.h"

#include "acquisition/DBThr.h"
#include "core/model/DevListV4.h"

namespace tervane {
namespace {

class TDBThrStore : public IMeasureStore {
  public:
    TDBThrStore(TMainDBParamsV4* root, const QString& folder) : writer_(folder, root) {
        writer_.Start();
    }
    // Runs before writer_ is destroyed, so the thread has ended while its object still exists.
    // After an explicit Stop the same two calls are made again.
    ~TDBThrStore() override { Stop(); }

    void SetPeriod(std::int32_t seconds) override { writer_.SetPeriod(seconds); }
    void EnableWriting() override { writer_.EnableWriting(); }
    void QueueMeasurement(TInUnitV4* input, std::int32_t context) override {
        writer_.QueueMeasurement(input, context);
    }
    bool HasRoom(std::int32_t rows) const override { return writer_.HasRoom(rows); }
    void BeginLoggerRows() override { writer_.BeginLoggerRows(); }
    TLoggerRowsState LoggerRows(std::chrono::milliseconds wait) override {
        return writer_.LoggerRows(wait);
    }
    void CloseDatabases() override { writer_.CloseDatabases(); }
    void Stop() override {
        writer_.Terminate();
        writer_.WaitFor();
    }

  private:
    TDBThr writer_;
};

}  // namespace

std::unique_ptr<IMeasureStore> MakeDBThrStore(TMainDBParamsV4* root, QString folder) {
    // Checked first because an empty folder makes the next line call into root. Callers must
    // expect a null store.
    if (root == nullptr) return nullptr;
    return std::make_unique<TDBThrStore>(root, folder.isEmpty() ? root->BasesDir() : folder);
}

}  // namespace tervane
