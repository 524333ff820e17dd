/*
 * Runs the report page: it turns the chosen period and the picked group or channel into requests
 * to the report thread and shows the table or chart that comes back. The refresh button sends a
 * request, and the progress codes return through one handler, which hides views while they are
 * being made, loads the table when its rows are ready and sets the buttons. Table cells are read
 * on demand from the thread's spool file, so the table model has to be unloaded before that file
 * is replaced. The value cursor, the custom Y bounds and the column fitting work on what is
 * already shown.
 */
#include "views/repFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QTimeZone>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "core/common/DateTimeCodec.h"
#include "core/common/WindowMessages.h"
#include "core/common/dispFormat.h"
#include "core/model/DevListV4.h"
#include "core/model/DevUnitV4.h"
#include "platform/Translate.h"
#include "views/ChartView.h"
#include "views/PrintReport.h"
#include "views/ReportThr.h"
#include "views/SelectedTextDelegate.h"
#include "views/groupTreeFrame.h"
#include "views/inUnitListViewFrame.h"

namespace tervane {
namespace {

// Passed as both custom bounds when none are set, and used as the cursor's value where there is no
// point. NaN is unequal even to itself, so it has to be tested with std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const QColor kBandColour(0xDF, 0xDF, 0xDF);
const QColor kPink(0xFF, 0xE1, 0xE1);  // $E1E1FF as BGR

QString DateTimeText(double t) {
    return QLocale().toString(FromDateTime(t), QLocale::ShortFormat);
}

}  // namespace

int TReportTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means a cell, and cells of a flat table have no children, so the count is 0.
    return parent.isValid() ? 0 : rows_;
}

int TReportTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(titles_.size());
}

QVariant TReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= titles_.size()) return {};
    return titles_[section];
}

