/*
 * Draws a TChartState on a QCustomPlot and lets the user zoom by dragging a rectangle. A timer
 * polls the source; a newer state is read in place under the filler's lock and compared with the
 * counts drawn last, so that normally only trimmed and appended points reach the graphs. Axis
 * ranges are set only when the model's axis version or undo serial moves, which keeps a user's
 * zoom while data flows in. Signals are emitted after the locked read returns, because a slot
 * reading the filler again would take the same non-recursive mutex.
 */
#include "views/ChartView.h"

#include <cmath>
#include <limits>

#include "core/common/DateTimeCodec.h"

namespace tervane {
namespace {
constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as a date-time

// Left-axis labels after a mask such as "###0.###" (up to three decimals)
// or "###0.00" (exactly two), with "." as the decimal separator.
class TMaskTicker : public QCPAxisTickerFixed {
  public:
    // Counts decimals after the dot: "###0.0##" gives at least 1 and at most 3, and a mask without
    // a dot gives whole numbers.
    void SetMask(const QString& mask) {
        const int dot = mask.indexOf(QLatin1Char('.'));
        minDecimals_ = maxDecimals_ = 0;
        if (dot < 0) return;
        for (QChar c : mask.mid(dot + 1)) {
            if (c == QLatin1Char('0')) ++minDecimals_;
            if (c == QLatin1Char('0') || c == QLatin1Char('#')) ++maxDecimals_;
        }
    }

  protected:
    int getSubTickCount(double) override { return 2; }
    QString getTickLabel(double tick, const QLocale&, QChar, int) override {
        // A tick meant as zero can come out as a tiny negative number, which would print as "-0".
        if (std::fabs(tick) < 1e-12) tick = 0;
        QString text = QString::number(tick, 'f', maxDecimals_);
        if (maxDecimals_ > minDecimals_) {
            const int dot = text.indexOf(QLatin1Char('.'));
            // With 0 to 3 decimals, "0.200" is cut to "0.2"; "1.000" loses all its zeros, then the
            // bare dot, and becomes "1".
            int end = text.size();
            while (end > dot + 1 + minDecimals_ && text[end - 1] == QLatin1Char('0')) --end;
            if (end == dot + 1) end = dot;
            text.truncate(end);
        }
        return text;
    }

