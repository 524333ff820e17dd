/*
 * Sets up a plant with its devices and groups in memory and plays the link thread and the main
 * window around the current values page. A test builds a Plant, binds its root to the page and
 * sends readings through Deliver to a worker. What the worker reports goes to RoutingWindow, which
 * passes it on to the page and counts the view states. Tests wait on those counts to know when a
 * chart has loaded.
 */
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/common/DateTimeCodec.h"
#include "core/common/WindowMessages.h"
#include "core/model/DevListV4.h"
#include "core/model/TypeUnitV4.h"
#include "platform/GuiDispatcher.h"
#include "views/CurrChartThr.h"
#include "views/currFrame.h"

namespace tervane::test::page {

// A small plant: devices of one type "TH-1" with the channels Temp [C]
// (one decimal), Hum [%] and Press [hPa], limits [0, 100].
struct Plant {
    // Declared before root, which is built on its address, so that it is destroyed after it.
    TTypeListV4 types;
    std::shared_ptr<TTypeV4> type = std::make_shared<TTypeV4>(8);
    std::unique_ptr<TMainDBParamsV4> root;
    std::shared_ptr<TUnitListV4> units;
    std::shared_ptr<TGroups> groups;

    explicit Plant(int devices) {
        type->Name = QStringLiteral("TH-1");
        const struct {
            const char* name;
            const char* unit;
            int divisor;
        } defs[] = {{"Temp", "C", 10}, {"Hum", "%", 1}, {"Press", "hPa", 100}};
        int idReg = 1;
        for (const auto& d : defs) {
            auto def = std::make_unique<TPomRegV4>();
            def->IDReg = idReg++;
            def->Name = QString::fromUtf8(d.name);
            def->PhUnit = QString::fromUtf8(d.unit);
            def->IsProgPoint = true;
            // A divisor of 10 shows one decimal, 100 two and 1 none.
            def->PointValue = d.divisor;
            type->AddInReg(std::move(def));
        }
        auto sensorOpen = std::make_unique<TErrorV4>();
        // Code 7 has a text of its own; a code without one, such as 0xAB, is listed as "Error
        // [0xAB]".
        sensorOpen->ErrCode = 7;
        sensorOpen->Desc = QStringLiteral("Sensor open");
        type->AddError(std::move(sensorOpen));
        types.Add(type);
        root = std::make_unique<TMainDBParamsV4>(&types, nullptr);
        units = root->NewUnitList();
        for (int d = 0; d < devices; ++d) {
            TUnitV4* device = units->AddNewUnit(type.get(), std::uint32_t(d + 1));
            for (const auto& ch : device->InUnits()) {
                ch->MIN = 0;
                ch->MAX = 100;
            }
        }
        groups = std::make_shared<TGroups>(root->Store(), units);
        root->ReplaceLive(units, groups);
    }

    TUnitV4* Device(int index) const { return units->UnitAt(index); }
    // Channel `c` (0 Temp, 1 Hum, 2 Press) of device `d`.
    TInUnitV4* Channel(int d, int c) const { return Device(d)->InUnits()[std::size_t(c)].get(); }
};

// A day plus seconds, as readings carry their times.
inline TDateTime At(double seconds) {
    return 46000.5 + seconds / 86400.0;
}

// What the link thread does with one current value.
inline void Deliver(TCurrChartThr& worker, TInUnitV4* channel, TDateTime time, double value,
                    std::int32_t error = 0) {
    // KeepPrevious comes last, so that the worker hears of the value while the reading before it
    // is still kept as the previous one.
    channel->StoreReading(CTX_LIVE, time, value, error);
    channel->RecheckLimits(CTX_LIVE);
    worker.NewValue(channel);
    channel->KeepPrevious(CTX_LIVE);
}

// The main window's routing of the worker's messages to the page, with a
// record of the view states.
class RoutingWindow : public TMessageTarget {
  public:
    // The frame is not owned and has to outlive this window.
    explicit RoutingWindow(TCurrentFrame* frame) : frame_(frame) {}

    std::intptr_t HandleMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) override {
        {
            // The lock ends before the switch: a handler that sent another message back here would
            // otherwise block on the same mutex.
            std::lock_guard lock(mutex_);
            if (msg == UM_VIEW_STATE) states_.push_back(int(wParam));
        }
        switch (msg) {
            case UM_TABLE_UPDATE:
                frame_->HandleTableUpdate(wParam, lParam);
                break;
            case UM_VIEW_STATE:
                // The upper 16 bits hold the page; states of other pages are counted but not
                // passed on.
                if ((wParam >> 16) == 2) frame_->HandleChartProgress(wParam, lParam);
                break;
            case UM_ERROR_RAISED:
                frame_->ShowErrorsPage();
                break;
            case UM_ATTACH_OBJECT:
                // lParam carries the worker's address, and from here on the frame knows its
                // worker.
                if (wParam == AO_CHART_THREAD)
                    frame_->SetChartThread(reinterpret_cast<TCurrChartThr*>(lParam));
                break;
            default:
                break;
        }
        return 0;
    }

    int StateCount(int state) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (int s : states_)
            if (s == state) ++n;
        return n;
    }

  private:
    TCurrentFrame* frame_;
    mutable std::mutex mutex_;
    std::vector<int> states_;
};

constexpr std::intptr_t kChartBusy = ViewStateCode(VIEW_PAGE_CURRENT, VIEW_CHART, VS_BUSY);
constexpr std::intptr_t kChartReady = ViewStateCode(VIEW_PAGE_CURRENT, VIEW_CHART, VS_READY);

}  // namespace tervane::test::page
