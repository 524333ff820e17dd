/*
 * Reads stored measurements and error episodes from monthly database files and presents a period
 * that spans several files as one run of rows. A Prepare call only stores the SQL, its bind values
 * and the period; a First call then opens files until one yields a row, a Read call decodes the
 * row under the cursor, and a Next call moves on, crossing into later months when a file runs out.
 * The measure and error readers share one query, one open file and one month cursor, so only one
 * iteration can run at a time. GetStatistics walks the months with its own query but the same
 * cursor, and ends an iteration in progress.
 */
#include "views/DBReadManODBC.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include "core/common/statusLog.h"
#include "platform/Translate.h"

namespace tervane {
namespace {

// Column positions of the two row queries.
enum { M_ID, M_IDLOGDEV, M_MESDATE, M_MEASURE, M_ERROR, M_IDCHANNEL };
// The order must match the select list in PrepareErrors, as fields are fetched by position.
enum { E_IDERR, E_IDLOGDEV, E_ERROR, E_BEGINDATE, E_ENDDATE };

// The order must match the M_ positions. The text ends in "where", so a condition has to follow.
const char* const kMeasureColumns =
    "select ID, IDLogDev, MesDate, Measure, Error, IDChannel from Measure where ";

// The range check comes before the narrowing cast: 4294967297 would otherwise turn into 1. NULL is
// refused too, so it cannot pass for a real 0.
bool ToInt(const QVariant& v, std::int32_t& out) {
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok || v.isNull() || n < INT32_MIN || n > INT32_MAX) return false;
    out = std::int32_t(n);
    return true;
}

bool ToReal(const QVariant& v, double& out) {
    bool ok = false;
    out = v.toDouble(&ok);
    return ok && !v.isNull();
}

}  // namespace

TDBReadManODBC::TDBReadManODBC(QString folder) : TDBreadManBase(std::move(folder)) {}

TDBReadManODBC::~TDBReadManODBC() {
    Disconnect();
}

void TDBReadManODBC::Disconnect() {
    // The query goes before its connection.
    query_.reset();
    // With the query gone there is no row to read; the Read methods test this flag first.
    rowReady_ = 0;
    db_.Close();
    openFileName_.clear();
}

int TDBReadManODBC::OpenMonthFile(TDateTime date) {
    const QString name = FileNameFor(date);
    // A month that is already open is reused, so a new query on it costs no reopening.
    if (name == openFileName_ && db_.IsOpen()) return 0;
    Disconnect();
    const int r = db_.Open(name);
    if (r != TMonthDB::OPEN_OK) {
        if (r == TMonthDB::OPEN_ERROR) {
            // Counted at each failed attempt but logged once per file name, so repeated reads of a
            // damaged month do not fill the log. Other failures to open are passed over silently.
            ++unreadableFiles_;
            if (!reportedFiles_.contains(name)) {
                reportedFiles_.insert(name);
                AddAlarmLog(Tr("The measurement database cannot be read: ") + name, false);
            }
        }
        return -1;
    }
    openFileName_ = name;
    openMonth_ = date;
    return 0;
}

// Runs the prepared text on the open file and steps onto its first row. A month without matching
// rows gives -1, just as a failed query does, and the callers go on to the next month.
int TDBReadManODBC::OpenQuery() {
    rowReady_ = 0;
    query_.reset();
    if (!db_.IsOpen()) return -1;
    query_ = std::make_unique<QSqlQuery>(db_.Db());
    query_->setForwardOnly(true);
    if (!query_->prepare(sqlText_)) return -1;
    for (const QVariant& v : binds_) query_->addBindValue(v);
    if (!query_->exec() || !query_->next()) return -1;
    rowReady_ = 1;
    return 0;
}

int TDBReadManODBC::NextRow() {
    rowReady_ = 0;
    if (!query_ || !query_->isActive() || !query_->next()) return -1;
    rowReady_ = 1;
    return 0;
}