QVariant TReportTableModel::data(const QModelIndex& index, int role) const {
    // The row check is what keeps an unloaded table away from the file: Unload leaves thread_ set
    // and only brings rows_ down to 0.
    if (!index.isValid() || thread_ == nullptr || index.row() >= rows_) return {};
    const int row = index.row();
    const int column = index.column();
    if (role == Qt::BackgroundRole) {
        // Bands are three rows high: rows 0 to 2 stay plain, 3 to 5 are grey, 6 to 8 are plain
        // again.
        if ((row / 3) % 2 == 1) return kBandColour;
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::ForegroundRole) return {};
    TmeasMemReader& file = thread_->TableFile();
    if (column == 0) {
        if (role != Qt::DisplayRole) return {};
        double time = 0;
        if (file.ReadTime(row, time) != 0) return QString();
        return FromDateTime(time).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    double value = 0;
    std::int32_t status = 0;
    TInUnitV4* channel = nullptr;
    // View column 0 is the time, so view column 1 is column 0 of the file. A cell without a sample
    // (1) and one outside the file (-1) both come out as empty text in the default colour.
    if (file.ReadSample(row, column - 1, value, status, channel) != 0)
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    QString text;
    // Every column keeps its own mark, however many channels there are.
    const bool marked = TReportThr::FormatValueCell(text, channel, value, status, false, 0);
    // The formatting ran for the colour role too, because the mark that turns a text red is the
    // result of the same call.
    if (role == Qt::ForegroundRole) return marked ? QVariant(QColor(Qt::red)) : QVariant();
    return text;
}

void TReportTableModel::Load(TReportThr* thread) {
    // Titles and row count change inside one reset, so attached views drop their old indexes and
    // ask for everything again. The count is taken once and stays fixed until the next Load or
    // Unload; a null thread gives a table with neither rows nor columns.
    beginResetModel();
    thread_ = thread;
    titles_ = thread ? thread->TableColumnTitles() : QStringList{};
    rows_ = thread ? thread->TableRowCount() : 0;
    endResetModel();
}

void TReportTableModel::Unload() {
    beginResetModel();
    // Titles and thread are kept, so the column count stays the same while the rows are gone.
    rows_ = 0;
    endResetModel();
}

// The initialisers create each widget under its parent, which deletes it through Qt's ownership.
// The body then builds the layouts, connects the signals and calls Localize last, since that
// writes to labels created only on the way.
TReportFrame::TReportFrame(QWidget* parent)
    : QWidget(parent),
      ShowDataPageControl(new QTabWidget(this)),
      ShowTableSheet(new QWidget(ShowDataPageControl)),
      ShowGraphSheet(new QWidget(ShowDataPageControl)),
      RepPageControl(new QTabWidget(this)),
      RepGroupTabSheet(new QWidget(RepPageControl)),
      RepInUnitsTabSheet(new QWidget(RepPageControl)),
      groupTreeFr(new TgroupTreeFr(RepGroupTabSheet)),
      inUnitListViewFr(new TinUnitListViewFr(RepInUnitsTabSheet)),
      TabPanel(new QLabel(ShowTableSheet)),
      TableLabel(new QLabel(ShowTableSheet)),
      VST(new QTableView(ShowTableSheet)),
      ChartPanel(new QLabel(ShowGraphSheet)),
      ChartLabel(new QLabel(ShowGraphSheet)),
      ShowDataChart(new TChartView(ShowGraphSheet)),
      DisplayOptionsBtn(new QToolButton(ShowGraphSheet)),
      DisplayOptionsPanel(new QWidget(ShowGraphSheet)),
      grpCustomBounds(new QGroupBox(DisplayOptionsPanel)),
      edtMinBound(new QDoubleSpinBox(grpCustomBounds)),
      edtMaxBound(new QDoubleSpinBox(grpCustomBounds)),
      PrintRepBtn(new QPushButton(this)),
      ToFileBtn(new QPushButton(this)),
      ShowCursorCB(new QCheckBox(this)),
      RepStartDate(new QDateEdit(this)),
      RepStartTime(new QTimeEdit(this)),
      RepEndDate(new QDateEdit(this)),
      RepEndTime(new QTimeEdit(this)),
      RefreshRepBnt(new QPushButton(this)),
      tableModel_(new TReportTableModel(this)) {
    setObjectName(QStringLiteral("ReportFrame"));
    ShowDataPageControl->setObjectName(QStringLiteral("ShowDataPageControl"));
    ShowTableSheet->setObjectName(QStringLiteral("ShowTableSheet"));
    ShowGraphSheet->setObjectName(QStringLiteral("ShowGraphSheet"));
    ShowDataPageControl->addTab(ShowTableSheet, QString());
    ShowDataPageControl->addTab(ShowGraphSheet, QString());
    // The order of the tabs counts: GetReportMode takes index 1 for the channel list and anything
    // else for the groups, and Localize sets the captions by index as well.
    RepPageControl->addTab(RepGroupTabSheet, QString());
    RepPageControl->addTab(RepInUnitsTabSheet, QString());
    RepPageControl->setMinimumWidth(168);

    for (QWidget* sheet : {RepGroupTabSheet, RepInUnitsTabSheet}) {
        auto* l = new QVBoxLayout(sheet);
        l->setContentsMargins(0, 0, 0, 0);
    }
    RepGroupTabSheet->layout()->addWidget(groupTreeFr);
    RepInUnitsTabSheet->layout()->addWidget(inUnitListViewFr);

    VST->setModel(tableModel_);
    VST->setItemDelegate(new TSelectedTextDelegate(VST));
    // Dates and values stay on one line; a column too narrow cuts its text.
    VST->setWordWrap(false);
    VST->setTextElideMode(Qt::ElideRight);
    // The viewport is watched instead of the table, because the width shared out among the columns
    // is the viewport's: it leaves out the vertical scroll bar and also changes when that bar
    // comes or goes.
    VST->viewport()->installEventFilter(this);
    VST->setSelectionBehavior(QAbstractItemView::SelectRows);
    VST->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VST->verticalHeader()->setVisible(false);
    VST->horizontalHeader()->setSectionsMovable(true);
    TabPanel->setAlignment(Qt::AlignCenter);
    auto* tableLayout = new QVBoxLayout(ShowTableSheet);
    tableLayout->addWidget(TableLabel);
    tableLayout->addWidget(VST, 1);
    tableLayout->addWidget(TabPanel);

    ChartPanel->setAlignment(Qt::AlignCenter);
    grpCustomBounds->setCheckable(true);
    grpCustomBounds->setChecked(false);
    for (QDoubleSpinBox* e : {edtMinBound, edtMaxBound}) {
        e->setRange(-1e12, 1e12);
        e->setDecimals(3);
        e->setEnabled(false);
        // The filter sees the focus leave a field, which is when a minimum above the maximum is
        // replaced.
        e->installEventFilter(this);
    }
    auto* boundsLayout = new QHBoxLayout(grpCustomBounds);
    boundsLayout->addWidget(edtMinBound);
    boundsLayout->addWidget(edtMaxBound);
    auto* chartLayout = new QVBoxLayout(ShowGraphSheet);
    chartLayout->addWidget(ChartLabel);
    chartLayout->addWidget(ShowDataChart, 1);
    chartLayout->addWidget(ChartPanel);
    // "Display options": a panel that opens below its button, closed at start.
    DisplayOptionsBtn->setObjectName(QStringLiteral("DisplayOptionsBtn"));
    DisplayOptionsBtn->setCheckable(true);
    DisplayOptionsBtn->setChecked(false);
    DisplayOptionsBtn->setAutoRaise(true);
    DisplayOptionsBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    DisplayOptionsBtn->setArrowType(Qt::RightArrow);
    DisplayOptionsPanel->setObjectName(QStringLiteral("DisplayOptionsPanel"));
    auto* optionsLayout = new QVBoxLayout(DisplayOptionsPanel);
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    optionsLayout->addWidget(grpCustomBounds);
    DisplayOptionsPanel->hide();
    chartLayout->addWidget(DisplayOptionsBtn, 0, Qt::AlignLeft);
    chartLayout->addWidget(DisplayOptionsPanel);

    PrintRepBtn->setEnabled(false);
    ToFileBtn->setEnabled(false);
    ShowCursorCB->setChecked(true);
    // The table tab is in front at the start and its change handler has not run yet, so the box
    // that belongs to the graph tab is hidden by hand.
    ShowCursorCB->hide();
    RepStartDate->setCalendarPopup(true);
    RepEndDate->setCalendarPopup(true);
    RepStartTime->setDisplayFormat(QStringLiteral("hh:mm:ss"));
    RepEndTime->setDisplayFormat(QStringLiteral("hh:mm:ss"));
    RefreshRepBnt->setDefault(true);

    // The period on a row of its own, so its dates and times are never cut
    // at the window's smallest width.
    auto* period = new QHBoxLayout;
    fromLabel_ = new QLabel(this);
    toLabel_ = new QLabel(this);
    period->addWidget(fromLabel_);
    period->addWidget(RepStartDate);
    period->addWidget(RepStartTime);
    period->addSpacing(12);
    period->addWidget(toLabel_);
    period->addWidget(RepEndDate);
    period->addWidget(RepEndTime);
    period->addStretch(1);
    for (QWidget* edit : {static_cast<QWidget*>(RepStartDate), static_cast<QWidget*>(RepStartTime),
                          static_cast<QWidget*>(RepEndDate), static_cast<QWidget*>(RepEndTime)})
        edit->setMinimumWidth(edit->sizeHint().width());
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(PrintRepBtn);
    bottom->addWidget(ToFileBtn);
    bottom->addWidget(ShowCursorCB);
    bottom->addStretch(1);
    bottom->addWidget(RefreshRepBnt);

    auto* top = new QHBoxLayout;
    top->addWidget(ShowDataPageControl, 1);
    top->addWidget(RepPageControl);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top, 1);
    layout->addLayout(period);
    layout->addLayout(bottom);

    // Connected only after the tabs are added and the defaults set, so that building the page does
    // not set off its own handlers.
    connect(RefreshRepBnt, &QPushButton::clicked, this, [this] { RefreshRepBntClick(); });
    connect(DisplayOptionsBtn, &QToolButton::toggled, this,
            [this](bool open) { DisplayOptionsClick(open); });
    connect(PrintRepBtn, &QPushButton::clicked, this, [this] { PrintRepBtnClick(); });
    connect(ToFileBtn, &QPushButton::clicked, this, [this] { ToFileBtnClick(); });
    connect(ShowDataPageControl, &QTabWidget::currentChanged, this,
            [this] { ShowDataPageControlChange(); });
    connect(RepPageControl, &QTabWidget::currentChanged, this, [this] { RepPageControlChange(); });
    connect(ShowDataChart, &TChartView::Zoomed, this, [this] { ShowDataChartZoom(); });
    connect(ShowDataChart, &TChartView::UndoZoomed, this, [this] { ShowDataChartUndoZoom(); });
    // The value cursor: a cross on the chart's top layer and a hint beside
    // the pointer.
    ShowDataChart->setMouseTracking(true);
    // QCustomPlot owns the items created on it, so the frame keeps plain pointers and deletes
    // neither line.
    crossV_ = new QCPItemStraightLine(ShowDataChart);
    crossH_ = new QCPItemStraightLine(ShowDataChart);
    for (QCPItemStraightLine* line : {crossV_, crossH_}) {
        line->setLayer(QStringLiteral("overlay"));
        line->setClipToAxisRect(true);
        line->setSelectable(false);
        // Pixel positions tie the lines to the pointer and not to the data. A straight line item
        // runs on through its two points without end, so the points only give its place and
        // direction, and the clipping above keeps it inside the axis rect.
        line->point1->setType(QCPItemPosition::ptAbsolute);
        line->point2->setType(QCPItemPosition::ptAbsolute);
        line->setVisible(false);
    }
    connect(ShowDataChart, &QCustomPlot::mouseMove, this,
            [this](QMouseEvent* e) { ShowDataChartMouseMove(e->pos()); });
    connect(ShowDataChart, &QCustomPlot::mousePress, this,
            [this](QMouseEvent*) { ShowDataChartMouseDown(); });
    // Each release also counts as a click and moves the cursor on to the next series, even at the
    // end of a drag. The button flag is cleared first.
    connect(ShowDataChart, &QCustomPlot::mouseRelease, this, [this](QMouseEvent*) {
        ShowDataChartMouseUp();
        ShowDataChartClick();
    });
    // A full replot may have moved or rescaled the curves under the cross, so the cursor is taken
    // away after it and comes back with the next mouse move.
    connect(ShowDataChart, &QCustomPlot::afterReplot, this, [this] { ShowDataChartAfterDraw(); });
    connect(grpCustomBounds, &QGroupBox::toggled, this, [this](bool on) { CustomBoundsClick(on); });
    connect(edtMinBound, &QDoubleSpinBox::valueChanged, this,
            [this] { edtSetBoundChange(edtMinBound); });
    connect(edtMaxBound, &QDoubleSpinBox::valueChanged, this,
            [this] { edtSetBoundChange(edtMaxBound); });
    Localize();
}

