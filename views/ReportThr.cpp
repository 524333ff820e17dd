/*
 * Builds the report's table and graph on a worker thread and formats the cell texts. Setters and
 * request calls leave their values in atomics or under requestMutex_ and set an event; Execute
 * wakes, copies the selection from a fresh model snapshot, and runs the graph build before the
 * table build. A build hands its period to the generator thread, waits for the spool file and
 * opens it, telling the main window of each state change. The cell functions read the opened table
 * file, so they must be called only while the table view is shown ready.
 */
#include "views/ReportThr.h"

#include <QLocale>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

#include "core/common/WindowMessages.h"
#include "core/common/dispFormat.h"
#include "core/common/statusLog.h"
#include "core/model/DevUnitV4.h"
#include "core/model/TypeUnitV4.h"
#include "platform/Translate.h"

namespace tervane {
namespace {

// Stands for "no bound set", so the chart scales itself. NaN never compares equal, even to itself,
// so test for it with std::isnan and not with ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Decimals of a column whose channel the model does not know.
constexpr int kUnknownDecimals = 2;

QString DateText(TDateTime time, const char* format) {
    return FromDateTime(time).toString(QLatin1String(format));
}

}  // namespace

// The generator's thread already runs when this constructor returns, because TReportGenTCP starts
// it in its own constructor. This object's thread waits for Start().
TReportThr::TReportThr(TMainDBParamsV4* root, TMessageTarget* mainWindow,
                       std::function<ITcpClient*()> client)
    : TThread("TReportThr"),
      root_(root),
      mainWindow_(mainWindow),
      generator_(std::make_unique<TReportGenTCP>(root, std::move(client))),
      tableFile_(root),
      graphFile_(root),
      customMin_(kNaN),
      customMax_(kNaN) {}

TReportThr::~TReportThr() {
    Stop();
    // The generator first: a build waiting on it ends within one step.
    generator_->Stop();
    if (Started()) {
        // The worker may be inside a SendMessage or RunOnGui call that needs the GUI thread. A
        // plain WaitFor on that thread would leave each waiting for the other, so there the wait
        // has to keep serving such calls.
        if (IsGuiThread())
            WaitServing(*this);
        else
            WaitFor();
    }
    // Only now, with the worker ended, does nobody use the generator any more. It holds the
    // address of result_, which is declared after it and so would be destroyed before it if this
    // were left to the member destructors.
    generator_.reset();
    // The page lets go of this thread before its files and cells go.
    if (mainWindow_ != nullptr) SendMessage(mainWindow_, UM_ATTACH_OBJECT, AO_REPORT_THREAD, 0);
    tableFile_.CloseAndDelete();
    graphFile_.CloseAndDelete();
}

// Both ends change under one lock, so a build copies either the old period or the new one, never a
// mix. A build already running keeps the period it copied.
void TReportThr::SetTablePeriod(TDateTime start, TDateTime end) {
    std::lock_guard lock(requestMutex_);
    tableStart_ = start;
    tableEnd_ = end;
}

void TReportThr::SetGraphPeriod(TDateTime start, TDateTime end) {
    std::lock_guard lock(requestMutex_);
    graphStart_ = start;
    graphEnd_ = end;
}

void TReportThr::SetCustomBounds(double minimum, double maximum) {
    std::lock_guard lock(requestMutex_);
    customMin_ = minimum;
    customMax_ = maximum;
}

double TReportThr::CustomMinimum() const {
    std::lock_guard lock(requestMutex_);
    return customMin_;
}

double TReportThr::CustomMaximum() const {
    std::lock_guard lock(requestMutex_);
    return customMax_;
}

void TReportThr::ClearCustomBounds() {
    // The chart widget repaints from the model on its own timer.
    chart_.AutoScaleLeft(kNaN, kNaN);
}

void TReportThr::SetSelectedChannel(const TInUnitV4* channel) {
    selectedChannel_ = channel ? channel->ID : -1;
    haveChannel_ = channel != nullptr;
}

void TReportThr::SetSelectedGroup(const TGroup* group) {
    selectedGroupId_ = group ? group->ID : -1;
    haveGroup_ = group != nullptr;
}

// The flag must be set before the event, since the woken thread looks at the flag. Requests made
// before the thread takes the flag up merge into one build.
int TReportThr::RequestTable() {
    makeTable_ = true;
    wake_.Set();
    return 0;
}

int TReportThr::RequestGraph() {
    makeGraph_ = true;
    wake_.Set();
    return 0;
}

// The loop sleeps without a timeout, so the flag alone would not end an idle thread; the event
// makes it look.
void TReportThr::Terminate() {
    TThread::Terminate();
    wake_.Set();
}

// SendMessage returns after the receiver has handled the message, and the builds rely on this:
// once VS_BUSY is sent, the page no longer reads the view. Without a main window the builds run
// the same, unannounced.
void TReportThr::Send(unsigned msg, std::intptr_t wParam) {
    if (mainWindow_ != nullptr) SendMessage(mainWindow_, msg, wParam, 0);
}

void TReportThr::Execute() {
    SetThreadName(Name());
    Send(UM_VIEW_STATE, ViewStateCode(VIEW_PAGE_REPORT, VIEW_TABLE, VS_RESET));
    if (mainWindow_ != nullptr)
        SendMessage(mainWindow_, UM_ATTACH_OBJECT, AO_REPORT_THREAD,
                    reinterpret_cast<std::intptr_t>(this));
    statusItem_ = NewStatusItem();
    for (;;) {
        // Reset comes before the flags are read. A request that arrives after its flag was tested
        // sets the event again and the wait below returns at once; with the reset placed just
        // before the wait, that request would sleep until the next one.
        wake_.Reset();
        bool idle = true;
        // A view's fields are rewritten only once the page was told it is
        // busy: until then the GUI may be reading them.
        if (makeGraph_.exchange(false)) {
            Send(UM_PAGE_NOTIFY, 2);
            Send(UM_VIEW_STATE, ViewStateCode(VIEW_PAGE_REPORT, VIEW_CHART, VS_BUSY));
            TakeUp(graph_, graphKind_);
            // The next TakeUp replaces takenModel_, so each view keeps its own copy of the
            // snapshot its selection was found in.
            graphModel_ = takenModel_;
            BuildGraph();
            idle = false;
        }
        if (makeTable_.exchange(false) && !Terminated()) {
            Send(UM_VIEW_STATE, ViewStateCode(VIEW_PAGE_REPORT, VIEW_TABLE, VS_BUSY));
            TakeUp(table_, tableKind_);
            tableModel_ = takenModel_;
            Send(UM_PAGE_NOTIFY, 2);
            BuildTable();
            idle = false;
        }
        if (Terminated()) break;
        if (idle) {
            SetStatusItem(statusItem_, QString(), -1, false);
            wake_.Wait();
        }
    }
    // Once this thread has ended its generator no longer reaches the client.
    generator_->Stop();
    // A stopped build leaves its request with the generator, which still sets result_ at the end.
    // Waiting here makes sure this happens before the thread is gone.
    generator_->WaitFor();
    FreeStatusItem(statusItem_);
}

// Looks the selection up by ID in a new snapshot. If the group or channel is no longer in the
// model, the pointer stays null; a request of that kind is then refused and the build goes on
// without a file.
void TReportThr::TakeUp(TReportView& view, std::uint8_t kind) {
    takenModel_ = root_ ? root_->Snapshot() : TModelSnapshot{};
    takenGroup_ = nullptr;
    takenChannel_ = nullptr;
    if (haveGroup_ && takenModel_.groups)
        takenGroup_ = takenModel_.groups->FindGroup(selectedGroupId_);
    if (haveChannel_ && takenModel_.units)
        takenChannel_ = takenModel_.units->FindInUnit(selectedChannel_, true);
    view.kind = kind;
    view.hasGroup = takenGroup_ != nullptr;
    view.hasChannel = takenChannel_ != nullptr;
    view.groupName = takenGroup_ ? takenGroup_->Name : QString();
    view.channelName = takenChannel_ ? takenChannel_->Name : QString();
}

// A refused request has already set result_, so the first pass returns true; true means the
// generator is finished, not that a file exists. The status text is renewed after each step, at
// most 200 ms apart.
bool TReportThr::WaitForResult(const char* textId) {
    for (;;) {
        if (Terminated()) return false;
        const bool done = result_.WaitFor(std::chrono::milliseconds(kWaitStepMs));
        const std::int32_t progress = generator_->Progress();
        const QString at = progress == -1
                               ? Tr("Initialisation")
                               : DateText(generator_->RecordTime(), "yyyy-MM-dd  hh:mm:ss");
        SetStatusItem(statusItem_, FormatText(Tr(textId), {at}), progress, true);
        if (done) return true;
    }
}

void TReportThr::BuildTable() {
    statusCode_ = SC_TABLE_STARTED;
    const QString startText = Tr("Initialisation of the  report (table)");
    SetStatusItem(statusItem_, startText, -1, true);
    AddAlarmLog(startText, true);
    {
        std::lock_guard lock(requestMutex_);
        table_.builtStart = tableStart_;
        table_.builtEnd = tableEnd_;
    }
    table_.ready = false;
    tableFile_.CloseAndDelete();
    // The event is of the manual kind and still set from the last build, so without the reset the
    // wait would end at once with the old result. It must come before Request, which sets the
    // event itself when it refuses.
    result_.Reset();
    const bool accepted = generator_->Request(table_.kind, takenChannel_, takenGroup_,
                                              table_.builtStart, table_.builtEnd, 0, &result_);
    if (!WaitForResult(TrNoop("Generating of the table [%s]"))) {
        statusCode_ = SC_TABLE_STOPPED;
        Send(UM_PAGE_NOTIFY, 2);
        return;
    }
    // After a refusal the generator still holds the name and ready flag of its previous request,
    // so accepted has to be tested too. A missing or unreadable file does not stop the build; the
    // view is still completed.
    table_.fileName =
        accepted && generator_->ResultReady() ? generator_->ResultFileName() : QString();
    if (table_.fileName.isEmpty() || !tableFile_.Open(table_.fileName)) tableFile_.Reset();

    // The date takes column 0, so channel c of the file has its title in column c + 1. An unknown
    // channel keeps its column, or the later ones would shift.
    QStringList titles{Tr("Measure Date")};
    QVector<int> widths{125};
    for (int c = 0; c < tableFile_.ChannelCount(); ++c) {
        const TInUnitV4* ch = tableFile_.ChannelAt(c);
        titles << (ch ? ch->Name + QStringLiteral(" [%1]").arg(ch->PhUnit)
                      : QStringLiteral("[unknown]"));
        widths << 75;
    }
    const int rows = tableFile_.RecordCount();
    // The GUI thread owns these fields, so they are assigned there, before VS_READY lets the page
    // use them. The lambda refers to locals of this function and must have run before they go.
    RunOnGui([&] {
        columnTitles_ = titles;
        columnWidths_ = widths;
        tableRows_ = rows;
    });
    statusCode_ = SC_TABLE_LOADED;
    Send(UM_PAGE_NOTIFY, 2);
    Send(UM_VIEW_STATE, ViewStateCode(VIEW_PAGE_REPORT, VIEW_TABLE, VS_READY));
    AddAlarmLog(TrFormat("Creating of the report (table) done (record: %d)", rows), true);
    table_.ready = true;
    statusCode_ = SC_TABLE_DONE;
    Send(UM_PAGE_NOTIFY, 2);
}

// Follows the same steps as BuildTable, but asks with view flag 1 and copies the custom bounds
// together with the period, so one build uses one consistent set.
void TReportThr::BuildGraph() {
    TDateTime start, end;
    double minimum, maximum;
    {
        std::lock_guard lock(requestMutex_);
        start = graphStart_;
        end = graphEnd_;
        minimum = customMin_;
        maximum = customMax_;
    }
    chart_.SetTimeRange(start, end);
    statusCode_ = SC_GRAPH_STARTED;
    const QString startText = Tr("Initialisation of the report (graph)");
    SetStatusItem(statusItem_, startText, -1, true);
    AddAlarmLog(startText, true);
    graph_.builtStart = start;
    graph_.builtEnd = end;
    graph_.ready = false;
    graphFile_.CloseAndDelete();
    result_.Reset();
    const bool accepted =
        generator_->Request(graph_.kind, takenChannel_, takenGroup_, start, end, 1, &result_);
    if (!WaitForResult(TrNoop("Generating of the graph [%s]"))) {
        statusCode_ = SC_GRAPH_STOPPED;
        Send(UM_PAGE_NOTIFY, 2);
        return;
    }
    graph_.fileName =
        accepted && generator_->ResultReady() ? generator_->ResultFileName() : QString();
    if (graph_.fileName.isEmpty() || !graphFile_.Open(graph_.fileName)) graphFile_.Reset();

    chart_.BeginUpdate();
    chart_.Clear();
    chart_.BeginUpdate();
    chart_.Setup();
    std::vector<TChartChannel> series;
    // After a refusal Channels() still lists the previous request's channels, so the series list
    // stays empty then. A null channel still adds an entry, marked not present, to keep the
    // positions.
    if (accepted) {
        for (const TInUnitV4* ch : generator_->Channels()) {
            TChartChannel entry;
            if (ch != nullptr) {
                entry.present = true;
                entry.number = ch->ID;
                entry.title = QStringLiteral("%1 [%2]").arg(ch->Name, ch->PhUnit);
            }
            series.push_back(entry);
        }
    }
    chart_.SetupSeries(series);
    chart_.SetTimeRange(start, end);
    const int highest = graphFile_.ChannelCount() - 1;
    // The stop flag is read for each record, so a long file does not hold up the shutdown. A
    // record that fails to read ends the filling; those already added stay in the chart.
    for (int r = 0; r < graphFile_.RecordCount() && !Terminated(); ++r) {
        if (graphFile_.ReadRecord(r) != 0) break;
        chart_.AddRecord(graphFile_.Serie().Items(), highest);
    }
    statusCode_ = SC_GRAPH_ADDED;
    Send(UM_PAGE_NOTIFY, 2);
    chart_.Refresh(minimum, maximum);
    Send(UM_VIEW_STATE, ViewStateCode(VIEW_PAGE_REPORT, VIEW_CHART, VS_READY));
    AddAlarmLog(Tr("Creating of the report (graph) done"), true);
    graph_.ready = true;
    statusCode_ = SC_GRAPH_DONE;
    Send(UM_PAGE_NOTIFY, 2);
}

// An error code in the low word wins over the range bits: 0x10000005 gives 5, while 0x10000000
// alone gives itself. A status with only other high bits, such as 0x00010000, gives 0 and counts
// as plain.
std::int32_t TReportThr::StatusClass(std::int32_t status) {
    if (status < 0) return std::int32_t(0x80000000u);
    if ((status & 0xFFFF) != 0) return status & 0xFFFF;
    return status & 0x30000000;
}

// The device type's own error text comes first, the fixed texts after it. A negative status is
// looked up whole, because its low word would be another number: -1 would become 65535.
// FormatValueCellParts answers negative statuses itself, so those cases matter only to direct
// calls.
void TReportThr::ErrorCellText(const TInUnitV4* channel, std::int32_t status, QString& text) {
    const TTypeV4* type = channel && channel->Device() ? channel->Device()->Type() : nullptr;
    // The code sits in the low word; range bits beside it are not part of it.
    const std::int32_t code = status >= 0 ? (status & 0xFFFF) : status;
    if (const TErrorV4* e = type ? type->FindError(code, channel) : nullptr) {
        text = e->Desc;
        return;
    }
    switch (status) {
        case 255:
        case -1:
            text = QStringLiteral("???");
            break;
        case -4:
            text = QStringLiteral("! > MAX");
            break;
        case -3:
            text = QStringLiteral("! < MIN");
            break;
        case -2:
            text = QStringLiteral("ERROR");
            break;
        default:
            text = Tr("[Unknown error]");
            break;
    }
}

int TReportThr::CellDecimals(const TInUnitV4* channel) {
    return channel ? DivisorToDecimals(channel->PointValue) : kUnknownDecimals;
}

void TReportThr::AppendFixed(QString& text, double value, int decimals, const QString& point) {
    if (value == 0) value = 0;  // Qt writes no sign for a negative zero
    // std::to_chars and Qt both write the exact value rounded; only on an
    // exact tie (value * 2^(decimals+1) an odd integer) they differ: to_chars
    // rounds it to even, Qt away from zero. Those, and very large numbers,
    // go the Qt way.
    const double scaled = std::ldexp(value, decimals + 1);
    // For 0.125 with 2 decimals scaled is 1, an odd integer, so it is a tie: to_chars would write
    // 0.12 and Qt writes 0.13. Infinity also ends up here as a tie, and NaN fails the size test
    // below, so both go the Qt way.
    const bool tie = scaled == std::trunc(scaled) && std::fmod(scaled, 2.0) != 0;
    // The longest text is a sign, 16 digits, a point and 20 decimals, 38 characters, so the limits
    // tested below keep it within the buffer.
    char buffer[64];
    if (!tie && std::fabs(value) < 1e15 && decimals >= 0 && decimals <= 20) {
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                             std::chars_format::fixed, decimals);
        if (ec == std::errc()) {
            // The point is found by counting back from the end: in "12.34" with 2 decimals, end -
            // 3 is the point. With 0 decimals none is written and the whole text is the integer
            // part.
            const char* dot = decimals > 0 ? end - decimals - 1 : end;
            text += QLatin1StringView(buffer, dot);
            if (dot == end) return;
            text += point;
            text += QLatin1StringView(dot + 1, end);
            return;
        }
    }
    QString qt = QString::asprintf("%.*f", decimals, value);
    if (point != QLatin1String(".")) qt.replace(QLatin1Char('.'), point);
    text += qt;
}

