/*
 * Shows live measurements on one tabbed page: a table of readings, a chart with its channel
 * picker, a tab for a frame handed in from outside, and a list of device errors. Results arrive as
 * messages in HandleTableUpdate and HandleChartProgress, and both table models paint from their
 * own copies of the rows. The operator's choices travel the other way, as requests to the chart
 * worker, and are dropped while there is none. The channel lists and the group tree stay unfilled
 * until SetMainDB has been called. A row list or worker that is about to go has to be withdrawn by
 * passing null first.
 */
#include "views/currFrame.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>

#include "core/common/WindowMessages.h"
#include "core/common/commonClass.h"
#include "core/common/dispFormat.h"
#include "core/model/DevListV4.h"
#include "platform/Translate.h"
#include "views/ChartView.h"
#include "views/ComPortComboBox.h"
#include "views/CurrChartThr.h"
#include "views/groupTreeFrame.h"
#include "views/inUnitListViewFrame.h"

namespace tervane {

namespace {

const QColor kFlagRed(0xFF, 0x00, 0x00);
const QColor kOpenErrorBlue(0x00, 0x00, 0xFF);

// Captions are message ids, translated when shown.
const char* const kTableCaptions[TCurrTableModel::kColumns] = {
    TrNoop("Device name"),      TrNoop("[Unit]"),          TrNoop("Curr. measurement"),
    TrNoop("Avg. measurement"), TrNoop("Max measurement"), TrNoop("Min measurement")};
const int kTableWidths[TCurrTableModel::kColumns] = {116, 86, 100, 100, 98, 95};
// Floors for the value columns. ApplyTableColumns takes the largest of them, 100, as the common
// minimum, since a header has one minimum size for its sections.
const int kTableMinWidths[TCurrTableModel::kColumns] = {116, 65, 100, 100, 98, 95};

const char* const kErrorCaptions[TErrorListModel::kColumns] = {
    TrNoop("From date"), TrNoop("To date"), TrNoop("Device name"), TrNoop("Description"),
    TrNoop("Assigned events")};
const int kErrorWidths[TErrorListModel::kColumns] = {120, 120, 150, 180, 100};

// The error codes whose reading still carries a value.
bool ValueIsShown(std::int32_t errorCode) {
    return errorCode == 0 || errorCode == ERR_BELOW_MIN || errorCode == ERR_ABOVE_MAX;
}

// Zero stands for no time and gives an empty cell instead of the day the count starts from.
QString FormatDateTimeCell(TDateTime value) {
    if (value == 0) return {};
    return FromDateTime(value).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The result is a snapshot in the present language, so the models have to take a new one in
// Localize.
QStringList Translated(const char* const* ids, int count) {
    QStringList out;
    for (int i = 0; i < count; ++i) out << Tr(ids[i]);
    return out;
}

// Gives both lists the same behaviour: read only, whole rows, one selected at a time.
void SetupGrid(QTableView* view) {
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(true);
    view->setGridStyle(Qt::SolidLine);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideRight);
    view->verticalHeader()->setVisible(false);
    // The row height follows the font with 6 pixels to spare: a text height of 15 gives rows of
    // 21.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setSectionsMovable(true);
    view->horizontalHeader()->setHighlightSections(false);
    // The view is the delegate's parent and deletes it; setItemDelegate itself takes no ownership.
    view->setItemDelegate(new TSelectedTextDelegate(view));
    // The selection stays readable when the list loses the focus.
    QPalette pal = view->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight));
    view->setPalette(pal);
}

// The designed widths, widened where this font needs more for the caption
// or for a sample of the column's text.
void FitColumns(QTableView* view, const int* widths, int count, const QStringList& samples = {}) {
    const QFontMetrics header = view->horizontalHeader()->fontMetrics();
    const QFontMetrics cells = view->fontMetrics();
    // With a header margin of 4 this makes 20, so a caption 110 pixels wide turns a designed width
    // of 120 into 130.
    const int padding = 2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin) + 12;
    for (int c = 0; c < count; ++c) {
        // The captions come from the model, so it must be set on the view before this runs.
        const QString caption = view->model()->headerData(c, Qt::Horizontal).toString();
        int width = std::max(widths[c], header.horizontalAdvance(caption) + padding);
        // There may be fewer samples than columns; the columns after the last sample are sized by
        // designed width and caption.
        if (c < samples.size()) width = std::max(width, cells.horizontalAdvance(samples[c]) + 12);
        view->horizontalHeader()->resizeSection(c, width);
    }
}

QDateEdit* NewDatePicker(QWidget* parent, const char* name) {
    auto* picker = new QDateEdit(parent);
    picker->setObjectName(QLatin1String(name));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    return picker;
}

QTimeEdit* NewTimePicker(QWidget* parent, const char* name) {
    auto* picker = new QTimeEdit(parent);
    picker->setObjectName(QLatin1String(name));
    // HH keeps the 24-hour clock whatever the locale, while the date picker follows the locale's
    // short form.
    picker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return picker;
}

// The pair is read as local time, which is what QDateTime assumes by default.
TDateTime Combine(const QDateEdit* date, const QTimeEdit* time) {
    return ToDateTime(QDateTime(date->date(), time->time()));
}

}  // namespace

// ---------------------------------------------------------------------------

TCurrTableModel::TCurrTableModel(QObject* parent)
    : QAbstractTableModel(parent), captions_(Translated(kTableCaptions, kColumns)) {
    // "%.*f" with the locale's decimal separator and no digit grouping.
    locale_.setNumberOptions(QLocale::OmitGroupSeparator);
}

// A valid parent is a cell, and the cells of a flat table have no children; giving a count here
// would turn the table into a tree.
int TCurrTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int TCurrTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

// Columns 0 and 1 come from the channel and are settled before the count is looked at, so a
// channel without a measurement still shows its name and unit. The value columns are written with
// the row's own number of decimals: 3.14159 with 2 decimals gives 3.14, or 3,14 where the locale
// has a comma.
QString TCurrTableModel::CellText(const TcurrTableData& row, int column, const QLocale& locale) {
    const TInUnitV4* channel = row.channel;
    // Keeps the precision in a range a double can fill with meaning: a row asking for 20 places
    // gets 15, one with -1 gets none.
    const int decimals = std::clamp(row.decimals, 0, 15);
    const auto number = [&](double value) { return locale.toString(value, 'f', decimals); };
    switch (column) {
        case 0:
            return channel ? channel->Name : QString();
        case 1:
            return QStringLiteral("[%1]").arg(channel ? channel->PhUnit : QString());
        default:
            break;
    }
    // Nothing has been counted in yet, so the four value columns show dashes rather than whatever
    // numbers the row holds.
    if (row.count <= 0) return QStringLiteral("---");
    switch (column) {
        case 2:
            // Of the four values the current one alone depends on the error code; average, maximum
            // and minimum are written whatever the code is.
            return ValueIsShown(row.errorCode) ? number(row.currentValue) : QStringLiteral("???");
        case 3:
            return number(row.average);
        case 4:
            return number(row.maximum);
        case 5:
            return number(row.minimum);
        default:
            return {};
    }
}