// Defined here because deleting through a unique_ptr needs the complete type, and the header for
// TPrintRep is included above.
TReportFrame::~TReportFrame() = default;

void TReportFrame::Localize() {
    ShowDataPageControl->setTabText(0, Tr("Table"));
    ShowDataPageControl->setTabText(1, Tr("Graph"));
    RepPageControl->setTabText(0, Tr("Groups"));
    RepPageControl->setTabText(1, Tr("Devices"));
    inUnitListViewFr->SetColumnCaption(Tr("Device name"));
    TableLabel->setText(Tr("Table ........"));
    ChartLabel->setText(Tr("Graph ........"));
    DisplayOptionsBtn->setText(Tr("Display options"));
    grpCustomBounds->setTitle(Tr("Custom Y-axis bounds"));
    edtMinBound->setPrefix(Tr("Minimum") + QStringLiteral(": "));
    edtMaxBound->setPrefix(Tr("Maximum") + QStringLiteral(": "));
    PrintRepBtn->setText(Tr("Print..."));
    ToFileBtn->setText(Tr("Export..."));
    ShowCursorCB->setText(Tr("Show cursor"));
    RefreshRepBnt->setText(Tr("Refresh"));
    fromLabel_->setText(Tr("From date:"));
    toLabel_->setText(Tr("To date:"));
    // Running this again for another language also puts the four pickers back to the current
    // moment, so a period chosen before has to be entered anew.
    SetPickersNow();
}