// With value 12.5, one decimal and status 0 the text is "12.5" and the result false. Status
// 0x10000000 gives "12.5 [<!]", quoted by design; RO_NO_RANGE_MARKS drops the mark and the
// quoting, but the result stays true. Both range bits together are neither below nor above and
// take the error path.
bool TReportThr::FormatValueCellParts(QString& text, bool& designQuoted, const TInUnitV4* channel,
                                      int decimals, const QString& point, double value,
                                      std::int32_t status, std::int32_t options) {
    text.clear();
    designQuoted = false;
    const std::int32_t cls = status != 0 ? StatusClass(status) : 0;
    const bool below = cls == 0x10000000;
    const bool above = cls == 0x20000000;
    if (cls == 0 || below || above) {
        AppendFixed(text, value, decimals, point);
    } else if (options & RO_NAN_FOR_ERRORS) {
        text = QStringLiteral("NaN");
        return true;
    } else {
        if (cls == std::int32_t(0x80000000u))
            text = QStringLiteral("???");
        else
            ErrorCellText(channel, status, text);
        designQuoted = true;
        return true;
    }
    if (!below && !above) return false;
    if (!(options & RO_NO_RANGE_MARKS)) {
        text += below ? QStringLiteral(" [<!]") : QStringLiteral(" [>!]");
        designQuoted = true;
    }
    return true;
}