// An invalid colour means that the cell has no flag. The average, maximum and minimum have flags
// of their own, so they can be red while the current value is not, and the other way round.
QColor TCurrTableModel::CellTextColour(const TcurrTableData& row, int column) {
    switch (column) {
        case 2:
            // Any error code reddens the cell, including the two out-of-range codes whose value is
            // still shown.
            return row.errorCode != 0 ? kFlagRed : QColor();
        case 3:
            return row.averageFlag != 0 ? kFlagRed : QColor();
        case 4:
            return row.maximumFlag != 0 ? kFlagRed : QColor();
        case 5:
            return row.minimumFlag != 0 ? kFlagRed : QColor();
        default:
            return {};
    }
}

// Faint tints tell the value columns apart: green for current, yellow for average, red for maximum
// and blue for minimum. The name and unit columns keep the view's own background.
QColor TCurrTableModel::ColumnBackground(int column) {
    switch (column) {
        case 2:
            return QColor(0xF4, 0xFF, 0xF4);
        case 3:
            return QColor(0xFF, 0xFF, 0xF4);
        case 4:
            return QColor(0xFF, 0xF4, 0xF4);
        case 5:
            return QColor(0xF4, 0xF4, 0xFF);
        default:
            return {};
    }
}

QVariant TCurrTableModel::data(const QModelIndex& index, int role) const {
    // The row is checked as well, because an index may have been made before a reset that left
    // fewer rows.
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const TcurrTableData& row = rows_[std::size_t(index.row())];
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            return CellText(row, column, locale_);
        case Qt::ForegroundRole: {
            const QColor colour = CellTextColour(row, column);
            // The empty variant matters: an invalid QColor inside a QVariant still converts to a
            // colour, and TSelectedTextDelegate would take it for a flag instead of using its
            // default.
            return colour.isValid() ? QVariant(colour) : QVariant();
        }
        case Qt::BackgroundRole: {
            const QColor colour = ColumnBackground(column);
            return colour.isValid() ? QVariant(colour) : QVariant();
        }
        case Qt::TextAlignmentRole:
            return column == 0 ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
        default:
            return {};
    }
}

QVariant TCurrTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
    if (role == Qt::DisplayRole) return captions_.value(section);
    if (role == Qt::TextAlignmentRole)
        return section == 0 ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
    return {};
}

