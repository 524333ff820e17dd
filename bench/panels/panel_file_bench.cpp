// Panel files: loading, rendering and saving a panel of 5,000 indicators
// against the same work on 1,000, per indicator. Linear growth keeps the
// ratio of the per-indicator times near 1.
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/common/PairBench.h"
#include "bench/common/PeakMemory.h"
#include "panels/VisObjects.h"
#include "panels/Visual_Frame.h"
#include "platform/Settings.h"
#include "tests/views/LiveTestUtil.h"
#include "views/CurrTableGen.h"

namespace tervane {
namespace {

constexpr int kDevices = 100;
constexpr int kChannelsPerDevice = 50;
constexpr int kColumns = 100;  // indicators in a row of the panel
constexpr int kStep = 40;      // pixels between indicator origins

// A plant of 5,000 channels, each with a current-values row; a panel binds
// its indicators to as many channels as it has indicators.
struct TPlant : test::TestInstallation {
    TcurrMeasList rows;
    std::vector<std::int32_t> numbers;
    TPlant() : TestInstallation(kDevices, kChannelsPerDevice) {
        for (TInUnitV4* ch : channels) {
            rows.AddRow(ch);
            numbers.push_back(ch->ID);
        }
    }
};

// A document on a scroll box, as the panel frame has it, without its tools.
struct TPanel {
    QScrollArea box;
    QWidget* surface = new QWidget;
    std::unique_ptr<TVisConfig> config;
    explicit TPanel(TcurrMeasList* rows, int indicators) {
        surface->resize(kColumns * kStep + 200, (indicators / kColumns + 1) * kStep + 200);
        box.setWidget(surface);
        box.resize(800, 600);
        config = std::make_unique<TVisConfig>(&box, surface);
        config->SetEditMode(true);
        config->Indicators().SetCurrMeasList(rows);
    }
    ~TPanel() { config.reset(); }
};

// A panel file of n indicators of every kind, as the panel writes it.
void MakePanelFile(TPlant& plant, const QString& path, int n) {
    TPanel panel(&plant.rows, n);
    for (int i = 0; i < n; ++i) {
        const auto kind = TObjType(otHBar + i % (otLED - otHBar + 1));
        const TIndicatorPlace place{plant.numbers[std::size_t(i) % plant.numbers.size()],
                                    i % kColumns * kStep, i / kColumns * kStep, kind};
        panel.config->Indicators().AddIndicatorKeepChannel(panel.surface, place);
    }
    if (panel.config->SaveToFile(path) != 0) std::abort();
}

struct TStages {
    double load = 0, render = 0, values = 0, save = 0;
};

// The panel frame as the current-values page shows it, in edit mode; a file
// is opened through it, the whole surface rendered (scaled down to a
// bounded picture) and the panel saved.
TStages LoadRenderSave(TPlant& plant, const QString& in, const QString& out, int n) {
    TStages t;
    QElapsedTimer clock;
    TVisualFrame frame;
    frame.SetCurrMeasList(&plant.rows);
    frame.SetEditMode(true);
    frame.resize(1000, 700);
    frame.show();
    QCoreApplication::processEvents();
    clock.start();
    if (!frame.OpenFile(in)) std::abort();
    QCoreApplication::processEvents();  // the frame's own repaint
    t.load = double(clock.nsecsElapsed()) * 1e-9;
    clock.restart();
    {
        QImage picture(1024, 1024, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&picture);
        const QSize size = frame.surface->size();
        painter.scale(1024.0 / size.width(), 1024.0 / size.height());
        frame.surface->render(&painter);
    }
    t.render = double(clock.nsecsElapsed()) * 1e-9;
    // One asking tick: a new value on every channel of the panel, shown.
    frame.switchAskIndicators->setChecked(true);
    clock.restart();
    for (int i = 0; i < n; ++i) frame.UpdateChannelIndicators(plant.numbers[std::size_t(i)]);
    QCoreApplication::processEvents();
    t.values = double(clock.nsecsElapsed()) * 1e-9;
    clock.restart();
    if (frame.Config().SaveToFile(out) != 0) std::abort();
    t.save = double(clock.nsecsElapsed()) * 1e-9;
    return t;
}

void BM_PanelFile5000Vs1000(benchmark::State& state) {
    constexpr int kSmall = 1000, kLarge = 5000;
    TPlant plant;
    QTemporaryDir dir;
    // The frame keeps its recent files in the settings: here, not the user's.
    RedirectSettings(dir.filePath(QStringLiteral("machine")), dir.filePath(QStringLiteral("user")));
    const QString small = dir.filePath(QStringLiteral("small.tvp"));
    const QString large = dir.filePath(QStringLiteral("large.tvp"));
    MakePanelFile(plant, small, kSmall);
    MakePanelFile(plant, large, kLarge);
    std::vector<TStages> smallRuns, largeRuns;
    long largeGrowthKb = 0;
    const auto perIndicator = [](const TStages& t, int n) {
        return (t.load + t.render + t.values + t.save) / n;
    };
    bench::RunPair(
        state,
        [&] {
            const long before = bench::ProcStatusKb("VmRSS:");
            bench::ResetPeakMemory();
            largeRuns.push_back(LoadRenderSave(plant, large, dir.filePath("l.tvp"), kLarge));
            largeGrowthKb = std::max(largeGrowthKb, bench::ProcStatusKb("VmHWM:") - before);
            return perIndicator(largeRuns.back(), kLarge);
        },
        [&] {
            smallRuns.push_back(LoadRenderSave(plant, small, dir.filePath("s.tvp"), kSmall));
            return perIndicator(smallRuns.back(), kSmall);
        },
        1.5);
    // Per indicator, in microseconds, each stage at both sizes.
    const auto stage = [](const std::vector<TStages>& runs, double TStages::*part, int n) {
        std::vector<double> v;
        for (const TStages& t : runs) v.push_back(t.*part / n * 1e6);
        return bench::Median(v);
    };
    state.counters["load_us_1000"] = stage(smallRuns, &TStages::load, kSmall);
    state.counters["load_us_5000"] = stage(largeRuns, &TStages::load, kLarge);
    state.counters["render_us_1000"] = stage(smallRuns, &TStages::render, kSmall);
    state.counters["render_us_5000"] = stage(largeRuns, &TStages::render, kLarge);
    state.counters["values_us_1000"] = stage(smallRuns, &TStages::values, kSmall);
    state.counters["values_us_5000"] = stage(largeRuns, &TStages::values, kLarge);
    state.counters["save_us_1000"] = stage(smallRuns, &TStages::save, kSmall);
    state.counters["save_us_5000"] = stage(largeRuns, &TStages::save, kLarge);
    state.counters["peak_MB_5000"] = double(largeGrowthKb) / 1024.0;
    QFile a(large), b(dir.filePath("l.tvp"));
    a.open(QIODevice::ReadOnly);
    b.open(QIODevice::ReadOnly);
    if (a.readAll() != b.readAll())
        state.SkipWithError("a saved panel differs from the one loaded");
}
BENCHMARK(BM_PanelFile5000Vs1000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tervane

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return tervane::bench::RunBenchmarks(argc, argv);
}
