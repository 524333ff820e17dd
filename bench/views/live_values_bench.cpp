// Live values: readings per second from NewValue to updated rows and chart
// points (the chart's own tick is in chart_bench.cpp).
//
// The benchmarks run on a thread of their own while the main thread serves
// the GUI, as in the program: the worker's notices reach a main window that
// takes the changed rows, and the chart is drawn on the GUI thread.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

#include "bench/common/PairBench.h"
#include "core/common/WindowMessages.h"
#include "core/model/DevListV4.h"
#include "core/model/TypeUnitV4.h"
#include "core/net/tcpFormat_indy.h"
#include "platform/GuiDispatcher.h"
#include "views/ChartFiller.h"
#include "views/CurrChartThr.h"
#include "views/LiveIngest.h"

namespace tervane {
namespace {

constexpr double kSecond = 1.0 / 86400.0;

// The page's part: takes the changed rows when told.
class PageStandIn : public TMessageTarget {
  public:
    std::intptr_t HandleMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) override {
        if (msg == UM_TABLE_UPDATE && wParam == TU_ROW_LIST)
            rows_ = reinterpret_cast<TcurrMeasList*>(lParam);
        if (msg == UM_TABLE_UPDATE && wParam == TU_ROWS_CHANGED && rows_ != nullptr)
            taken += rows_->TakeChanged().size();
        return 0;
    }
    std::atomic<std::size_t> taken{0};

  private:
    TcurrMeasList* rows_ = nullptr;
};

struct Installation {
    TTypeListV4 types;
    std::unique_ptr<TMainDBParamsV4> root = std::make_unique<TMainDBParamsV4>(&types, nullptr);
    std::shared_ptr<TTypeV4> type = std::make_shared<TTypeV4>(1);
    std::vector<TInUnitV4*> channels;

    explicit Installation(int count) {
        constexpr int kPerDevice = 10;
        for (int i = 0; i < kPerDevice; ++i) {
            auto def = std::make_unique<TPomRegV4>();
            def->Name = QStringLiteral("Temp%1").arg(i);
            def->PhUnit = QStringLiteral("C");
            def->IsProgPoint = true;
            def->PointValue = 10;
            type->AddInReg(std::move(def));
        }
        auto units = root->Units();
        for (int d = 0; d * kPerDevice < count; ++d) {
            TUnitV4* device = units->AddNewUnit(type.get(), std::uint32_t(d + 1));
            for (const auto& ch : device->InUnits()) {
                ch->MIN = 0;
                ch->MAX = 100;
                if (int(channels.size()) < count) channels.push_back(ch.get());
            }
        }
    }
};

// One current-values frame of every channel, as the server sends it.
QByteArray FramePayload(const std::vector<TInUnitV4*>& channels, TDateTime t, int frame) {
    QByteArray payload;
    PutLE32(payload, std::uint32_t(channels.size()));
    for (std::size_t i = 0; i < channels.size(); ++i) {
        PutLE32(payload, std::uint32_t(channels[i]->ID));
        PutLEDouble(payload, t);
        PutLEDouble(payload, 50 + 40 * std::sin(0.01 * frame + double(i)));
        PutLE32(payload, (frame + int(i)) % 97 == 0 ? ERR_NO_ANSWER : 0);
    }
    return payload;
}

// Live ingest: a decoded frame into the model, the table rows and the chart
// (until the worker has folded it), against the same decoder folding the
// frame into a plain vector indexed by channel number.
void BM_LiveIngest(benchmark::State& state) {
    const int count = int(state.range(0));
    Installation inst(count);
    TGroup* group = inst.root->Groups()->AddGroup(QStringLiteral("all"));
    for (TInUnitV4* ch : inst.channels) group->AddMember(ch);
    PageStandIn page;
    TCurrChartThr worker(inst.root.get(), &page);
    worker.Start();
    worker.Start();
    worker.RequestTableReload();
    worker.SetRequestedGroup(group);
    worker.RequestChartReload();
    while (worker.Rows().Count() != count ||
           worker.Chart().Snapshot().series.size() != std::size_t(count) + 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // One round: 20 frames of every channel, back to back as the link reads
    // them; a frame waits while the chart queue could not take it whole
    // (as the link would fall behind), and the round ends when the worker
    // has folded the last one.
    constexpr int kFrames = 20;
    std::vector<QByteArray> payloads;
    const TDateTime t0 = NowDateTime();
    int round = 0;
    std::vector<TCurrentValueRec> records;
    TLiveIngest ingest;
    std::vector<double> plain(std::size_t(count) + 2);
    std::vector<std::int32_t> plainStatus(plain.size());

    auto ours = [&] {
        for (const QByteArray& payload : payloads) {
            DecodeCurrentValues(payload, records);
            while (worker.Chart().QueuedCount() > kChartQueueBound - kMaxFrameReadings)
                std::this_thread::yield();
            ingest.Ingest(inst.root.get(), &worker, records);
        }
        worker.WaitProcessed();
    };
    auto baseline = [&] {
        for (const QByteArray& payload : payloads) {
            DecodeCurrentValues(payload, records);
            for (const TCurrentValueRec& r : records) {
                if (r.channel >= plain.size()) continue;
                plain[r.channel] = r.value;
                plainStatus[r.channel] = r.status;
            }
        }
        benchmark::DoNotOptimize(plain.data());
    };
    // Fresh frames (later times) for each round, built outside the timing.
    auto next = [&] {
        payloads.clear();
        for (int f = 0; f < kFrames; ++f, ++round)
            payloads.push_back(FramePayload(inst.channels, t0 + round * kSecond, round));
    };
    const auto res = bench::RunPair(state, ours, baseline, 0, next);
    bench::SetRateGoal(state, res, double(kFrames) * count, 5e6);
    state.counters["dropped"] =
        double(worker.Table().DroppedCount() + worker.Chart().DroppedCount());
}
BENCHMARK(BM_LiveIngest)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tervane