// Announcing the headers is enough, as this model's cells hold no translated text.
void TCurrTableModel::Localize() {
    captions_ = Translated(kTableCaptions, kColumns);
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

// Drops the old copies and leaves the table empty even when a new source is given; rows appear
// with the next ReloadAll. Null detaches the model, after which RefreshRows does nothing and
// ReloadAll gives an empty table.
void TCurrTableModel::SetSource(TcurrMeasList* rows) {
    source_ = rows;
    beginResetModel();
    rows_.clear();
    positions_.clear();
    endResetModel();
}

// Copies the rows afresh and indexes them by channel number, so that RefreshRows can go straight
// to a row. It has to run whenever rows are added, removed or reordered, because RefreshRows
// overwrites rows in place and does not touch the index.
void TCurrTableModel::ReloadAll() {
    beginResetModel();
    rows_ = source_ ? source_->Rows() : std::vector<TcurrTableData>{};
    positions_.clear();
    for (int i = 0; i < int(rows_.size()); ++i) positions_[rows_[std::size_t(i)].channelNumber] = i;
    endResetModel();
}

// Overwrites the named rows and announces one span from the lowest to the highest row touched.
// Channels in rows 7, 2 and 5 give a single signal for rows 2 to 7; the rows in between are
// announced although their data is the same.
void TCurrTableModel::RefreshRows(const std::vector<std::int32_t>& channelNumbers) {
    if (!source_) return;
    int first = -1;
    int last = -1;
    for (std::int32_t number : channelNumbers) {
        const auto position = positions_.find(number);
        if (position == positions_.end()) continue;  // not counted in yet
        const std::optional<TcurrTableData> row = source_->FindRowByNumber(number);
        // When the source has no row for the number, the old copy stays until the next ReloadAll.
        if (!row) continue;
        rows_[std::size_t(position->second)] = *row;
        // -1 marks that no row has been touched yet; a plain minimum would hold on to the -1 for
        // good.
        first = first < 0 ? position->second : std::min(first, position->second);
        last = std::max(last, position->second);
    }
    // If none of the numbers was found there is no span to announce, and the indexes built from -1
    // would be invalid.
    if (first >= 0) emit dataChanged(index(first, 0), index(last, kColumns - 1));
}

// The row is copied out, so the caller holds no reference into rows_, which the next reload
// replaces. On failure out is left as it was.
bool TCurrTableModel::RowAt(int row, TcurrTableData& out) const {
    if (row < 0 || row >= int(rows_.size())) return false;
    out = rows_[std::size_t(row)];
    return true;
}

// ---------------------------------------------------------------------------

TErrorListModel::TErrorListModel(QObject* parent)
    : QAbstractTableModel(parent), captions_(Translated(kErrorCaptions, kColumns)) {}

int TErrorListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int TErrorListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

// A worker that reports itself terminated counts as no worker, although the pointer is still held:
// data() then gives nothing and Refresh empties the list.
bool TErrorListModel::Active() const {
    return worker_ && !worker_->Terminated();
}

// Looks up the row's error code in the channel's alarm table and joins one part per alarm id. If
// alarmTexts_ names id 4 Pump and does not know id 9, the cell reads [Pump], {There is no event
// which ID=9}, the second part in the user's language. Without a channel or an entry for the code
// the result is false and text is left alone.
bool TErrorListModel::AssignedEvents(const TErrorTableRow& row, QString& text) const {
    const TInUnitV4* channel = row.channel;
    if (!channel) return false;
    const auto& table = channel->Alarms().Table();
    const auto entry = table.find(row.errorCode);
    if (entry == table.end()) return false;
    QStringList parts;
    for (std::int32_t id : entry->second) {
        QString name, desc;
        // Without a text source the id itself serves as the name, but just for an alarm that root_
        // knows. An id that is not known leaves the name empty, which the test below reads as
        // missing.
        if (!alarmTexts_) {
            const IAlarmStates* alarms = root_ ? root_->AlarmStates() : nullptr;
            if (alarms && alarms->AlarmExists(id)) name = QString::number(id);
        }
        if (alarmTexts_ ? alarmTexts_(id, name, desc) : !name.isEmpty()) {
            // A description that begins with a blank stands in for the name.
            const QString shown = desc.startsWith(QLatin1Char(' ')) ? desc.trimmed() : name;
            parts << QStringLiteral("[%1]").arg(shown);
        } else {
            // The number is put in by replacing text, not by printf, so a translation that lacks
            // the %d merely shows no number.
            parts << QLatin1Char('{') +
                         Tr("There is no event which ID=%d")
                             .replace(QStringLiteral("%d"), QString::number(id)) +
                         QLatin1Char('}');
        }
    }
    text = parts.join(QStringLiteral(", "));
    return true;
}

QString TErrorListModel::CellText(const TErrorTableRow& row, int column) const {
    const TInUnitV4* channel = row.channel;
    switch (column) {
        case 0:
            return FormatDateTimeCell(row.start);
        case 1:
            // An open error has no end yet, so the cell stays empty whatever row.end holds.
            return row.active ? QString() : FormatDateTimeCell(row.end);
        case 2:
            // The row carries the channel number by itself, so it can still be told apart when
            // there is no channel object.
            if (!channel) return QString::number(row.channelNumber);
            return QStringLiteral("%1  [%2]").arg(channel->Name, channel->PhUnit);
        case 3: {
            // The chain may break at any link: no channel, no device, no type, or a type that does
            // not know the code. Each of these ends in the hexadecimal text below.
            const TUnitV4* device = channel ? channel->Device() : nullptr;
            const TTypeV4* type = device ? device->Type() : nullptr;
            if (const TErrorV4* error = type ? type->FindError(row.errorCode, channel) : nullptr)
                return error->Desc;
            // The code is shown unsigned, so a negative one gets no minus sign: 26 becomes Error
            // [0x1A] and -1 becomes Error [0xFFFFFFFF]. Only the digits are put in capitals, not
            // the x.
            return QStringLiteral("Error [0x%1]")
                .arg(QString::number(quint32(row.errorCode), 16).toUpper());
        }
        case 4: {
            QString text;
            // Without alarms for the code the cell keeps the list's default text.
            return AssignedEvents(row, text) ? text : QStringLiteral("-");
        }
        default:
            return QStringLiteral("-");
    }
}

QVariant TErrorListModel::data(const QModelIndex& index, int role) const {
    // Cells go blank as soon as the worker has terminated, even before the next Refresh takes the
    // rows out.
    if (!index.isValid() || !Active() || index.row() >= int(rows_.size())) return {};
    const TErrorTableRow& row = rows_[std::size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return CellText(row, index.column());
        case Qt::ToolTipRole:
            // Tooltips help where the text may be cut off. The two date columns are fitted to a
            // full date and time, so they need none.
            return index.column() >= 2 ? CellText(row, index.column()) : QVariant();
        case Qt::ForegroundRole:
            // Blue marks an error that is still open. The selection delegate reads the same role,
            // so the colour survives when the row is selected.
            return row.active ? QVariant(kOpenErrorBlue) : QVariant();
        default:
            return {};
    }
}

QVariant TErrorListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // value() gives an empty text for a section out of range, so no check is needed here.
    return captions_.value(section);
}

void TErrorListModel::Localize() {
    captions_ = Translated(kErrorCaptions, kColumns);
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

// Starts from an empty list, so no row of the former worker stays visible, and then loads the new
// worker's rows at once instead of waiting for the poll. Null is allowed and leaves the list
// empty.
void TErrorListModel::SetWorker(TCurrChartThr* worker) {
    worker_ = worker;
    beginResetModel();
    rows_.clear();
    // All ones stands for no version seen. Without it a new worker whose version happened to equal
    // the old one's would look unchanged, and its rows would not be loaded.
    version_ = ~std::uint64_t(0);
    endResetModel();
    Refresh();
}

// Compares the version of the worker's list with the one shown and copies the rows when they
// differ. A longer list is announced as rows added at the end, which keeps the selection and the
// scroll position; a shorter one resets the model. True means that rows were taken over, so
// emptying the list for a missing worker gives false.
bool TErrorListModel::Refresh() {
    if (!Active()) {
        if (!rows_.empty()) {
            beginResetModel();
            rows_.clear();
            endResetModel();
        }
        return false;
    }
    // The version is read before the rows. If the list changes in between, newer rows are stored
    // under the older version and the next poll simply takes them again; in the reverse order that
    // change could go unnoticed.
    const std::uint64_t version = worker_->Errors().Version();
    if (version == version_) return false;
    version_ = version;
    std::vector<TErrorTableRow> rows = worker_->Errors().Rows();
    // A shorter list cannot be told as rows added at the end, so the view has to start over.
    if (rows.size() < rows_.size()) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return true;
    }
    const int kept = int(rows_.size());
    if (rows.size() > rows_.size()) {
        // Going from 5 rows to 8 announces rows 5 to 7 as new here and rows 0 to 4 as changed
        // below. The rows must be exchanged between the begin and end calls, as the view asks for
        // the new count after the second.
        beginInsertRows({}, kept, int(rows.size()) - 1);
        rows_ = std::move(rows);
        endInsertRows();
    } else {
        rows_ = std::move(rows);
    }
    // Rows already shown may have closed meanwhile.
    if (kept > 0) emit dataChanged(index(0, 0), index(kept - 1, kColumns - 1));
    return true;
}

bool TErrorListModel::RowAt(int row, TErrorTableRow& out) const {
    if (row < 0 || row >= int(rows_.size())) return false;
    out = rows_[std::size_t(row)];
    return true;
}

// ---------------------------------------------------------------------------

