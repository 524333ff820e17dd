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
        if (std::fabs(tick) < 1e-12) tick = 0;
        QString text = QString::number(tick, 'f', maxDecimals_);
        if (maxDecimals_ > minDecimals_) {
            const int dot = text.indexOf(QLatin1Char('.'));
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
    return (dateTime - kUnixEpochDays) * kSecsPerDay;
}

void TChartView::resizeEvent(QResizeEvent* event) {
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
    dateTicker->setDateTimeSpec(Qt::UTC);
    dateTicker->setTickCount(5);
    xAxis->setTicker(dateTicker);
    auto maskTicker = QSharedPointer<TMaskTicker>::create();
    maskTicker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    maskTicker->setTickStep(0.2);
    yAxis->setTicker(maskTicker);
    yAxis->setRange(0, 1);
    legend->setVisible(false);
    QFont legendFont = legend->font();
    legendFont.setPointSize(9);
    legend->setFont(legendFont);
    setSelectionRectMode(QCP::srmCustom);
    connect(selectionRect(), &QCPSelectionRect::accepted, this, &TChartView::OnSelectionAccepted);

    timer_.setInterval(kRepaintIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &TChartView::OnTimer);
}

void TChartView::SetSource(const TChartGen* source) {
    source_ = source;
    appliedVersion_ = ~std::uint64_t(0);
    appliedAxisVersion_ = ~std::uint64_t(0);
    if (source_ == nullptr) {
        timer_.stop();
        return;
    }
    appliedUndoSerial_ = source_->Snapshot().undoZoomSerial;
    ApplyNow();
    timer_.start();
}

void TChartView::SetLegendShown(bool shown) {
    legend->setVisible(shown);
    replot(rpQueuedReplot);
}

void TChartView::OnTimer() {
    if (isVisible()) ApplyNow();
}

bool TChartView::ApplyNow() {
    if (source_ == nullptr) return false;
    TChartState state;
    if (!source_->SnapshotIfNewer(appliedVersion_, state)) return false;
    // A history or report being added is not shown half-built.
    if (!state.autoRepaint) return false;
    ApplyState(state);
    return true;
}

void TChartView::EnsureGraphs(std::size_t channelSeries) {
    while (lines_.size() < channelSeries) {
        QCPGraph* line = addGraph(xAxis, yAxis);
        line->setLineStyle(QCPGraph::lsLine);
        line->setAntialiased(false);
        QCPGraph* red = addGraph(xAxis, yAxis);
        red->setLineStyle(QCPGraph::lsNone);
        red->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, QColor(kChartRed), 5));
        red->removeFromLegend();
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

void TChartView::ApplyState(const TChartState& state) {
    const std::size_t channelSeries = state.series.empty() ? 0 : state.series.size() - 1;
    EnsureGraphs(channelSeries);
    constexpr double kGap = std::numeric_limits<double>::quiet_NaN();
    QVector<QCPGraphData> points, redPoints;
    for (std::size_t i = 0; i < channelSeries; ++i) {
        const TChartSeries& s = state.series[i + 1];
        points.resize(0);
        redPoints.resize(0);
        points.reserve(qsizetype(s.points.size()));
        for (const TChartPoint& p : s.points) {
            const double key = KeyOf(p.x);
            points.push_back(QCPGraphData(key, p.gap ? kGap : p.y));
            if (p.red && !p.gap) redPoints.push_back(QCPGraphData(key, p.y));
        }
        // Bulk, already sorted: the filler adds points in time order.
        QCPGraph* line = lines_[i];
        line->data()->set(points, true);
        reds_[i]->data()->set(redPoints, true);
        line->setPen(QPen(QColor(s.colour), s.lineWidth));
        line->setName(s.title);
        if (s.inLegend)
            line->addToLegend();
        else
            line->removeFromLegend();
    }
    ApplyMarkers(state.series.empty() ? TChartSeries{} : state.series[0]);
    if (xAxis->label() != state.bottomTitle) xAxis->setLabel(state.bottomTitle);
    ApplyAxes(state);
    appliedVersion_ = state.version;
    replot(rpQueuedReplot);
}

void TChartView::ApplyMarkers(const TChartSeries& markers) {
    // One vertical line per marker: the drawn points of the marker series
    // come in pairs at the time of a break.
    std::vector<double> times;
    for (const TChartPoint& p : markers.points) {
        if (p.gap) continue;
        if (times.empty() || times.back() != p.x) times.push_back(p.x);
    }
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
        line->point1->setCoords(key, 0);
        line->point2->setCoords(key, 1);
        line->setPen(QPen(QColor(markers.colour), markers.lineWidth));
    }
    visibleMarkers_ = int(times.size());
}

int TChartView::VisibleMarkerCount() const {
    return visibleMarkers_;
}

void TChartView::ApplyAxes(const TChartState& state) {
    const bool undo = state.undoZoomSerial != appliedUndoSerial_;
    appliedUndoSerial_ = state.undoZoomSerial;
    if (state.axisVersion == appliedAxisVersion_ && !undo) return;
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
    if (zoomed_) {
        zoomed_ = false;
        if (undo) emit UndoZoomed();
    }
}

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
    zoomed_ = false;
    appliedAxisVersion_ = ~std::uint64_t(0);
    if (source_ != nullptr) ApplyAxes(source_->Snapshot());
    replot(rpQueuedReplot);
    if (wasZoomed) emit UndoZoomed();
}

void TChartView::mousePressEvent(QMouseEvent* event) {
    pressPos_ = event->pos();
    QCustomPlot::mousePressEvent(event);
}

void TChartView::OnSelectionAccepted(const QRect& rect, QMouseEvent* event) {
    const QRect r = rect.normalized();
    if (event != nullptr && event->pos().x() < pressPos_.x()) {
        UndoZoom();
        return;
    }
    if (r.width() < 2 || r.height() < 2 || graphCount() == 0) return;
    xAxis->setRange(xAxis->pixelToCoord(r.left()), xAxis->pixelToCoord(r.right()));
    yAxis->setRange(yAxis->pixelToCoord(r.bottom()), yAxis->pixelToCoord(r.top()));
    zoomed_ = true;
    replot(rpQueuedReplot);
    emit Zoomed();
}

}  // namespace tervane