// An empty channel list selects all channels. Binds follow the order of the marks: for channels 7
// and 9 they are 7, 9, from, to.
int TDBReadManODBC::PrepareMeasures(const std::vector<std::int32_t>& channelNumbers, TDateTime from,
                                    TDateTime to) {
    periodStart_ = from;
    periodEnd_ = to;
    binds_.clear();
    QString sql = QString::fromLatin1(kMeasureColumns);
    if (!channelNumbers.empty()) {
        QStringList marks;
        for (std::int32_t number : channelNumbers) {
            marks << QStringLiteral("?");
            binds_.emplace_back(number);
        }
        // "+" keeps the planner off the channel index: the period, through
        // the (MesDate, IDLogDev) index, is what bounds the rows read.
        sql += QStringLiteral("+IDLogDev in (%1) and ").arg(marks.join(QLatin1Char(',')));
    }
    // Rows of one date in the order they were written (their IDs grow with
    // it): the date index holds them so, and no sort is needed.
    sql += QStringLiteral("MesDate >= ? and MesDate <= ? order by MesDate, rowid");
    binds_.emplace_back(from);
    binds_.emplace_back(to);
    sqlText_ = sql;
    ids_ = channelNumbers;
    rowReady_ = 0;
    query_.reset();
    return 0;
}

int TDBReadManODBC::PrepareErrors(TDateTime from, TDateTime to) {
    periodStart_ = from;
    periodEnd_ = to;
    sqlText_ = QStringLiteral(
        "select IDErr, IDLogDev, Error, BeginDate, EndDate, Descr from Errors "
        "where BeginDate between ? and ? order by BeginDate, IDErr");
    binds_ = {QVariant(from), QVariant(to)};
    rowReady_ = 0;
    query_.reset();
    return 0;
}

// Returns -1 when there is no current row. A row with an unreadable field gives 0 and leaves valid
// at 0, so callers must test valid before using the record.
int TDBReadManODBC::ReadMeasure(TmeasRec& rec) {
    rec.valid = 0;
    if (!rowReady_ || !query_) return -1;
    std::int32_t id = 0, number = 0, error = 0, context = 0;
    double time = 0, stored = 0;
    if (!ToInt(query_->value(M_ID), id) || !ToInt(query_->value(M_IDLOGDEV), number) ||
        !ToReal(query_->value(M_MESDATE), time) || !ToReal(query_->value(M_MEASURE), stored) ||
        !ToInt(query_->value(M_ERROR), error) || !ToInt(query_->value(M_IDCHANNEL), context)) {
        return 0;
    }
    rec.channelNumber = number;
    rec.time = time;
    rec.value = DecodeMeasure(stored);
    rec.status = ErrorCodeToStatus(error, context);
    rec.valid = 1;
    return id;
}

int TDBReadManODBC::FirstInPeriod() {
    monthCursor_ = periodStart_;
    while (monthCursor_ <= periodEnd_) {
        if (OpenMonthFile(monthCursor_) == 0 && OpenQuery() == 0) return 0;
        monthCursor_ = NextMonthStart(monthCursor_);
    }
    return -1;
}

// An open file means the current month still has its query, so its next row is tried before moving
// on.
int TDBReadManODBC::NextInPeriod() {
    while (monthCursor_ <= periodEnd_) {
        if (db_.IsOpen()) {
            if (NextRow() == 0) return 0;
        } else if (OpenMonthFile(monthCursor_) == 0 && OpenQuery() == 0) {
            return 0;
        }
        monthCursor_ = NextMonthStart(monthCursor_);
        // Closing the file sends the next pass into the opening branch; left open, the finished
        // query would be asked again for each later month.
        Disconnect();
    }
    rowReady_ = 0;
    return -1;
}

int TDBReadManODBC::FirstMeasure() {
    return FirstInPeriod();
}
int TDBReadManODBC::NextMeasure() {
    return NextInPeriod();
}

// Reports 0 even for a period without errors; the caller learns of that from ReadError returning
// -1.
int TDBReadManODBC::FirstError() {
    FirstInPeriod();
    return 0;
}
int TDBReadManODBC::NextError() {
    return NextInPeriod();
}

int TDBReadManODBC::ReadError(TErrorTableRow& row) {
    row.active = 0;
    if (!rowReady_ || !query_) return -1;
    std::int32_t id = 0, number = 0, code = 0;
    double start = 0, end = 0;
    if (!ToInt(query_->value(E_IDERR), id) || !ToInt(query_->value(E_IDLOGDEV), number) ||
        !ToInt(query_->value(E_ERROR), code) || !ToReal(query_->value(E_BEGINDATE), start)) {
        return 0;
    }
    const QVariant endValue = query_->value(E_ENDDATE);
    // A NULL end is accepted and leaves end at 0, while an end that is present but unreadable
    // rejects the row.
    if (!endValue.isNull() && !ToReal(endValue, end)) return 0;
    row.channelNumber = number;
    row.start = start;
    row.end = end;  // 0 while the episode is open
    row.errorCode = code;
    row.dbErrorId = id;
    row.active = 1;
    return 0;
}