TCurrentFrame::TCurrentFrame(QWidget* parent)
    : QWidget(parent),
      CurrPageControl(new QTabWidget(this)),
      TabSheet1(new QWidget(CurrPageControl)),
      TabSheet2(new QWidget(CurrPageControl)),
      TabSheet4(new QWidget(CurrPageControl)),
      TabSheet3(new QWidget(CurrPageControl)),
      tableModel_(new TCurrTableModel(this)),
      errorModel_(new TErrorListModel(this)) {
    setObjectName(QStringLiteral("CurrentFrame"));
    setMinimumSize(544, 300);
    CurrPageControl->setObjectName(QStringLiteral("CurrPageControl"));
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    TabSheet4->setObjectName(QStringLiteral("TabSheet4"));
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    // The order fixes the tab numbers that Localize uses: 0 table, 1 graph, 2 the placed frame, 3
    // errors. TabSheet4 thus stands before TabSheet3.
    CurrPageControl->addTab(TabSheet1, QString());
    CurrPageControl->addTab(TabSheet2, QString());
    CurrPageControl->addTab(TabSheet4, QString());
    CurrPageControl->addTab(TabSheet3, QString());

    // The three builders come before the lines below that disable, hide, set and caption widgets,
    // because those widgets are made here.
    BuildTableTab();
    BuildGraphTab();
    // PlaceVisualFrame adds its frame to this layout later, so the layout must exist while the tab
    // is still empty.
    auto* visualLayout = new QVBoxLayout(TabSheet4);
    visualLayout->setContentsMargins(0, 0, 0, 0);
    BuildErrorsTab();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(CurrPageControl);

    // The "From" pickers are for the hidden period controls only.
    PrevBeginDate->setEnabled(false);
    PrevBeginTime->setEnabled(false);
    PrevBeginDate3->setEnabled(false);
    PrevBeginTime3->setEnabled(false);
    SetPickersToNow();
    ConfirmAlarmBT->hide();
    grpMeasure->hide();
    GenTable->hide();
    GenErrors->hide();
    Localize();

    // Closed rows send no message: the list looks for changes itself.
    errorPoll_.setInterval(kErrorPollMs);
    // The timer also runs without a worker; Refresh then finds it inactive and keeps the list
    // empty.
    connect(&errorPoll_, &QTimer::timeout, this, [this] { errorModel_->Refresh(); });
    errorPoll_.start();
}

TCurrentFrame::~TCurrentFrame() {
    // The chart view must not look into a worker that outlives the page.
    CurrentChart->SetSource(nullptr);
}

void TCurrentFrame::BuildTableTab() {
    auto* strip = new QHBoxLayout;
    FromBox = new QGroupBox(TabSheet1);
    PrevBeginDate = NewDatePicker(FromBox, "PrevBeginDate");
    PrevBeginTime = NewTimePicker(FromBox, "PrevBeginTime");
    GenTable = new QPushButton(QStringLiteral(">"), FromBox);
    GenTable->setObjectName(QStringLiteral("GenTable"));
    QFont bold = GenTable->font();
    bold.setBold(true);
    GenTable->setFont(bold);
    GenTable->setFixedWidth(28);
    // Stays off until a From picker changes; GenTableClick turns it off again.
    GenTable->setEnabled(false);
    auto* fromLayout = new QHBoxLayout(FromBox);
    fromLayout->addWidget(PrevBeginDate);
    fromLayout->addWidget(PrevBeginTime);
    fromLayout->addWidget(GenTable);

    ToBox = new QGroupBox(TabSheet1);
    PrevEndDate = NewDatePicker(ToBox, "PrevEndDate");
    PrevEndTime = NewTimePicker(ToBox, "PrevEndTime");
    // The end of the period follows the worker: HandleChartProgress sets it when the table is
    // ready.
    PrevEndDate->setEnabled(false);
    PrevEndTime->setEnabled(false);
    auto* toLayout = new QHBoxLayout(ToBox);
    toLayout->addWidget(PrevEndDate);
    toLayout->addWidget(PrevEndTime);

    grpMeasure = new QGroupBox(TabSheet1);
    grpMeasure->setObjectName(QStringLiteral("grpMeasure"));
    MeasureButton = new QPushButton(grpMeasure);
    MeasureButton->setObjectName(QStringLiteral("MeasureButton"));
    chbSaveToDB = new QCheckBox(grpMeasure);
    chbSaveToDB->setObjectName(QStringLiteral("chbSaveToDB"));
    auto* measureLayout = new QHBoxLayout(grpMeasure);
    measureLayout->addWidget(MeasureButton);
    measureLayout->addWidget(chbSaveToDB);

    strip->addWidget(FromBox);
    strip->addWidget(ToBox);
    strip->addStretch(1);
    strip->addWidget(grpMeasure);

    VST = new QTableView(TabSheet1);
    VST->setObjectName(QStringLiteral("VST"));
    VST->setModel(tableModel_);
    SetupGrid(VST);
    QHeaderView* header = VST->horizontalHeader();
    // Column 0 keeps its 116 pixels; the value columns share the rest and
    // never get narrower than their captions. A model reset forgets the
    // header's per-column modes, so they are set again after each one.
    header->setSectionResizeMode(QHeaderView::Stretch);
    ApplyTableColumns();
    connect(tableModel_, &QAbstractItemModel::modelReset, this, [this] { ApplyTableColumns(); });

    auto* layout = new QVBoxLayout(TabSheet1);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(strip);
    layout->addWidget(VST, 1);

    connect(GenTable, &QPushButton::clicked, this, &TCurrentFrame::GenTableClick);
    connect(PrevBeginDate, &QDateEdit::dateChanged, this, &TCurrentFrame::PrevBeginDateChange);
    connect(PrevBeginTime, &QTimeEdit::timeChanged, this, &TCurrentFrame::PrevBeginTimeChange);
    // The filter sees the keys before the pickers do, which lets Return start a refresh.
    PrevBeginDate->installEventFilter(this);
    PrevBeginTime->installEventFilter(this);
    connect(MeasureButton, &QPushButton::clicked, this, &TCurrentFrame::MeasureButtonClicked);
}