void TReportFrame::SetPickersNow() {
    // One reading of the clock serves all four fields. Start and end come out equal, and a date
    // from before midnight cannot meet a time from after it.
    const QDateTime now = QDateTime::currentDateTime();
    for (QDateEdit* d : {RepStartDate, RepEndDate}) d->setDate(now.date());
    for (QTimeEdit* t : {RepStartTime, RepEndTime}) t->setTime(now.time());
}

void TReportFrame::SetMainDB(TMainDBParamsV4* mainDB) {
    // The first database that is not null stays for good; later calls end here.
    if (mainDB_ != nullptr || mainDB == nullptr) return;
    mainDB_ = mainDB;
    // Replaces the object that SetReportThread may have made earlier with a null database.
    printRep_ = std::make_unique<TPrintRep>(this, mainDB);
    SetPickersNow();
}

void TReportFrame::SetReportThread(TReportThr* reportThread) {
    reportThread_ = reportThread;
    // The table shows a thread's rows only once it announces them ready.
    tableModel_->Load(nullptr);
    // Unlike the table, the chart gets its source at once, and a null thread takes it away again.
    ShowDataChart->SetSource(reportThread ? &reportThread->Chart() : nullptr);
    if (!printRep_) printRep_ = std::make_unique<TPrintRep>(this, mainDB_);
}

void TReportFrame::RefreshChannelList() {
    // Deleted channels too: their history stays reachable, marked as such.
    inUnitListViewFr->Fill(mainDB_, true, true);
}

void TReportFrame::RefreshGroupTree() {
    groupTreeFr->Fill(mainDB_, true);
}

int TReportFrame::GetReportMode() const {
    // Index -1, which Qt gives when no page is current, counts as groups too.
    return RepPageControl->currentIndex() == 1 ? 1 : 0;
}

double TReportFrame::GetStartDateTime() const {
    // Without a time zone given, QDateTime joins the two fields as local time, and that is the
    // moment converted to a double.
    return ToDateTime(QDateTime(RepStartDate->date(), RepStartTime->time()));
}

double TReportFrame::GetEndDateTime() const {
    return ToDateTime(QDateTime(RepEndDate->date(), RepEndTime->time()));
}

QString TReportFrame::SelectionLabel(double start, double end, bool& selected) {
    // Set before the early returns, so a caller can tell an empty pick from a real one. For a
    // channel named Pump 1 the untranslated result is Channel: "Pump 1" followed by the period in
    // brackets; with nothing picked the text is empty.
    selected = false;
    const QString suffix =
        QStringLiteral(" [%1  -  %2]").arg(DateTimeText(start), DateTimeText(end));
    if (GetReportMode() == 1) {
        int cursor = -1;
        const TInUnitV4* channel = inUnitListViewFr->FirstSelected(cursor);
        if (channel == nullptr) return {};
        selected = true;
        return TrFormat("Channel: \"%s\"", channel->Name) + suffix;
    }
    const TGroup* group = groupTreeFr->SelectedGroup();
    if (group == nullptr) return {};
    selected = true;
    return TrFormat("Group: \"%s\"", group->Name) + suffix;
}

// Keeps the three buttons off while it lives and puts back the states it found. A counter instead
// of a flag lets guards nest: the inner one finds the buttons off and restores them as off, and
// the outer one, which ends last, brings back the real states.
TReportFrame::PrintGuard::PrintGuard(TReportFrame& page)
    : page_(page),
      refresh_(page.RefreshRepBnt->isEnabled()),
      print_(page.PrintRepBtn->isEnabled()),
      toFile_(page.ToFileBtn->isEnabled()) {
    ++page_.printing_;
    page_.RefreshRepBnt->setEnabled(false);
    page_.PrintRepBtn->setEnabled(false);
    page_.ToFileBtn->setEnabled(false);
}

TReportFrame::PrintGuard::~PrintGuard() {
    // The saved states overwrite whatever was set while the guard lived, so guards have to end in
    // the reverse order of their creation.
    --page_.printing_;
    page_.RefreshRepBnt->setEnabled(refresh_);
    page_.PrintRepBtn->setEnabled(print_);
    page_.ToFileBtn->setEnabled(toFile_);
}

void TReportFrame::MakeTable() {
    if (reportThread_ == nullptr || Printing()) return;
    const double start = GetStartDateTime();
    const double end = GetEndDateTime();
    // Period, kind and selection are all handed over before the request at the end, so the run it
    // starts finds them in place.
    reportThread_->SetTablePeriod(start, end);
    reportThread_->SetTableKind(std::uint8_t(GetReportMode()));
    int cursor = -1;
    // Both picks are passed whatever the mode; the kind set above, 0 for groups and 1 for a
    // channel, goes with them.
    reportThread_->SetSelectedGroup(groupTreeFr->SelectedGroup());
    reportThread_->SetSelectedChannel(inUnitListViewFr->FirstSelected(cursor));
    bool selected = false;
    TableLabel->setText(SelectionLabel(start, end, selected));
    // With nothing picked the label turns blank and no request goes out, so the table on show
    // stays as it is.
    if (!selected) return;
    reportThread_->RequestTable();
}

