#pragma once

#include <qcustomplot.h>
#include <QPoint>
#include <QTimer>
#include <cstdint>
#include <vector>

#include "core/common/dispFormat.h"
#include "views/ChartFiller.h"

namespace tervane {

class TChartGen;

// The line chart widget: draws a chart model (TChartGen) that a worker thread
// fills. On a coalescing timer on the GUI thread (a few times a second), and
// only when the model changed, it reads the model in place and takes over
// only the points appended and trimmed since it last drew, so readings
// arriving faster cost no extra repaints and a tick costs what it changed.
// The legend is rebuilt only when the series are set up again. Gaps break
// the lines, flagged points are drawn as red dots, break markers as vertical
// lines.
//
// Zoom: drag a rectangle left to right to zoom into it, right to left to
// undo the zoom. The axes follow the model again the next time the filler
// moves them.
class TChartView : public QCustomPlot {
    Q_OBJECT
  public:
    static constexpr int kRepaintIntervalMs = 250;

    explicit TChartView(QWidget* parent = nullptr);

    // The model to draw (not owned); nullptr detaches. Draws it at once.
    void SetSource(const TChartGen* source);
    const TChartGen* Source() const { return source_; }
    void SetLegendShown(bool shown);

    // Draws the source's latest state now when it changed; true when it drew.
    bool ApplyNow();
    // Draws a state (the timer calls this with snapshots).
    void ApplyState(const TChartState& state);

    // The left axis as NiceAxisScale gives it; setRange false keeps its range.
    void SetLeftAxisScale(const AxisScale& scale, bool setRange);
    void UndoZoom();
    bool IsZoomed() const { return zoomed_; }

    int ChannelGraphCount() const { return int(lines_.size()); }
    QCPGraph* LineGraph(int channelIndex) const { return lines_.at(std::size_t(channelIndex)); }
    QCPGraph* RedGraph(int channelIndex) const { return reds_.at(std::size_t(channelIndex)); }
    int VisibleMarkerCount() const;
    std::uint64_t AppliedVersion() const { return appliedVersion_; }

    // The chart's key for a date-time: local wall-clock seconds, shown by a
    // UTC date-time ticker so no time-zone shift applies.
    static double KeyOf(double dateTime);

  signals:
    void Zoomed();
    void UndoZoomed();

  protected:
    // Fewer time labels on a narrow chart, so they never overlap.
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    // What one channel series looked like when it was last drawn.
    struct TDrawnSeries {
        std::uint64_t added = 0;
        std::uint64_t trimmed = 0;
        QRgb colour = 0;
        int lineWidth = 0;
    };

    void OnTimer();
    void OnSelectionAccepted(const QRect& rect, QMouseEvent* event);
    void EnsureGraphs(std::size_t channelSeries);
    void RebuildLegend(const TChartState& state);
    // Applies a state; true when the undo of a zoom is to be signalled (after
    // the model's lock is released).
    bool Apply(const TChartState& state);
    void ApplyPoints(std::size_t index, const TChartSeries& series, bool fresh);
    bool ApplyAxes(const TChartState& state);
    void ApplyMarkers(const TChartSeries& markers);

    const TChartGen* source_ = nullptr;
    QTimer timer_;
    std::uint64_t appliedVersion_ = ~std::uint64_t(0);
    std::uint64_t appliedAxisVersion_ = ~std::uint64_t(0);
    std::uint64_t appliedUndoSerial_ = 0;
    std::uint64_t appliedSeriesSerial_ = ~std::uint64_t(0);
    std::vector<TDrawnSeries> drawn_;  // per channel series
    TDrawnSeries drawnMarkers_;
    std::vector<QCPGraph*> lines_;               // owned by the plot
    std::vector<QCPGraph*> reds_;                // owned by the plot
    std::vector<QCPItemStraightLine*> markers_;  // owned by the plot
    int visibleMarkers_ = 0;
    bool zoomed_ = false;
    QPoint pressPos_;
};

}  // namespace tervane