void TCurrentFrame::BuildGraphTab() {
    Splitter1 = new QSplitter(Qt::Horizontal, TabSheet2);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);

    ChartPanel = new QWidget(Splitter1);
    CurrentChart = new TChartView(ChartPanel);
    CurrentChart->setObjectName(QStringLiteral("CurrentChart"));
    CurrentChart->SetLegendShown(false);
    // Hidden until HandleChartProgress reports the chart as ready.
    CurrentChart->hide();
    PrevOndoZoom = new QPushButton(ChartPanel);
    PrevOndoZoom->setObjectName(QStringLiteral("PrevOndoZoom"));
    PrevOndoZoom->hide();
    auto* chartLayout = new QVBoxLayout(ChartPanel);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->addWidget(CurrentChart, 1);
    chartLayout->addWidget(PrevOndoZoom, 0, Qt::AlignLeft);

    Panel2 = new QWidget(Splitter1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    // FrameResize holds the panel to this width as well when the page shrinks.
    Panel2->setMinimumWidth(168);
    CurrentPageControl = new QTabWidget(Panel2);
    CurrentPageControl->setObjectName(QStringLiteral("CurrentPageControl"));
    CurrentPageControl->setDocumentMode(true);
    GroupsTabSheet = new QWidget(CurrentPageControl);
    GroupsTabSheet->setObjectName(QStringLiteral("GroupsTabSheet"));
    InUnitsTabSheet = new QWidget(CurrentPageControl);
    InUnitsTabSheet->setObjectName(QStringLiteral("InUnitsTabSheet"));
    groupTreeFr = new TgroupTreeFr(GroupsTabSheet);
    inUnitListViewFr = new TinUnitListViewFr(InUnitsTabSheet);
    auto* groupsLayout = new QVBoxLayout(GroupsTabSheet);
    groupsLayout->setContentsMargins(0, 0, 0, 0);
    groupsLayout->addWidget(groupTreeFr);
    auto* unitsLayout = new QVBoxLayout(InUnitsTabSheet);
    unitsLayout->setContentsMargins(0, 0, 0, 0);
    unitsLayout->addWidget(inUnitListViewFr);
    CurrentPageControl->addTab(GroupsTabSheet, QString());
    CurrentPageControl->addTab(InUnitsTabSheet, QString());

    PeriodLabel = new QLabel(Panel2);
    periodCB = new TperiodCB(Panel2);
    periodCB->setObjectName(QStringLiteral("periodCB"));
    GenChart = new QPushButton(Panel2);
    GenChart->setObjectName(QStringLiteral("GenChart"));
    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(PeriodLabel);
    periodRow->addWidget(periodCB, 1);
    periodRow->addWidget(GenChart);
    auto* panelLayout = new QVBoxLayout(Panel2);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->addWidget(CurrentPageControl, 1);
    panelLayout->addLayout(periodRow);

    // Adding the two in this order makes the chart number 0 and the panel number 1, which the
    // stretch factors, the sizes and FrameResize count on.
    Splitter1->addWidget(ChartPanel);
    Splitter1->addWidget(Panel2);
    // The panel keeps its width when the page is resized; the chart takes
    // the rest.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    // The page has no final size yet, so these act as shares: QSplitter spreads the room it has in
    // the proportion 2 to 1.
    Splitter1->setSizes({400, 200});

    auto* layout = new QVBoxLayout(TabSheet2);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter1);

    connect(GenChart, &QPushButton::clicked, this, &TCurrentFrame::GenChartClick);
    connect(periodCB, &QComboBox::currentIndexChanged, this, &TCurrentFrame::periodCBChange);
    // Connected after the tabs were added, because the first addTab also changes the current page
    // and would count as a choice.
    connect(CurrentPageControl, &QTabWidget::currentChanged, this,
            &TCurrentFrame::CurrentPageControlChange);
    connect(groupTreeFr, &TgroupTreeFr::TreeVChange, this, &TCurrentFrame::groupTreeFrTreeVChange);
    connect(inUnitListViewFr, &TinUnitListViewFr::ListVChange, this,
            &TCurrentFrame::inUnitListViewFrListVChange);
    connect(CurrentChart, &TChartView::Zoomed, this, &TCurrentFrame::CurrentChartZoom);
    connect(CurrentChart, &TChartView::UndoZoomed, this, &TCurrentFrame::CurrentChartUndoZoom);
    connect(Splitter1, &QSplitter::splitterMoved, this, &TCurrentFrame::Splitter1Moved);
    connect(PrevOndoZoom, &QPushButton::clicked, this, &TCurrentFrame::PrevOndoZoomClick);
}

void TCurrentFrame::BuildErrorsTab() {
    auto* strip = new QHBoxLayout;
    FromBox3 = new QGroupBox(TabSheet3);
    PrevBeginDate3 = NewDatePicker(FromBox3, "PrevBeginDate3");
    PrevBeginTime3 = NewTimePicker(FromBox3, "PrevBeginTime3");
    auto* fromLayout = new QHBoxLayout(FromBox3);
    fromLayout->addWidget(PrevBeginDate3);
    fromLayout->addWidget(PrevBeginTime3);
    ToBox3 = new QGroupBox(TabSheet3);
    PrevEndDate3 = NewDatePicker(ToBox3, "PrevEndDate3");
    PrevEndTime3 = NewTimePicker(ToBox3, "PrevEndTime3");
    auto* toLayout = new QHBoxLayout(ToBox3);
    toLayout->addWidget(PrevEndDate3);
    toLayout->addWidget(PrevEndTime3);

    GenErrors = new QPushButton(TabSheet3);
    GenErrors->setObjectName(QStringLiteral("GenErrors"));
    DontShowErrorsCB = new QCheckBox(TabSheet3);
    DontShowErrorsCB->setObjectName(QStringLiteral("DontShowErrorsCB"));
    ConfirmAlarmBT = new QPushButton(TabSheet3);
    ConfirmAlarmBT->setObjectName(QStringLiteral("ConfirmAlarmBT"));
    strip->addWidget(FromBox3);
    strip->addWidget(ToBox3);
    strip->addStretch(1);
    strip->addWidget(GenErrors);
    strip->addWidget(DontShowErrorsCB);
    strip->addWidget(ConfirmAlarmBT);

    errorVST = new QTableView(TabSheet3);
    errorVST->setObjectName(QStringLiteral("errorVST"));
    errorVST->setModel(errorModel_);
    SetupGrid(errorVST);
    QHeaderView* header = errorVST->horizontalHeader();
    // The last column takes the room that is left, so Localize fits the columns before it and
    // leaves this one out.
    header->setStretchLastSection(true);

    auto* layout = new QVBoxLayout(TabSheet3);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(strip);
    layout->addWidget(errorVST, 1);

    connect(GenErrors, &QPushButton::clicked, this, &TCurrentFrame::GenErrorsClick);
    connect(ConfirmAlarmBT, &QPushButton::clicked, this, &TCurrentFrame::ConfirmAlarmBTClick);
}