void TReportFrame::MakeGraph() {
    if (reportThread_ == nullptr || Printing()) return;
    // The next graph may have fewer series, so the cursor starts over at the first one, which is
    // the one index that suits any graph with data.
    cursorSeries_ = 0;
    const double start = GetStartDateTime();
    const double end = GetEndDateTime();
    reportThread_->SetGraphPeriod(start, end);
    // The bounds are read from the fields at the moment of the request; NaN for both means that no
    // custom bounds apply.
    if (grpCustomBounds->isChecked())
        reportThread_->SetCustomBounds(edtMinBound->value(), edtMaxBound->value());
    else
        reportThread_->SetCustomBounds(kNaN, kNaN);
    reportThread_->SetGraphKind(std::uint8_t(GetReportMode()));
    int cursor = -1;
    reportThread_->SetSelectedGroup(groupTreeFr->SelectedGroup());
    reportThread_->SetSelectedChannel(inUnitListViewFr->FirstSelected(cursor));
    bool selected = false;
    ChartLabel->setText(SelectionLabel(start, end, selected));
    // Unlike MakeTable, this goes out with nothing picked as well; the label is blank then.
    reportThread_->RequestGraph();
}

void TReportFrame::DisplayOptionsClick(bool open) {
    DisplayOptionsBtn->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    DisplayOptionsPanel->setVisible(open);
}

void TReportFrame::FitTableColumns() {
    // The width a column needs is the largest of its designed width, its padded title and its
    // padded sample cells: with 80 designed, a title of 95 and cells up to 120 it is 120. The
    // cells come from the model, so the rows have to be loaded before this runs.
    QHeaderView* header = VST->horizontalHeader();
    const QFontMetrics titles = header->fontMetrics();
    const QFontMetrics cells = VST->fontMetrics();
    // Room for the header's sort and frame margins and the cell padding.
    const int headerPad = 2 * VST->style()->pixelMetric(QStyle::PM_HeaderMargin) + 8;
    const int cellPad = 2 * VST->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 10;
    const QVector<int> designed =
        reportThread_ ? reportThread_->TableColumnWidths() : QVector<int>{};
    // A sample of the rows is enough: a column's texts differ little in width.
    constexpr int kSampleRows = 200;
    const int rows = std::min(tableModel_->rowCount(), kSampleRows);
    neededWidths_.assign(std::size_t(tableModel_->columnCount()), 0);
    for (int c = 0; c < tableModel_->columnCount(); ++c) {
        // The list of designed widths may be shorter than the table; a column without an entry
        // starts at 0 and is sized by its texts alone.
        int width = c < designed.size() ? designed[c] : 0;
        width = std::max(
            width, titles.horizontalAdvance(
                       tableModel_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) +
                       headerPad);
        // Each sampled cell is a read of the spool file on the GUI thread, so 200 rows of 10
        // columns cost 2000 reads. Raising the sample size slows the page down accordingly.
        for (int r = 0; r < rows; ++r)
            width = std::max(
                width,
                cells.horizontalAdvance(
                    tableModel_->data(tableModel_->index(r, c), Qt::DisplayRole).toString()) +
                    cellPad);
        // Kept in a member so that a resize can share out the width again without measuring the
        // texts anew.
        neededWidths_[std::size_t(c)] = width;
    }
    SpreadTableColumns();
}

void TReportFrame::SpreadTableColumns() {
    const int columns = int(neededWidths_.size());
    // A resize can arrive before the first fit, or after a load with another number of columns;
    // the stored widths do not match the table then and are left unused until the next fit.
    if (columns == 0 || columns != tableModel_->columnCount()) return;
    int needed = 0;
    for (int w : neededWidths_) needed += w;
    // What the table has beyond the needs goes to the channel columns (to
    // the date column when there are none).
    const int spare = std::max(0, VST->viewport()->width() - needed);
    // Take a date column and 3 channels that need 400 pixels in a viewport of 411. The 11 spare
    // pixels give each channel 11 / 3 = 3, and the remaining 2 go to the first two, so the
    // channels gain 4, 4 and 3 and the columns fill the viewport exactly. When the needs exceed
    // the viewport, spare is 0 and the table scrolls.
    const int sharing = columns > 1 ? columns - 1 : 1;
    const int first = columns > 1 ? 1 : 0;
    for (int c = 0; c < columns; ++c) {
        int width = neededWidths_[std::size_t(c)];
        if (c >= first) width += spare / sharing + (c - first < spare % sharing ? 1 : 0);
        VST->setColumnWidth(c, width);
    }
}

void TReportFrame::RefreshRepBntClick() {
    if (ShowDataPageControl->currentWidget() == ShowTableSheet)
        MakeTable();
    else
        MakeGraph();
}

void TReportFrame::PrintRepBtnClick() {
    if (!printRep_) return;
    if (ShowDataPageControl->currentWidget() == ShowTableSheet)
        printRep_->PrintTable();
    else
        printRep_->PrintGraph();
}

void TReportFrame::ToFileBtnClick() {
    if (printRep_) printRep_->ExportTable();
}

void TReportFrame::UpdateButtons() {
    const bool onTable = ShowDataPageControl->currentWidget() == ShowTableSheet;
    // isHidden looks at the widget's own hide state, which the progress handler sets. isVisible
    // would also be false while a parent is not on screen, and the buttons would then go off
    // although a finished view is there.
    const bool shown = onTable ? !VST->isHidden() : !ShowDataChart->isHidden();
    PrintRepBtn->setEnabled(shown);
    ToFileBtn->setEnabled(shown);
}

void TReportFrame::ShowDataPageControlChange() {
    const bool onTable = ShowDataPageControl->currentWidget() == ShowTableSheet;
    // Export works on the table only, so its button goes away with the table tab, and the cursor
    // box appears only beside the chart.
    ToFileBtn->setVisible(onTable);
    ShowCursorCB->setVisible(!onTable);
    UpdateButtons();
}