int TDBReadManODBC::IndexOfNumber(const TmeasRecArray& slice, int highestIndex,
                                  std::int32_t number) const {
    for (int i = 0; i <= highestIndex; ++i) {
        if (slice[std::size_t(i)].channelNumber == number) return i;
    }
    return -1;
}

int TDBReadManODBC::ReadReadable(TmeasRec& row) {
    for (;;) {
        row = TmeasRec{};
        if (ReadMeasure(row) < 0) return -1;
        if (row.valid) return 0;
        // A row whose fields cannot be read has no time to place it at.
        if (NextMeasure() != 0) return -1;
    }
}

// Fills the slots, whose channelNumber the caller has set, with the readings that share the
// current row's time. The cursor stops on the first row of the next time, where the following call
// begins. -1 means no rows remain, yet the slice may just have been filled, so the slots' valid
// flags must be checked.
int TDBReadManODBC::ReadTimeSlice(TmeasRecArray& slice, int highestIndex) {
    highestIndex = std::min(highestIndex, int(slice.size()) - 1);
    TmeasRec row;
    const bool hadRow = ReadReadable(row) == 0;
    const TDateTime sliceTime = row.time;
    for (int i = 0; i <= highestIndex; ++i) {
        TmeasRec& slot = slice[std::size_t(i)];
        slot.valid = 0;
        slot.time = sliceTime;
        slot.status = 0;
    }
    if (!hadRow) return -1;
    while (row.time == sliceTime) {
        const int i = IndexOfNumber(slice, highestIndex, row.channelNumber);
        if (i >= 0) {
            TmeasRec& slot = slice[std::size_t(i)];
            slot.valid = row.valid;
            slot.time = row.time;
            slot.value = row.value;
            // For two rows of one channel at the same time the later one wins, but the top bit
            // stays once set: 0x80000002 followed by 0x1 gives 0x80000001.
            slot.status = std::int32_t((std::uint32_t(slot.status) & 0x80000000u) |
                                       std::uint32_t(row.status));
        }
        if (NextMeasure() != 0 || ReadReadable(row) != 0) return -1;
    }
    return 0;
}

void TDBReadManODBC::GetStatistics(std::int32_t channelNumber, TDateTime from, TDateTime to,
                                   TDBStatistics& out) {
    out = TDBStatistics{};
    periodStart_ = from;
    periodEnd_ = to;
    rowReady_ = 0;
    query_.reset();
    const QString sql = QStringLiteral(
        "select count(*), avg(Measure), sum(Measure), min(Measure), max(Measure) from Measure "
        "where IDLogDev=? and MesDate between ? and ? and (Error=? or Error=? or Error=?)");
    for (monthCursor_ = from; monthCursor_ <= to; monthCursor_ = NextMonthStart(monthCursor_)) {
        if (OpenMonthFile(monthCursor_) != 0) continue;
        QSqlQuery q(db_.Db());
        q.setForwardOnly(true);
        if (!q.prepare(sql)) continue;
        for (const QVariant& v :
             {QVariant(channelNumber), QVariant(from), QVariant(to), QVariant(ERR_NONE),
              QVariant(ERR_BELOW_MIN), QVariant(ERR_ABOVE_MAX)}) {
            q.addBindValue(v);
        }
        if (!q.exec() || !q.next()) continue;
        std::int32_t n = 0;
        double sum = 0, lo = 0, hi = 0;
        // Without matching rows the sum, minimum and maximum are NULL, so the month is skipped
        // here.
        if (!ToInt(q.value(0), n) || n < 1) continue;
        if (!ToReal(q.value(2), sum) || !ToReal(q.value(3), lo) || !ToReal(q.value(4), hi)) {
            continue;
        }
        out.count += n;
        // Decodes the sum in one step, each row being stored / 2 - 10. Stored 60 and 64 sum to
        // 124, and 124 / 2 - 20 = 42, which is 20 + 22.
        out.sum += sum / 2.0 - 10.0 * n;
        out.minimum = std::min(out.minimum, DecodeMeasure(lo));
        out.maximum = std::max(out.maximum, DecodeMeasure(hi));
    }
    // Taken from the totals, so months weigh by their number of readings: three readings averaging
    // 10 and one of 30 give 60 / 4 = 15, not 20.
    out.average = out.count > 0 ? out.sum / out.count : 0;
}

}  // namespace tervane