// Serves both the first captions and a change of language. The models take their new captions
// before the columns are fitted, since the widths are measured from them.
void TCurrentFrame::Localize() {
    CurrPageControl->setTabText(0, Tr("Table"));
    CurrPageControl->setTabText(1, Tr("Graph"));
    CurrPageControl->setTabText(2, Tr("VizMesh"));
    CurrPageControl->setTabText(3, Tr("Device Info"));
    FromBox->setTitle(Tr("From date"));
    ToBox->setTitle(Tr("To date"));
    GenTable->setToolTip(Tr("Refresh"));
    grpMeasure->setTitle(QString());
    MeasureButton->setText(Tr("Measure"));
    chbSaveToDB->setText(Tr("Save measurements"));
    PrevOndoZoom->setText(Tr("Scale 1:1"));
    CurrentPageControl->setTabText(0, Tr("Groups"));
    CurrentPageControl->setTabText(1, Tr("Devices"));
    PeriodLabel->setText(Tr("Period:"));
    GenChart->setText(Tr("Refresh"));
    FromBox3->setTitle(Tr("From date"));
    ToBox3->setTitle(Tr("To date"));
    GenErrors->setText(Tr("Refresh"));
    DontShowErrorsCB->setText(Tr("Do not call"));
    ConfirmAlarmBT->setText(Tr("Confirm"));
    tableModel_->Localize();
    errorModel_->Localize();
    inUnitListViewFr->Localize();
    ApplyTableColumns();
    // Has the form FormatDateTimeCell writes, so the two date columns come out wide enough in the
    // font in use.
    const QString stamp = QStringLiteral("0000-00-00 00:00:00");
    FitColumns(errorVST, kErrorWidths, TErrorListModel::kColumns - 1, {stamp, stamp});
}

void TCurrentFrame::SetPickersToNow() {
    // The clock is read once for all pickers, so midnight cannot fall between a date and its time.
    const QDateTime now = QDateTime::currentDateTime();
    for (QDateEdit* date : {PrevBeginDate, PrevEndDate, PrevBeginDate3, PrevEndDate3}) {
        // A date set by the program must not reach PrevBeginDateChange, which would enable
        // GenTable without a choice of the operator's.
        const QSignalBlocker block(date);
        date->setDate(now.date());
    }
    for (QTimeEdit* time : {PrevBeginTime, PrevEndTime, PrevBeginTime3, PrevEndTime3}) {
        const QSignalBlocker block(time);
        time->setTime(now.time());
    }
}

// The message carries just the seconds of the day, and DateWithTimeOfDay supplies the date with
// the current time as its reference. The remainder brings a count of a day or more back into one
// day: 45296 is 12:34:56 and 86400 becomes 0. Signals need no blocking here, as no slot of the
// page listens to the end pickers.
void TCurrentFrame::SetEndPickers(QDateEdit* date, QTimeEdit* time, std::intptr_t secondsOfDay) {
    const QDateTime when =
        FromDateTime(DateWithTimeOfDay(std::int32_t(secondsOfDay % 86400), NowDateTime()));
    date->setDate(when.date());
    time->setTime(when.time());
}

// ---- handlers the main window calls ----

void TCurrentFrame::SetMainDB(TMainDBParamsV4* mainDB) {
    // The first database stays for the life of the page; null and later calls change nothing.
    if (mainDB_ || !mainDB) return;
    mainDB_ = mainDB;
    {
        // Filling the choice is no choice of the operator's.
        const QSignalBlocker block(periodCB);
        // With the signals on, periodCBChange could write a freshly filled entry back as ChartSpan
        // before the stored span has been selected.
        periodCB->clear();
        periodCB->FillPeriods();
        periodCB->SelectSeconds(mainDB_->ParamsCopy().ChartSpan);
    }
    SetPickersToNow();
    errorModel_->SetRoot(mainDB_);
    RefreshChannelLists();
    RefreshGroupTree();
}

// Gives the worker, or null, to the chart view and the error list together, so that neither goes
// on looking at the old one. Setting the same worker again returns early and leaves the chart and
// the list undisturbed.
void TCurrentFrame::SetChartThread(TCurrChartThr* chartThread) {
    if (chartThread == chartThr_) return;
    chartThr_ = chartThread;
    // The view gets the address of the worker's own chart, which is why null has to be set before
    // that worker goes.
    CurrentChart->SetSource(chartThr_ ? &chartThr_->Chart() : nullptr);
    errorModel_->SetWorker(chartThr_);
    if (!chartThr_) return;
    // A choice made before the worker came was dropped; hand it over now.
    const bool chosen = CurrentPageControl->currentIndex() == 0
                            ? groupTreeFr->SelectedGroup() != nullptr
                            : inUnitListViewFr->SelectedCount() > 0;
    if (chosen) {
        SelectByActiveTab();
        RefreshChart();
    }
}

// The meaning of lParam depends on wParam. For TU_ROW_LIST it is the address of the row list, or 0
// to withdraw it; for TU_ROW it is a channel's address, or -1 for the whole table; for
// TU_ROWS_CHANGED it is not read, as the list itself tells which channels changed.
void TCurrentFrame::HandleTableUpdate(std::intptr_t wParam, std::intptr_t lParam) {
    switch (wParam) {
        case TU_ROW_LIST:
            rows_ = reinterpret_cast<TcurrMeasList*>(lParam);
            tableModel_->SetSource(rows_);
            if (panel_) panel_->SetCurrMeasList(rows_);
            // The rows go only with their worker: let go of it as well.
            if (!rows_) SetChartThread(nullptr);
            break;
        case TU_ROW:
            // A row message that arrives while there is no list has nothing to refer to and is
            // dropped.
            if (!rows_) return;
            if (lParam == -1) {
                tableModel_->ReloadAll();
                // Rebuilt in place: the panel finds its channels' rows again.
                if (panel_) panel_->SetCurrMeasList(rows_);
            } else if (lParam != 0) {
                const auto* channel = reinterpret_cast<const TInUnitV4*>(lParam);
                tableModel_->RefreshRows({channel->ID});
                if (panel_) panel_->UpdateChannelIndicators(channel->ID);
            }
            // Reached for every TU_ROW that finds a list, so one with lParam 0 is a plain repaint.
            VST->viewport()->update();
            break;
        case TU_ROWS_CHANGED:
            if (!rows_) return;
            ApplyChangedRows();
            break;
        default:
            break;
    }
}

// One message may stand for many readings. The table takes the channel numbers together and sends
// one signal, while the panel is told channel by channel.
void TCurrentFrame::ApplyChangedRows() {
    const std::vector<std::int32_t> changed = rows_->TakeChanged();
    if (changed.empty()) return;
    tableModel_->RefreshRows(changed);
    if (panel_)
        for (std::int32_t number : changed) panel_->UpdateChannelIndicators(number);
}