void TReportFrame::RepPageControlChange() {
    // Keeps the kind in the thread in step with the picker tab. No request goes out from here;
    // that waits for the refresh button.
    if (reportThread_ == nullptr) return;
    reportThread_->SetTableKind(std::uint8_t(GetReportMode()));
    reportThread_->SetGraphKind(std::uint8_t(GetReportMode()));
}

// wParam packs page, view and state into one code, which is compared whole; a code not listed here
// changes nothing.
void TReportFrame::HandleReportProgress(std::intptr_t wParam, std::intptr_t) {
    switch (wParam) {
        // Although it names the table, a reset hides the chart and both labels as well. It leaves
        // refresh as the one button of the three that can be used.
        case ViewStateCode(VIEW_PAGE_REPORT, VIEW_TABLE, VS_RESET):
            tableModel_->Unload();
            for (QWidget* w :
                 {static_cast<QWidget*>(VST), static_cast<QWidget*>(TableLabel),
                  static_cast<QWidget*>(ShowDataChart), static_cast<QWidget*>(ChartLabel)})
                w->hide();
            PrintRepBtn->setEnabled(false);
            ToFileBtn->setEnabled(false);
            RefreshRepBnt->setEnabled(true);
            break;
        case ViewStateCode(VIEW_PAGE_REPORT, VIEW_TABLE, VS_BUSY):
            // Before the thread replaces the file: nothing reads it any more.
            tableModel_->Unload();
            TabPanel->setText(Tr("Making table. Please wait."));
            VST->hide();
            TableLabel->hide();
            // Within this handler only a ready or reset code turns refresh on again, so a busy
            // code has to be followed by one of them.
            RefreshRepBnt->setEnabled(false);
            ToFileBtn->setEnabled(false);
            PrintRepBtn->setEnabled(false);
            break;
        case ViewStateCode(VIEW_PAGE_REPORT, VIEW_TABLE, VS_READY):
            // A ready code that comes after the thread was set to null has nothing to load from,
            // so the table stays hidden.
            if (reportThread_ == nullptr) break;
            tableModel_->Load(reportThread_);
            TabPanel->clear();
            VST->show();
            // Comes after Load, which supplies the texts to measure, and after the table is shown,
            // because the spare width is taken from its viewport.
            FitTableColumns();
            TableLabel->show();
            RefreshRepBnt->setEnabled(true);
            ToFileBtn->setEnabled(true);
            PrintRepBtn->setEnabled(true);
            break;
        // Making a graph leaves the table loaded and the export button as it was, since both
        // belong to the other tab.
        case ViewStateCode(VIEW_PAGE_REPORT, VIEW_CHART, VS_BUSY):
            ChartPanel->setText(Tr("Making graph. Please wait."));
            ShowDataChart->hide();
            ChartLabel->hide();
            RefreshRepBnt->setEnabled(false);
            PrintRepBtn->setEnabled(false);
            break;
        case ViewStateCode(VIEW_PAGE_REPORT, VIEW_CHART, VS_READY):
            ChartPanel->clear();
            ShowDataChart->show();
            ShowDataChart->ApplyNow();
            ChartLabel->show();
            RefreshRepBnt->setEnabled(true);
            PrintRepBtn->setEnabled(true);
            break;
        default:
            break;
    }
}

void TReportFrame::ShowDataChartZoom() {
    AxisScale scale =
        NiceAxisScale(ShowDataChart->yAxis->range().lower, ShowDataChart->yAxis->range().upper);
    // A scale from 0 to 0 has no height to draw in, so it is widened to -1 to 1. A scale that
    // already runs from -1 to 1 keeps its limits and only gets the label mask with one decimal.
    if ((scale.minimum == 0 && scale.maximum == 0) || (scale.minimum == -1 && scale.maximum == 1)) {
        scale.minimum = -1;
        scale.maximum = 1;
        scale.labelMask = QStringLiteral("###0.0");
    }
    ShowDataChart->SetLeftAxisScale(scale, true);
    ShowDataChart->replot();
}

void TReportFrame::ShowDataChartUndoZoom() {
    AxisScale scale =
        NiceAxisScale(ShowDataChart->yAxis->range().lower, ShowDataChart->yAxis->range().upper);
    // Here the limits stay as they came and only the mask changes. The second argument below also
    // differs from the zoom handler: false after an undo, true after a zoom.
    if ((scale.minimum == 0 && scale.maximum == 0) || (scale.minimum == -1 && scale.maximum == 1))
        scale.labelMask = QStringLiteral("###0.0");
    ShowDataChart->SetLeftAxisScale(scale, false);
    ShowDataChart->replot();
}

void TReportFrame::ShowDataChartClick() {
    const int dataSeries = ShowDataChart->ChannelGraphCount();
    if (dataSeries <= 0) return;
    // With 3 series the index runs 0, 1, 2 and back to 0, and an index left over from a longer
    // list wraps as well. The cross follows the new series from the next mouse move on.
    cursorSeries_ = cursorSeries_ + 1 >= dataSeries ? 0 : cursorSeries_ + 1;
}

void TReportFrame::ClearCursor() {
    // This runs after each full replot and on each move that shows no cursor, so the layer is
    // redrawn only if a line was really on it.
    const bool drawn = CursorDrawn() || (crossH_ != nullptr && crossH_->visible());
    if (drawn) {
        ShowDataChart->unsetCursor();
        crossV_->setVisible(false);
        crossH_->setVisible(false);
        RedrawCursorLayer();
    }
    if (hint_ != nullptr) {
        // Deleted and not just hidden: a null pointer means that there is no hint, and the next
        // mouse move that needs one creates it.
        delete hint_;
        hint_ = nullptr;
    }
    lastCrossX_ = -1;
    lastCrossY_ = -1;
}