  private:
    int minDecimals_ = 0;
    int maxDecimals_ = 3;
};
}  // namespace

double TChartView::KeyOf(double dateTime) {
    // Seconds since 1970, the key unit of QCPAxisTickerDateTime: 25570.5 is 1.5 days after the
    // epoch.
    return (dateTime - kUnixEpochDays) * kSecsPerDay;
}

void TChartView::resizeEvent(QResizeEvent* event) {
    // One label per 140 pixels, from 2 to 8: a width of 700 gives 5. It is set before the base
    // class handles the new size.
    if (auto ticker = xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>())
        ticker->setTickCount(qBound(2, width() / 140, 8));
    QCustomPlot::resizeEvent(event);
}

TChartView::TChartView(QWidget* parent) : QCustomPlot(parent) {
    // Data lines are drawn without antialiasing: several thousand points per
    // series repaint several times faster.
    setNotAntialiasedElements(QCP::aePlottables);
    auto dateTicker = QSharedPointer<QCPAxisTickerDateTime>::create();
    dateTicker->setDateTimeFormat(QStringLiteral("yyyy-MM-dd\nhh:mm:ss"));
    // KeyOf applies no time zone, so formatting in UTC shows the clock time exactly as the model
    // stores it.
    dateTicker->setDateTimeSpec(Qt::UTC);
    dateTicker->setTickCount(5);
    xAxis->setTicker(dateTicker);
    auto maskTicker = QSharedPointer<TMaskTicker>::create();
    maskTicker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    maskTicker->setTickStep(0.2);
    yAxis->setTicker(maskTicker);
    yAxis->setRange(0, 1);
    legend->setVisible(false);
    // The legend is filled from the model's series (RebuildLegend).
    setAutoAddPlottableToLegend(false);
    QFont legendFont = legend->font();
    legendFont.setPointSize(9);
    legend->setFont(legendFont);
    // In custom mode the plot only reports the rectangle; OnSelectionAccepted decides between zoom
    // and undo.
    setSelectionRectMode(QCP::srmCustom);
    connect(selectionRect(), &QCPSelectionRect::accepted, this, &TChartView::OnSelectionAccepted);

    timer_.setInterval(kRepaintIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &TChartView::OnTimer);
}

// The pointer is kept but not owned, and the timer reads through it, so pass null before the
// source is destroyed. Null stops the polling and leaves the last picture. The all-ones values
// match no real count, which forces a full redraw.
void TChartView::SetSource(const TChartGen* source) {
    source_ = source;
    appliedVersion_ = ~std::uint64_t(0);
    appliedAxisVersion_ = ~std::uint64_t(0);
    appliedSeriesSerial_ = ~std::uint64_t(0);
    if (source_ == nullptr) {
        timer_.stop();
        return;
    }
    // Undo requests made before this view was attached are taken as already handled.
    source_->ReadState(
        [this](const TChartState& state) { appliedUndoSerial_ = state.undoZoomSerial; });
    ApplyNow();
    timer_.start();
}

void TChartView::SetLegendShown(bool shown) {
    legend->setVisible(shown);
    replot(rpQueuedReplot);
}

void TChartView::OnTimer() {
    // A hidden view leaves its applied version alone, so the first tick after it is shown catches
    // up on everything.
    if (isVisible()) ApplyNow();
}

bool TChartView::ApplyNow() {
    if (source_ == nullptr) return false;
    // Kept apart from the result of ReadIfNewer, which is also true when the state was read but
    // held back. The applied version does not move then, so the next tick tries again.
    bool drew = false;
    bool undone = false;
    source_->ReadIfNewer(appliedVersion_, [&](const TChartState& state) {
        // A history or report being added is not shown half-built.
        if (!state.autoRepaint) return;
        undone = Apply(state);
        drew = true;
    });
    if (undone) emit UndoZoomed();
    return drew;
}

void TChartView::ApplyState(const TChartState& state) {
    if (Apply(state)) emit UndoZoomed();
}

// Graphs are kept in pairs: lines_[i] and reds_[i] both show series i + 1. The red graph is added
// second so its discs lie over the line. removeGraph deletes the graph, so its pointer is popped
// at once.
void TChartView::EnsureGraphs(std::size_t channelSeries) {
    while (lines_.size() < channelSeries) {
        QCPGraph* line = addGraph(xAxis, yAxis);
        line->setLineStyle(QCPGraph::lsLine);
        line->setAntialiased(false);
        QCPGraph* red = addGraph(xAxis, yAxis);
        red->setLineStyle(QCPGraph::lsNone);
        red->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, QColor(kChartRed), 5));
        lines_.push_back(line);
        reds_.push_back(red);
    }
    while (lines_.size() > channelSeries) {
        removeGraph(reds_.back());
        removeGraph(lines_.back());
        reds_.pop_back();
        lines_.pop_back();
    }
}

void TChartView::RebuildLegend(const TChartState& state) {
    // Row by row into an emptied legend: adding or removing through the
    // graphs searches (and reorders) the legend for each one, which grows
    // with the square of the series.
    legend->clear();
    // Counts listed series only, so skipped ones leave no empty rows.
    int row = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        QCPGraph* line = lines_[i];
        line->setName(state.series[i + 1].title);
        if (state.series[i + 1].inLegend)
            legend->addElement(row++, 0, new QCPPlottableLegendItem(legend, line));
    }
}