// A code packs page, view and state into one number, worked out at compile time as case labels
// require. A view's widget is shown in the ready state and hidden in the empty, busy and hidden
// ones. Codes of other pages fall through to default and change nothing here.
void TCurrentFrame::HandleChartProgress(std::intptr_t wParam, std::intptr_t lParam) {
    switch (wParam) {
        case ViewStateCode(VIEW_PAGE_CURRENT, VIEW_TABLE, VS_RESET):
            // The reset comes under the table's code but hides the chart too; the error list stays
            // as it is.
            CurrentChart->hide();
            VST->hide();
            break;
        case ViewStateCode(VIEW_PAGE_CURRENT, VIEW_TABLE, VS_EMPTY):
        case ViewStateCode(VIEW_PAGE_CURRENT, VIEW_TABLE, VS_BUSY):
        case ViewStateCode(VIEW_PAGE_CURRENT, VIEW_TABLE, VS_HIDDEN):
            VST->hide();
            break;
        case ViewStateCode(VIEW_PAGE_CURRENT, VIEW_TABLE, VS_READY):
            VST->show();
            // Zero means that no time was sent, and the end pickers keep what they show.
            if (lParam != 0) SetEndPickers(PrevEndDate, PrevEndTime, lParam);
            break;
        case ViewStateCode(VIEW_PAGE_CURRENT, VIEW_CHART, VS_EMPTY):
        case ViewStateCode(VIEW_PAGE_CURRENT, VIEW_CHART, VS_BUSY):
        case ViewStateCode(VIEW_PAGE_CURRENT, VIEW_CHART, VS_HIDDEN):
            CurrentChart->hide();
            break;
        case ViewStateCode(VIEW_PAGE_CURRENT, VIEW_CHART, VS_READY):
            CurrentChart->show();
            CurrentChart->ApplyNow();
            break;
        case ViewStateCode(VIEW_PAGE_CURRENT, VIEW_ERRORS, VS_EMPTY):
        case ViewStateCode(VIEW_PAGE_CURRENT, VIEW_ERRORS, VS_BUSY):
        case ViewStateCode(VIEW_PAGE_CURRENT, VIEW_ERRORS, VS_HIDDEN):
            errorVST->hide();
            break;
        case ViewStateCode(VIEW_PAGE_CURRENT, VIEW_ERRORS, VS_READY):
            // Also the moment the page must have seen a reloaded list.
            errorModel_->Refresh();
            errorVST->show();
            if (lParam != 0) SetEndPickers(PrevEndDate3, PrevEndTime3, lParam);
            break;
        default:
            break;
    }
}

// The list is brought up to date even when the checkbox keeps the page from coming to the front.
void TCurrentFrame::ShowErrorsPage() {
    errorModel_->Refresh();
    if (DontShowErrorsCB->isChecked()) return;
    CurrPageControl->setCurrentWidget(TabSheet3);
    CurrPageControl->show();
}

void TCurrentFrame::RefreshChannelLists() {
    if (!mainDB_) return;
    // The copied rows hold channel pointers, so they are taken anew together with the channel
    // lists.
    if (rows_) tableModel_->ReloadAll();
    inUnitListViewFr->Fill(mainDB_, false, false);
    if (panel_) panel_->RefreshChannelList(mainDB_);
}

void TCurrentFrame::RefreshGroupTree() {
    if (!mainDB_) return;
    groupTreeFr->Fill(mainDB_, false);
}

void TCurrentFrame::MeasureButtonClick() {
    if (measureAction_) measureAction_(chbSaveToDB->isChecked());
}

// The frame becomes a child of the tab and is deleted with it. If it also implements
// TCurrentPanelLink and no link is set yet, it is used as the panel; a failed cast gives null,
// which SetPanelLink accepts.
void TCurrentFrame::PlaceVisualFrame(QWidget* visualFrame) {
    if (visualFrame == nullptr) return;
    visualFrame->setParent(TabSheet4);
    TabSheet4->layout()->addWidget(visualFrame);
    if (!panel_) SetPanelLink(dynamic_cast<TCurrentPanelLink*>(visualFrame));
}

void TCurrentFrame::SetMeasureAction(std::function<void(bool)> action) {
    measureAction_ = std::move(action);
}

void TCurrentFrame::SetConfirmAlarmsAction(std::function<void()> action) {
    confirmAlarms_ = std::move(action);
}

void TCurrentFrame::SetAlarmTexts(TErrorListModel::AlarmTexts texts) {
    errorModel_->SetAlarmTexts(std::move(texts));
}

// The link and the row list may come in either order: whichever is second, here or in
// HandleTableUpdate, brings the rows to the panel. Null detaches the panel.
void TCurrentFrame::SetPanelLink(TCurrentPanelLink* link) {
    panel_ = link;
    if (panel_ && rows_) panel_->SetCurrMeasList(rows_);
}

// ---- requests to the worker ----

void TCurrentFrame::RefreshChart() {
    if (!chartThr_) return;
    // The zoom belongs to the chart being replaced, so it is given up before the new data is asked
    // for.
    chartThr_->RequestUndoZoom();
    chartThr_->RequestChartReload();
}

// The devices page means kind 1, a single channel; otherwise it is kind 0, a group from the tree.
void TCurrentFrame::SelectByActiveTab() {
    SetSelection(CurrentPageControl->currentWidget() == InUnitsTabSheet ? 1 : 0);
}

// The kind is remembered even without a worker, but the group or channel is not passed on.
// SetChartThread therefore repeats the selection once a worker is there.
void TCurrentFrame::SetSelection(int kind) {
    selectionKind_ = kind;
    if (!chartThr_) return;
    if (kind == 0) {
        chartThr_->SetRequestedGroup(groupTreeFr->SelectedGroup());
    } else {
        int cursor = -1;
        chartThr_->SetRequestedChannel(inUnitListViewFr->FirstSelected(cursor));
    }
    // The kind goes last, after its group or channel, so the worker does not meet the new kind
    // with an old choice.
    chartThr_->SetSelectionKind(kind);
}