void TReportFrame::RedrawCursorLayer() {
    // Only the cursor's own layer is drawn again, so the after-draw handler
    // (which clears the cursor) is not set off by the cursor itself.
    drawingCursor_ = true;
    if (QCPLayer* layer = ShowDataChart->layer(QStringLiteral("overlay")))
        layer->replot();
    else
        ShowDataChart->replot();
    // Cleared only once the drawing has returned. The fallback is a full replot, which emits
    // afterReplot before it returns, and the handler has to find the flag still set.
    drawingCursor_ = false;
}

void TReportFrame::ShowDataChartMouseDown() {
    // Mouse moves draw no cursor as long as this is set, so no cross gets in the way of a zoom
    // drag.
    buttonDown_ = true;
    ClearCursor();
}

void TReportFrame::ShowDataChartMouseUp() {
    buttonDown_ = false;
}

void TReportFrame::ShowDataChartAfterDraw() {
    if (!drawingCursor_) ClearCursor();
}

// Looks up the point of the followed series nearest in time to the pointer, fills the hint and
// draws the cross. Returns the text of the hint, or an empty string once the cursor has been
// cleared because there is nothing to show.
QString TReportFrame::ShowDataChartMouseMove(const QPoint& position) {
    // The check of the series index has to stay ahead of the LineGraph call below, because the
    // chart can lose series between two moves.
    if (!ShowCursorCB->isChecked() || buttonDown_ || crossV_ == nullptr || crossH_ == nullptr ||
        cursorSeries_ < 0 || cursorSeries_ >= ShowDataChart->ChannelGraphCount()) {
        ClearCursor();
        return {};
    }
    const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    QCPAxisRect* rect = ShowDataChart->axisRect();
    QString hint;
    double yPixel = -1;
    bool show = false;
    QCPGraph* graph = ShowDataChart->LineGraph(cursorSeries_);
    if (rect->rect().contains(position)) {
        ShowDataChart->setCursor(active ? Qt::CrossCursor : Qt::ArrowCursor);
        const double key = ShowDataChart->xAxis->pixelToCoord(position.x());
        // FindNearestPoint wants plain vectors in ascending order, and QCustomPlot keeps a graph's
        // data sorted by key, so a straight copy will do. The copy is made on each move inside the
        // axis rect, so its cost grows with the number of points.
        std::vector<double> keys;
        std::vector<double> values;
        keys.reserve(std::size_t(graph->dataCount()));
        values.reserve(std::size_t(graph->dataCount()));
        for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) {
            keys.push_back(it->key);
            values.push_back(it->value);
        }
        const int nearest = FindNearestPoint(keys, key);
        // A pointer before the first or after the last point finds nothing, and a point may itself
        // hold NaN, which QCustomPlot draws as a gap. Both cases show --- as the value, with the
        // time still given.
        const double y = nearest >= 0 ? values[std::size_t(nearest)] : kNaN;
        if (!std::isnan(y)) yPixel = ShowDataChart->yAxis->coordToPixel(y);
        // Chart keys are wall-clock seconds since 1970.
        const QString when =
            QDateTime::fromSecsSinceEpoch(qint64(std::llround(key)), QTimeZone::utc())
                .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        // The time is the pointer's and the value is the point's: with points at 10 s and 20 s and
        // the pointer at 14 s, the hint says 14 s but gives the value from 10 s.
        hint = when + QStringLiteral("\r") +
               (std::isnan(y) ? QStringLiteral("---") : locale.toString(y, 'g', 15));
        if (hint_ == nullptr) {
            hint_ = new QLabel(ShowDataChart);
            hint_->setObjectName(QStringLiteral("CursorHint"));
            hint_->setFrameShape(QFrame::Box);
            hint_->setAutoFillBackground(true);
            hint_->setPalette(QToolTip::palette());
            hint_->setMargin(2);
            // Lets the chart go on receiving the moves when the pointer is over the hint;
            // otherwise the label would take them and the cursor would stand still.
            hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        // The returned text keeps the carriage return between its two parts, while the label needs
        // a line feed to break the line.
        hint_->setText(QString(hint).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        const QRect box =
            hint_->fontMetrics()
                .boundingRect(QRect(0, 0, 200, 10000), Qt::TextWordWrap, hint_->text())
                .adjusted(0, 0, 2 * hint_->margin() + 2, 2 * hint_->margin() + 2);
        // The text wraps at 200 pixels, so a box wider than 300 means a piece that cannot be
        // broken. No cursor is shown in that case.
        show = box.width() <= 300;
        if (show) {
            // Beside the pointer, kept inside the chart.
            QPoint topLeft(position.x() - 10 - box.width(), position.y() + 16);
            // With the pointer at x = 50 and a box 120 wide, the left edge would be 50 - 10 - 120
            // = -80, so the box goes to the right of the pointer at 60.
            if (topLeft.x() < 0) topLeft.setX(position.x() + 10);
            topLeft.setY(std::min(topLeft.y(), ShowDataChart->height() - box.height()));
            hint_->setGeometry(QRect(topLeft, box.size()));
        }
    } else {
        ShowDataChart->unsetCursor();
    }
    // Reached with a hint label already made if the application is inactive or the box too wide;
    // ClearCursor deletes it together with any cross drawn before.
    if (!show || !active || buttonDown_) {
        ClearCursor();
        return {};
    }
    const QPen pen(graph->pen().color(), 1, Qt::SolidLine);
    crossV_->setPen(pen);
    crossV_->point1->setPixelPosition(QPointF(position.x(), rect->top()));
    crossV_->point2->setPixelPosition(QPointF(position.x(), rect->bottom()));
    crossV_->setVisible(true);
    // A yPixel of -1 still means that no value was found, so the vertical line alone marks the
    // time.
    crossH_->setVisible(yPixel != -1);
    if (yPixel != -1) {
        crossH_->setPen(pen);
        crossH_->point1->setPixelPosition(QPointF(rect->left(), yPixel));
        crossH_->point2->setPixelPosition(QPointF(rect->right(), yPixel));
    }
    lastCrossX_ = position.x();
    lastCrossY_ = int(yPixel);
    // hint_ is used right after this call, so the drawing must not clear the cursor: that would
    // delete the label and leave the pointer null. The flag set in RedrawCursorLayer prevents it.
    RedrawCursorLayer();
    hint_->show();
    hint_->raise();
    return hint;
}

int TReportFrame::FindNearestPoint(const std::vector<double>& xs, double x) {
    // xs has to be in ascending order. Values outside its range are refused, not drawn to the
    // nearest end, and NaN is tested by itself because its comparisons are all false.
    if (xs.empty() || std::isnan(x) || x < xs.front() || x > xs.back()) return -1;
    std::size_t low = 0, high = xs.size() - 1;
    // Keeps xs[low] <= x <= xs[high] until the two are neighbours. For 10, 20, 30, 40 and x = 25
    // it ends at 20 and 30; both are 5 away, and the last line gives a tie to the upper one, index
    // 2. A single entry skips the loop and gives 0.
    while (high - low > 1) {
        const std::size_t mid = (low + high) / 2;
        if (xs[mid] == x) return int(mid);
        if (xs[mid] < x)
            low = mid;
        else
            high = mid;
    }
    if (xs[low] == x && low != high) return int(low);
    return (xs[high] - x) <= (x - xs[low]) ? int(high) : int(low);
}

void TReportFrame::SetBoundsToAxis(double minimum, double maximum) {
    ShowDataChart->yAxis->setRange(minimum, maximum);
    ShowDataChart->replot();
}

void TReportFrame::CustomBoundsClick(bool checked) {
    edtMinBound->setEnabled(checked);
    edtMaxBound->setEnabled(checked);
    if (!checked) {
        // Only the thread's bounds are cleared here; the axis is not touched.
        if (reportThread_ != nullptr) reportThread_->ClearCustomBounds();
        return;
    }
    // Each setValue below would set off edtSetBoundChange with one new and one old bound. That
    // could mark a field pink or change the axis range before the second line has read it, so
    // changes are ignored until both are in.
    suppressBounds_ = true;
    // Rounded outwards so that the visible range stays inside the bounds: 1.3 to 7.6 becomes 1 to
    // 8.
    edtMinBound->setValue(std::floor(ShowDataChart->yAxis->range().lower));
    edtMaxBound->setValue(std::ceil(ShowDataChart->yAxis->range().upper));
    suppressBounds_ = false;
    SetBoundsToAxis(edtMinBound->value(), edtMaxBound->value());
}

void TReportFrame::edtSetBoundChange(QDoubleSpinBox* edit) {
    if (suppressBounds_) return;
    edtMinBound->setStyleSheet(QString());
    edtMaxBound->setStyleSheet(QString());
    const QString pink = QStringLiteral("background-color: %1;").arg(kPink.name());
    const double minimum = edtMinBound->value();
    const double maximum = edtMaxBound->value();
    // Only the field being edited turns pink, and the axis keeps its last accepted range. Both
    // marks were wiped above, so correcting either field removes the colour from both.
    if (edit == edtMinBound && minimum > maximum) {
        edtMinBound->setStyleSheet(pink);
        return;
    }
    if (edit == edtMaxBound && !(maximum >= minimum)) {
        edtMaxBound->setStyleSheet(pink);
        return;
    }
    // Changes the axis on show only; the thread gets the bounds with the next MakeGraph.
    SetBoundsToAxis(minimum, maximum);
}

void TReportFrame::edtMinBoundExit() {
    // The axis never took the refused minimum, so its lower end can replace it. With the axis at 2
    // to 8 and 9 typed in, the field goes back to 2, and that change runs edtSetBoundChange, which
    // removes the pink.
    if (edtMinBound->value() > edtMaxBound->value())
        edtMinBound->setValue(std::floor(ShowDataChart->yAxis->range().lower));
}

void TReportFrame::edtMaxBoundExit() {
    // The same for the maximum, rounded up instead: an upper end of 7.6 gives 8.
    if (edtMaxBound->value() < edtMinBound->value())
        edtMaxBound->setValue(std::ceil(ShowDataChart->yAxis->range().upper));
}

bool TReportFrame::eventFilter(QObject* watched, QEvent* event) {
    // Each resize sets all column widths again, including those the user has dragged.
    if (watched == VST->viewport() && event->type() == QEvent::Resize) SpreadTableColumns();
    if (event->type() == QEvent::FocusOut) {
        if (watched == edtMinBound) edtMinBoundExit();
        if (watched == edtMaxBound) edtMaxBoundExit();
    }
    // The events are only watched: the base class returns false, so they still reach the table and
    // the fields.
    return QWidget::eventFilter(watched, event);
}

}  // namespace tervane