bool TChartView::Apply(const TChartState& state) {
    // Series 0 holds the markers. The empty case is split off because 0 - 1 would wrap to a huge
    // unsigned count.
    const std::size_t channelSeries = state.series.empty() ? 0 : state.series.size() - 1;
    const bool fresh = state.seriesSerial != appliedSeriesSerial_ || channelSeries != lines_.size();
    if (fresh) {
        // The graphs must match the series count first, since the legend and the point updates
        // index lines_ by series.
        EnsureGraphs(channelSeries);
        drawn_.assign(channelSeries, TDrawnSeries{});
        drawnMarkers_ = TDrawnSeries{};
        RebuildLegend(state);
        appliedSeriesSerial_ = state.seriesSerial;
    }
    for (std::size_t i = 0; i < channelSeries; ++i) {
        const TChartSeries& s = state.series[i + 1];
        ApplyPoints(i, s, fresh);
        TDrawnSeries& d = drawn_[i];
        if (fresh || d.colour != s.colour || d.lineWidth != s.lineWidth) {
            lines_[i]->setPen(QPen(QColor(s.colour), s.lineWidth));
            d.colour = s.colour;
            d.lineWidth = s.lineWidth;
        }
    }
    if (state.series.empty()) {
        ApplyMarkers(TChartSeries{});
    } else {
        const TChartSeries& m = state.series[0];
        if (fresh || m.added != drawnMarkers_.added || m.trimmed != drawnMarkers_.trimmed ||
            m.colour != drawnMarkers_.colour || m.lineWidth != drawnMarkers_.lineWidth) {
            ApplyMarkers(m);
            drawnMarkers_ = {m.added, m.trimmed, m.colour, m.lineWidth};
        }
    }
    if (xAxis->label() != state.bottomTitle) xAxis->setLabel(state.bottomTitle);
    // Comes after the points, because an automatic axis rescales to the data the graphs hold now.
    const bool undone = ApplyAxes(state);
    appliedVersion_ = state.version;
    // Queued, so the painting happens in a later event loop pass and not under the filler's lock.
    replot(rpQueuedReplot);
    return undone;
}

// Brings one series' two graphs up to date from the counters. Example: 100 added and 20 trimmed
// were drawn, so 80 are held; at 110 and 25, five are dropped from the front, and of the model's
// 85 points those from index 85 - 10 = 75 on are appended.
void TChartView::ApplyPoints(std::size_t index, const TChartSeries& s, bool fresh) {
    constexpr double kGap = std::numeric_limits<double>::quiet_NaN();
    QCPGraphDataContainer& line = *lines_[index]->data();
    QCPGraphDataContainer& red = *reds_[index]->data();
    TDrawnSeries& d = drawn_[index];
    // The graph holds one point per model point: those drawn last time,
    // less the ones trimmed since, plus the ones appended since.
    const std::uint64_t held = d.added - d.trimmed;
    // Rebuild when a counter went back, when nothing drawn survives the trim, or when the graph's
    // size disagrees. Past this test some drawn point is still in the model, so the drop index and
    // the subtraction for fromIndex stay in range.
    bool whole = fresh || s.added < d.added || s.trimmed < d.trimmed ||
                 s.trimmed - d.trimmed >= held || std::uint64_t(line.size()) != held;
    if (!whole && s.trimmed > d.trimmed) {
        // Dropped by key: exact unless a dropped point shares the key of the
        // first one kept (a break and its point at one time).
        const int drop = int(s.trimmed - d.trimmed);
        const double firstKept = line.at(drop)->key;
        if (line.at(drop - 1)->key < firstKept) {
            line.removeBefore(firstKept);
            red.removeBefore(firstKept);
        } else {
            whole = true;
        }
    }
    std::size_t fromIndex = whole ? 0 : s.points.size() - std::size_t(s.added - d.added);
    // Appended points before the last one drawn would have to be merged in.
    if (!whole && fromIndex < s.points.size() && !line.isEmpty() &&
        KeyOf(s.points[fromIndex].x) < (line.constEnd() - 1)->key) {
        whole = true;
        fromIndex = 0;
    }
    QVector<QCPGraphData> points, redPoints;
    points.reserve(qsizetype(s.points.size() - fromIndex));
    for (auto it = s.points.begin() + std::ptrdiff_t(fromIndex); it != s.points.end(); ++it) {
        const double key = KeyOf(it->x);
        // A NaN value interrupts the line but still takes a place, which keeps the graph's size
        // equal to the model's count.
        points.push_back(QCPGraphData(key, it->gap ? kGap : it->y));
        if (it->red && !it->gap) redPoints.push_back(QCPGraphData(key, it->y));
    }
    // Bulk, already sorted: the filler adds points in time order.
    if (whole) {
        line.set(points, true);
        red.set(redPoints, true);
    } else {
        line.add(points, true);
        red.add(redPoints, true);
    }
    d.added = s.added;
    d.trimmed = s.trimmed;
}