// Decides whether a choice in the tree needs new data. Moving between members of the same group
// just changes the highlighted curve, while another group reloads the chart. The number to
// highlight is set before either call, and -1 says that the group itself is selected and not a
// member.
void TCurrentFrame::GroupChanged() {
    if (!chartThr_) return;
    if (groupTreeFr->SelectedGroup())
        chartThr_->SetHighlightedChannel(
            groupTreeFr->SelectedMember() ? groupTreeFr->SelectedChannelNumber() : -1);
    if (groupTreeFr->SelectedGroup() == groupTreeFr->PrevSelectedGroup())
        chartThr_->HighlightNow();
    else
        RefreshChart();
}

// SelectByActiveTab passes on the channel when the devices page is in front; here it is set
// whichever page is active, and the chart is loaded anew.
void TCurrentFrame::ChannelChanged() {
    if (!chartThr_) return;
    int cursor = -1;
    chartThr_->SetRequestedChannel(inUnitListViewFr->FirstSelected(cursor));
    RefreshChart();
}

// ---- control events ----

void TCurrentFrame::GenChartClick() {
    RefreshChart();
}

void TCurrentFrame::periodCBChange() {
    // The chosen period becomes the chart's span; the worker takes it at the
    // next reload.
    const int seconds = periodCB->SelectedSeconds();
    // Zero or less means that no usable period is chosen. The stored span then stays, but the
    // chart is still reloaded.
    if (mainDB_ && seconds > 0)
        mainDB_->UpdateParams([seconds](TParams& params) { params.ChartSpan = seconds; });
    RefreshChart();
}

// Changing the page passes on the selection and does not reload the chart by itself.
void TCurrentFrame::CurrentPageControlChange() {
    SelectByActiveTab();
}

void TCurrentFrame::groupTreeFrTreeVChange() {
    // The selection is passed on first, because the reload that GroupChanged may ask for works
    // from it.
    SelectByActiveTab();
    GroupChanged();
}

void TCurrentFrame::inUnitListViewFrListVChange() {
    SelectByActiveTab();
    ChannelChanged();
}

// Rounds the left axis to the scale NiceAxisScale finds for the zoomed range. The true asks for
// the axis itself to take that scale, where undoing a zoom passes false.
void TCurrentFrame::CurrentChartZoom() {
    // Without a channel's graph the axis has no data behind it and is left alone.
    if (CurrentChart->ChannelGraphCount() == 0) return;
    const QCPRange range = CurrentChart->yAxis->range();
    CurrentChart->SetLeftAxisScale(NiceAxisScale(range.lower, range.upper), true);
    // A queued replot waits for the event loop, so several requests in a row are drawn once.
    CurrentChart->replot(QCustomPlot::rpQueuedReplot);
}

void TCurrentFrame::CurrentChartUndoZoom() {
    if (CurrentChart->ChannelGraphCount() == 0) return;
    const QCPRange range = CurrentChart->yAxis->range();
    // The chart has put back its own scales; only the labels follow them.
    CurrentChart->SetLeftAxisScale(NiceAxisScale(range.lower, range.upper), false);
    CurrentChart->replot(QCustomPlot::rpQueuedReplot);
}

// Finds one minimum that suits the widest value caption. With a header margin of 4 the padding is
// 12, so a caption of 120 pixels raises the minimum from 100 to 132, and column 0 then gets 132
// instead of 116. It must run again after a model reset and after a change of captions.
void TCurrentFrame::ApplyTableColumns() {
    QHeaderView* header = VST->horizontalHeader();
    const QFontMetrics captions = header->fontMetrics();
    const int padding = 2 * VST->style()->pixelMetric(QStyle::PM_HeaderMargin) + 4;
    int minimum = 0;
    for (int c = 1; c < TCurrTableModel::kColumns; ++c)
        minimum =
            std::max({minimum, kTableMinWidths[c],
                      captions.horizontalAdvance(
                          tableModel_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) +
                          padding});
    header->setMinimumSectionSize(minimum);
    // Column 0 has to leave the stretch mode first, because a stretched section cannot be resized
    // by code.
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    header->resizeSection(0, std::max(kTableWidths[0], minimum));
}

void TCurrentFrame::Splitter1Moved() {
    // The signal comes again and again during a drag, so the chart is replotted through the queue.
    CurrentChart->replot(QCustomPlot::rpQueuedReplot);
    Panel2->update();
    CurrentPageControl->update();
}

void TCurrentFrame::FrameResize() {
    // The splitter keeps the panel's width; it never gets narrower than its
    // minimum while the chart has room.
    const QList<int> sizes = Splitter1->sizes();
    if (sizes.size() == 2 && sizes[1] < Panel2->minimumWidth()) {
        const int total = sizes[0] + sizes[1];
        // Widths of 500 and 100 with a minimum of 168 become 432 and 168. When the total is below
        // the minimum, the chart gets 0 and not a negative width.
        Splitter1->setSizes({std::max(0, total - Panel2->minimumWidth()), Panel2->minimumWidth()});
    }
}

void TCurrentFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FrameResize();
}

void TCurrentFrame::GenTableClick() {
    if (chartThr_) {
        // The period is set before the reload is asked for, so the request does not run with the
        // former one.
        chartThr_->SetStatPeriod(Combine(PrevBeginDate, PrevBeginTime),
                                 Combine(PrevEndDate, PrevEndTime));
        chartThr_->RequestTableReload();
    }
    // Turned off even without a worker; the next change of a From picker turns it on again.
    GenTable->setEnabled(false);
}

// The table shown no longer matches the chosen start, so a refresh is offered. SetPickersToNow
// blocks its signals and does not get here.
void TCurrentFrame::PrevBeginDateChange() {
    GenTable->setEnabled(true);
}

void TCurrentFrame::PrevBeginTimeChange() {
    GenTable->setEnabled(true);
}

// Lets Return and the keypad's Enter in a From picker act like a click on GenTable. The key is
// then used up; with the button disabled, or for another key, the picker handles it as usual.
bool TCurrentFrame::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == PrevBeginDate || watched == PrevBeginTime) &&
        event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && GenTable->isEnabled()) {
            GenTableClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TCurrentFrame::GenErrorsClick() {
    if (!chartThr_) return;
    // As with the table, the period goes to the worker before the reload request that uses it.
    chartThr_->SetErrorPeriod(Combine(PrevBeginDate3, PrevBeginTime3),
                              Combine(PrevEndDate3, PrevEndTime3));
    chartThr_->RequestErrorsReload();
}

void TCurrentFrame::ConfirmAlarmBTClick() {
    // The action is optional; until one is set, the click has no effect.
    if (confirmAlarms_) confirmAlarms_();
}

void TCurrentFrame::PrevOndoZoomClick() {}

}  // namespace tervane
