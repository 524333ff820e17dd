#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/common/WindowMessages.h"
#include "core/model/DevListV4.h"
#include "core/model/TypeUnitV4.h"
#include "views/CurrChartThr.h"
#include "views/CurrTableGen.h"

namespace tervane::test {

// A day in 2026 plus seconds, as readings carry their times.
inline TDateTime At(double seconds) {
    return 46000.5 + seconds / 86400.0;
}

// One installation with devices of one type; every channel has the limits
// [min, max] and two decimals.
struct TestInstallation {
    TTypeListV4 types;
    std::unique_ptr<TMainDBParamsV4> root;
    std::shared_ptr<TTypeV4> type = std::make_shared<TTypeV4>(1);
    std::vector<TInUnitV4*> channels;

    TestInstallation(int devices, int channelsPerDevice, double min = 0, double max = 100)
        : root(std::make_unique<TMainDBParamsV4>(&types, nullptr)) {
        type->Name = QStringLiteral("TH-1");
        for (int i = 0; i < channelsPerDevice; ++i) {
            auto def = std::make_unique<TPomRegV4>();
            def->IDReg = i + 1;
            def->Name = QStringLiteral("Temp%1").arg(i + 1);
            def->PhUnit = QStringLiteral("C");
            def->IsProgPoint = true;
            def->PointValue = 100;
            type->AddInReg(std::move(def));
        }
        auto units = root->Units();
        for (int d = 0; d < devices; ++d) {
            TUnitV4* device = units->AddNewUnit(type.get(), std::uint32_t(d + 1));
            for (const auto& ch : device->InUnits()) {
                ch->MIN = min;
                ch->MAX = max;
                channels.push_back(ch.get());
            }
        }
    }
};

// What the link thread does with one current value: store it, re-check the
// limits, hand it to the worker, keep it as the previous reading.
inline void Deliver(TCurrChartThr& worker, TInUnitV4* channel, TDateTime time, double value,
                    std::int32_t error = 0) {
    channel->StoreReading(CTX_LIVE, time, value, error);
    channel->RecheckLimits(CTX_LIVE);
    worker.NewValue(channel);
    channel->KeepPrevious(CTX_LIVE);
}

// The main window as the worker sees it: records every message, takes the
// row list and the changed rows as the page would.
class RecordingWindow : public TMessageTarget {
  public:
    struct Msg {
        unsigned msg;
        std::intptr_t wParam;
        std::intptr_t lParam;
    };

    std::intptr_t HandleMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) override {
        std::lock_guard lock(mutex_);
        messages_.push_back({msg, wParam, lParam});
        if (msg == UM_TABLE_UPDATE && wParam == TU_ROW_LIST)
            rows_ = reinterpret_cast<TcurrMeasList*>(lParam);
        if (msg == UM_TABLE_UPDATE && wParam == TU_ROWS_CHANGED && rows_ != nullptr) {
            auto changed = rows_->TakeChanged();
            changedTaken_ += int(changed.size());
        }
        return 0;
    }

    int Count(unsigned msg, std::intptr_t wParam) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const Msg& m : messages_)
            if (m.msg == msg && m.wParam == wParam) ++n;
        return n;
    }
    int Count(unsigned msg) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const Msg& m : messages_)
            if (m.msg == msg) ++n;
        return n;
    }
    std::vector<Msg> Messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    TcurrMeasList* RowList() const {
        std::lock_guard lock(mutex_);
        return rows_;
    }
    int ChangedTaken() const {
        std::lock_guard lock(mutex_);
        return changedTaken_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Msg> messages_;
    TcurrMeasList* rows_ = nullptr;
    int changedTaken_ = 0;
};

}  // namespace tervane::test
