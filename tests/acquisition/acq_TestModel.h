/*
 * TestModel builds the type, the command parameters and the parameter tree in its constructor, and
 * a test then adds devices with AddDevice. FakeStore stands in for the database writer: it copies
 * each queued reading into a list under a lock, so a test can look at it while another thread is
 * queueing. Its other answers are plain members which a test sets to play a full queue or a failed
 * logger read-out.
 */
#pragma once

// A small installation for the acquisition tests: one device type with two
// 16-bit inputs (registers 100, 101) and one output (register 200), and a
// database writer fake that remembers what it was handed.

#include <QDateTime>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "acquisition/MeasureStore.h"
#include "core/common/cmdParms.h"
#include "core/model/DevListV4.h"
#include "core/model/DevUnitV4.h"
#include "core/model/TypeUnitV4.h"
#include "core/model/mainDBxml.h"

namespace tervane::test {

constexpr std::int32_t kTypeCode = 0x0101;

// A copy of the reading as it was when queued; the input itself moves on with the next reading.
struct StoredRow {
    TInUnitV4* input;
    std::int32_t context;
    TExtended value;
    std::int32_t error;
    TDateTime time;
    size_t busRequestsBefore;  // requests the bus had seen when the row was queued
};

class FakeStore : public IMeasureStore {
  public:
    // This is called with the lock held, so a replacement must not call Rows or RowCount, which
    // would wait for the same lock forever.
    std::function<size_t()> busRequests = [] { return size_t{0}; };
    // Atomic, so a test can change it while another thread asks for room.
    std::atomic<bool> room{true};
    std::atomic<int> enabled{0};
    std::atomic<int> closed{0};

    void SetPeriod(std::int32_t) override {}
    void EnableWriting() override { ++enabled; }
    void QueueMeasurement(TInUnitV4* input, std::int32_t context) override {
        std::lock_guard guard(mutex_);
        rows_.push_back({input, context, input->GetValue(context), input->GetError(context),
                         input->GetTime(context), busRequests()});
    }
    bool HasRoom(std::int32_t) const override { return room; }
    void BeginLoggerRows() override {}
    TLoggerRowsState LoggerRows(std::chrono::milliseconds) override { return loggerRows; }
    std::atomic<TLoggerRowsState> loggerRows{TLoggerRowsState::Stored};
    void CloseDatabases() override { ++closed; }
    void Stop() override {}

    // Returns a copy, which stays valid while further rows come in.
    std::vector<StoredRow> Rows() const {
        std::lock_guard guard(mutex_);
        return rows_;
    }
    size_t RowCount() const {
        std::lock_guard guard(mutex_);
        return rows_.size();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<StoredRow> rows_;
};

class TestModel {
  public:
    // Over a definitions store of the test's own; without one, the
    // terminal's store, on which every statement fails.
    explicit TestModel(std::unique_ptr<TmainDB> store = nullptr) {
        auto type = std::make_shared<TTypeV4>(7);
        type->MBusID = kTypeCode;
        type->MBusIDM_ORA = -1;
        type->Name = QStringLiteral("Meter");
        for (int i = 0; i < 2; ++i) {
            auto in = std::make_unique<TPomRegV4>();
            in->IDReg = i + 1;
            // The inputs get the registers 100 and 101, next to each other.
            in->Register = static_cast<std::uint16_t>(100 + i);
            in->RegCount = 1;
            in->RegType = REG_UINT16;
            in->IsProgPoint = true;
            in->PointValue = 1;
            in->Multiplier = 1;
            in->Name = QStringLiteral("In%1").arg(i + 1);
            type->AddInReg(std::move(in));
        }
        auto out = std::make_unique<TOutRegV4>();
        out->IDReg = 1;
        out->Register = 200;
        out->RegCount = 1;
        out->RegType = REG_UINT16;
        out->Name = QStringLiteral("Out");
        type->AddOutReg(std::move(out));
        types.Add(type);
        // The list shares ownership of the type, so the plain pointer stays valid as long as the
        // model.
        type_ = type.get();
        cmd.busRetries = 0;
        root = std::make_unique<TMainDBParamsV4>(&types, &cmd, std::move(store));
        root->Params()->Timeout = 40;
        root->Params()->MeasTime = 60;
    }

    TUnitV4* AddDevice(std::uint8_t address) {
        TUnitV4* d = root->Units()->AddUnit(type_, address, root->Units()->NextDeviceNumber());
        // The largest 16-bit value is 65535, so no raw reading can pass this upper limit.
        for (const auto& in : d->InUnits()) in->MAX = 100000;
        return d;
    }
    TTypeV4* Type() const { return type_; }

    // root holds pointers to types and cmd, so both are declared before it and destroyed after it.
    TTypeListV4 types;
    TcmdParms cmd;
    std::unique_ptr<TMainDBParamsV4> root;

  private:
    TTypeV4* type_ = nullptr;
};

}  // namespace tervane::test