void TChartView::ApplyMarkers(const TChartSeries& markers) {
    // One vertical line per marker: the drawn points of the marker series
    // come in pairs at the time of a break.
    std::vector<double> times;
    for (const TChartPoint& p : markers.points) {
        if (p.gap) continue;
        // Only neighbours are compared, so a pair at one time yields one line; this relies on the
        // markers being in time order.
        if (times.empty() || times.back() != p.x) times.push_back(p.x);
    }
    // Line items are reused: the list grows to the largest number needed, and spare ones are
    // hidden, not deleted.
    while (markers_.size() < times.size()) {
        auto* line = new QCPItemStraightLine(this);  // owned by the plot
        line->setPen(QPen(QColor(markers.colour), 1));
        markers_.push_back(line);
    }
    for (std::size_t i = 0; i < markers_.size(); ++i) {
        QCPItemStraightLine* line = markers_[i];
        const bool used = i < times.size();
        line->setVisible(used);
        if (!used) continue;
        const double key = KeyOf(times[i]);
        // Two points with one key make the line vertical. It runs on past both, so the values 0
        // and 1 need only differ.
        line->point1->setCoords(key, 0);
        line->point2->setCoords(key, 1);
        line->setPen(QPen(QColor(markers.colour), markers.lineWidth));
    }
    visibleMarkers_ = int(times.size());
}

int TChartView::VisibleMarkerCount() const {
    return visibleMarkers_;
}

// Returns true only when an undo request ended a user's zoom. A new axis version ends the zoom
// too, but without reporting it.
bool TChartView::ApplyAxes(const TChartState& state) {
    const bool undo = state.undoZoomSerial != appliedUndoSerial_;
    appliedUndoSerial_ = state.undoZoomSerial;
    if (state.axisVersion == appliedAxisVersion_ && !undo) return false;
    appliedAxisVersion_ = state.axisVersion;
    if (!state.bottom.automatic)
        xAxis->setRange(KeyOf(state.bottom.minimum), KeyOf(state.bottom.maximum));
    else
        xAxis->rescale();
    if (state.left.automatic) {
        yAxis->rescale();
    } else {
        AxisScale scale;
        scale.minimum = state.left.minimum;
        scale.maximum = state.left.maximum;
        scale.increment = state.left.increment;
        scale.labelMask = state.left.labelFormat;
        SetLeftAxisScale(scale, true);
    }
    if (!zoomed_) return false;
    zoomed_ = false;
    return undo;
}

// An empty mask or a zero increment leaves the ticker's present mask or step in force, and bounds
// that are reversed or NaN leave the range alone.
void TChartView::SetLeftAxisScale(const AxisScale& scale, bool setRange) {
    auto ticker = yAxis->ticker().dynamicCast<TMaskTicker>();
    if (ticker) {
        if (!scale.labelMask.isEmpty()) ticker->SetMask(scale.labelMask);
        if (std::fabs(scale.increment) >= 1e-12) ticker->setTickStep(scale.increment);
    }
    if (setRange && scale.maximum >= scale.minimum) yAxis->setRange(scale.minimum, scale.maximum);
}

void TChartView::UndoZoom() {
    // The axes go back to what the model last set.
    const bool wasZoomed = zoomed_;
    // Cleared before ApplyAxes so that it returns false and the signal is sent once, below. The
    // reset axis version makes it set the ranges even though the model has not moved them.
    zoomed_ = false;
    appliedAxisVersion_ = ~std::uint64_t(0);
    if (source_ != nullptr)
        source_->ReadState([this](const TChartState& state) { ApplyAxes(state); });
    replot(rpQueuedReplot);
    if (wasZoomed) emit UndoZoomed();
}

void TChartView::mousePressEvent(QMouseEvent* event) {
    pressPos_ = event->pos();
    QCustomPlot::mousePressEvent(event);
}

void TChartView::OnSelectionAccepted(const QRect& rect, QMouseEvent* event) {
    const QRect r = rect.normalized();
    // The normalized rectangle has lost its direction, so release is compared with press: a drag
    // ending to the left undoes the zoom, whatever its size.
    if (event != nullptr && event->pos().x() < pressPos_.x()) {
        UndoZoom();
        return;
    }
    // Under 2 pixels either way counts as a click, not a zoom.
    if (r.width() < 2 || r.height() < 2 || graphCount() == 0) return;
    xAxis->setRange(xAxis->pixelToCoord(r.left()), xAxis->pixelToCoord(r.right()));
    // Pixel rows grow downwards, so the bottom edge gives the lower value.
    yAxis->setRange(yAxis->pixelToCoord(r.bottom()), yAxis->pixelToCoord(r.top()));
    zoomed_ = true;
    replot(rpQueuedReplot);
    emit Zoomed();
}

}  // namespace tervane