// Looks up the decimals and the locale's separator for each cell; a loop over many cells can fetch
// them once and call FormatValueCellParts instead.
bool TReportThr::FormatValueCell(QString& text, const TInUnitV4* channel, double value,
                                 std::int32_t status, bool quoted, std::int32_t options) {
    bool designQuoted = false;
    const bool flagged = FormatValueCellParts(text, designQuoted, channel, CellDecimals(channel),
                                              QLocale().decimalPoint(), value, status, options);
    if (quoted && designQuoted) text = QLatin1Char('"') + text + QLatin1Char('"');
    return flagged;
}

// The result -1 covers both a marked cell, whose text is filled in, and a sample that could not be
// read, whose text is cleared.
int TReportThr::FormatDataCell(QString& text, std::int32_t record, std::int32_t options,
                               bool quoted, std::int32_t column) {
    double value = 0;
    std::int32_t status = 0;
    TInUnitV4* channel = nullptr;
    if (tableFile_.ReadSample(record, column, value, status, channel) != 0) {
        text.clear();
        return -1;
    }
    return FormatValueCell(text, channel, value, status, quoted, options) ? -1 : 0;
}

// An empty separator becomes a blank, so date and time never run together; ";" gives
// yyyy-MM-dd;hh:mm:ss.
int TReportThr::FormatDateCell(QString& text, std::int32_t record, QString separator) {
    if (separator.isEmpty()) separator = QStringLiteral(" ");
    double time = 0;
    if (tableFile_.ReadTime(record, time) != 0) {
        text.clear();
        return -1;
    }
    text = DateText(time, "yyyy-MM-dd") + separator + DateText(time, "hh:mm:ss");
    return 0;
}

// Reads record 0 just to learn the column's channel; value and status are dropped. A positive read
// result is accepted here if a channel came with it, whereas FormatDataCell accepts only 0.
int TReportThr::HeaderCellText(QString& text, std::int32_t column) {
    double value = 0;
    std::int32_t status = 0;
    TInUnitV4* channel = nullptr;
    if (tableFile_.ReadSample(0, column, value, status, channel) < 0 || channel == nullptr) {
        text.clear();
        return -1;
    }
    text = QStringLiteral("%1 [%2]").arg(channel->Name, channel->PhUnit);
    return 0;
}

}  // namespace tervane
