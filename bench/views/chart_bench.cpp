// The live chart tick: every series gets a new reading, the oldest points
// are trimmed, the left axis is rescaled, the time axis scrolls, and the
// chart is repainted. Ours (the chart model the worker fills and the view
// that draws it) against bare QCustomPlot doing the same to the same data.
//
// Ours is timed in two parts, as the program splits the work: the model's
// part on this thread (the worker's), the view's part on the GUI thread.
// Both sides are timed until the repaint they queued has run; the widgets
// are not shown, so the repaint draws into the plot's buffers at a set
// viewport and no paint event of one side lands in the other's timing.
#include <qcustomplot.h>
#include <QElapsedTimer>
#include <QEventLoop>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

#include "bench/common/PairBench.h"
#include "platform/GuiDispatcher.h"
#include "views/ChartFiller.h"
#include "views/ChartView.h"

namespace tervane {
namespace {

constexpr double kSecond = 1.0 / 86400.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const QRect kViewport(0, 0, 1200, 600);

double ValueAt(int series, int k) {
    return 10 * series + 5 * std::sin(0.01 * k + series);
}

// Runs the replot a plot has queued and returns when it has drawn.
void WaitReplot(QCustomPlot& plot) {
    QEventLoop loop;
    QObject::connect(&plot, &QCustomPlot::afterReplot, &loop, &QEventLoop::quit);
    loop.exec();
}

// Seconds `work` takes on the GUI thread.
template <class Work>
double TimedOnGui(Work&& work) {
    double seconds = 0;
    RunOnGui([&] {
        QElapsedTimer timer;
        timer.start();
        work();
        seconds = double(timer.nsecsElapsed()) * 1e-9;
    });
    return seconds;
}

// Arguments: series, points per series (one a second, the chart's span).
void BM_ChartRollingRepaint(benchmark::State& state) {
    const int seriesCount = int(state.range(0));
    const int pointCount = int(state.range(1));
    const double span = pointCount * kSecond;
    const TDateTime t0 = NowDateTime() - span;

    TChartGen gen;
    std::vector<TChartChannel> channels(static_cast<std::size_t>(seriesCount));
    for (int i = 0; i < seriesCount; ++i) {
        channels[std::size_t(i)].present = true;
        channels[std::size_t(i)].number = i + 1;
        channels[std::size_t(i)].title = QStringLiteral("Ch%1 [C]").arg(i + 1);
    }
    gen.SetupSeries(channels);
    gen.Setup();
    std::vector<TFrameReading> frame(static_cast<std::size_t>(seriesCount));
    // One frame of readings through the worker's path: queue, fold, trim,
    // rescale, scroll.
    auto tick = [&](int k) {
        for (int i = 0; i < seriesCount; ++i) {
            TFrameReading& r = frame[std::size_t(i)];
            r.channelNumber = i + 1;
            r.time = t0 + k * kSecond;
            r.value = ValueAt(i, k);
        }
        gen.EnqueueAll(frame, CTX_LIVE);
        gen.ProcessAll();
        gen.TrimToSpan(span);
        gen.AutoScaleLeft(kNaN, kNaN);
        gen.ScrollTo(span);
    };
    for (int k = 0; k < pointCount; ++k) tick(k);

    std::unique_ptr<TChartView> view;
    std::unique_ptr<QCustomPlot> bare;
    RunOnGui([&] {
        view = std::make_unique<TChartView>();
        view->setViewport(kViewport);
        view->SetSource(&gen);
        // Bare: one graph per series with the same points, the same time
        // axis, nothing else.
        bare = std::make_unique<QCustomPlot>();
        bare->setViewport(kViewport);
        bare->setNotAntialiasedElements(QCP::aePlottables);
        auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
        ticker->setDateTimeFormat(QStringLiteral("yyyy-MM-dd\nhh:mm:ss"));
        ticker->setDateTimeSpec(Qt::UTC);
        bare->xAxis->setTicker(ticker);
        for (int i = 0; i < seriesCount; ++i) {
            QCPGraph* g = bare->addGraph();
            g->setPen(QPen(QColor(ChannelSeriesColour(i)), 1));
            QVector<QCPGraphData> points;
            for (int k = 0; k < pointCount; ++k)
                points.push_back(QCPGraphData(TChartView::KeyOf(t0 + k * kSecond), ValueAt(i, k)));
            g->data()->set(points, true);
        }
        bare->replot();
    });

    int k = pointCount;
    auto ours = [&]() -> double {
        const auto start = std::chrono::steady_clock::now();
        tick(k);
        const double model =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return model + TimedOnGui([&] {
                   if (view->ApplyNow()) WaitReplot(*view);
               });
    };
    auto baseline = [&]() -> double {
        return TimedOnGui([&] {
            const double key = TChartView::KeyOf(t0 + k * kSecond);
            const double limit = TChartView::KeyOf(t0 + k * kSecond - span);
            for (int i = 0; i < seriesCount; ++i) {
                QCPGraphDataContainer& data = *bare->graph(i)->data();
                data.add(QCPGraphData(key, ValueAt(i, k)));
                // One point at or before the window's left edge stays.
                while (data.size() >= 2 && (data.constBegin() + 1)->key <= limit)
                    data.removeBefore((data.constBegin() + 1)->key);
            }
            bare->xAxis->setRange(limit, key);
            bare->yAxis->rescale();
            bare->replot(QCustomPlot::rpQueuedReplot);
            WaitReplot(*bare);
        });
    };
    bench::RunPair(state, ours, baseline, 1.05, [&] { ++k; });

    // The points each side holds after trimming.
    double oursPoints = 0;
    gen.ReadState([&](const TChartState& s) {
        for (std::size_t i = 1; i < s.series.size(); ++i)
            oursPoints += double(s.series[i].points.size());
    });
    double barePoints = 0;
    RunOnGui([&] {
        for (int i = 0; i < seriesCount; ++i) barePoints += bare->graph(i)->data()->size();
        view.reset();
        bare.reset();
    });
    state.counters["points"] = oursPoints;
    state.counters["baseline_points"] = barePoints;
}
// An hour of 13 channels; and 960 channels, where a legend re-applied on
// every repaint would grow with the square of the series.
BENCHMARK(BM_ChartRollingRepaint)
    ->Args({13, 3600})
    ->Args({960, 60})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

}  // namespace
}  // namespace tervane
