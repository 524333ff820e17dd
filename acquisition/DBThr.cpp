/*
 * Stores readings and error episodes in monthly database files, on a thread of its own. Producers
 * turn a reading into a row plus, when its error code changed, the end and begin of an episode,
 * and push these under one lock. The writer wakes on request or after a second, drains the queues
 * into open transactions and commits them in bounded batches. One connection follows the month of
 * the clock, the other moves to whatever month a row needs. Data-logger rows are also tallied:
 * counted before they are queued and settled once their commit is known, so a read-out can wait
 * for its rows.
 */
#include "acquisition/DBThr.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <optional>

#include "core/common/statusLog.h"
#include "core/model/DevListV4.h"
#include "platform/Translate.h"

namespace tervane {
namespace {

QSqlQuery QueryOn(TMonthDB& db) {
    QSqlQuery q(db.Db());
    q.setForwardOnly(true);
    return q;
}

// Values are bound by position, so their order must match the question marks in the SQL. False
// means that prepare or exec failed; an update that matches no row still returns true.
bool Exec(QSqlQuery& q, const QString& sql, std::initializer_list<QVariant> values) {
    if (!q.prepare(sql)) return false;
    for (const QVariant& v : values) q.addBindValue(v);
    return q.exec();
}

// The text stored with a new episode: the device type's own description,
// else a short built-in one.
QString DescribeError(const TInUnitV4* channel, std::int32_t code) {
    // The channel must not be null. The built-in texts serve only when the device, its type or a
    // matching error is absent, and a code outside the switch gives an empty string.
    if (const TUnitV4* device = channel->Device())
        if (const TTypeV4* type = device->Type())
            if (const TErrorV4* error = type->FindError(code, channel)) return error->Desc;
    switch (code) {
        case 255:
        case ERR_NO_ANSWER:
            return QStringLiteral("???");
        case ERR_ABOVE_MAX:
            return QStringLiteral("! > MAX");
        case ERR_BELOW_MIN:
            return QStringLiteral("! < MIN");
        case ERR_COMM:
            return QStringLiteral("ERROR");
        default:
            return QString();
    }
}

// Takes the oldest item under the queues' lock; false when there is none.
template <class T>
bool PopFront(std::mutex& mutex, std::deque<T>& queue, T& out) {
    std::lock_guard lock(mutex);
    if (queue.empty()) return false;
    out = std::move(queue.front());
    queue.pop_front();
    return true;
}

}  // namespace

// ---------------------------------------------------------------- TLoggerTally

void TLoggerTally::Begin() {
    std::lock_guard lock(mutex_);
    queued_ = stored_ = failed_ = 0;
}

void TLoggerTally::Queued() {
    std::lock_guard lock(mutex_);
    ++queued_;
}

// Called by the writer with the outcome of a single row or of a whole transaction. The lock is
// released before notifying, so a woken waiter does not block on it at once.
void TLoggerTally::Settle(std::uint64_t stored, std::uint64_t failed) {
    {
        std::lock_guard lock(mutex_);
        stored_ += stored;
        failed_ += failed;
    }
    settled_.notify_all();
}

// With nothing queued the condition already holds and the result is Stored. One failed row makes
// the whole read-out Failed: 10 queued, 9 stored and 1 failed ends the wait with Failed, while 9
// stored and none failed stays Pending until the time is up.
TLoggerRowsState TLoggerTally::Wait(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (!settled_.wait_for(lock, wait, [&] { return stored_ + failed_ >= queued_; }))
        return TLoggerRowsState::Pending;
    return failed_ > 0 ? TLoggerRowsState::Failed : TLoggerRowsState::Stored;
}

// ---------------------------------------------------------------- TdbInfos

TdbInfos::TdbInfos(QString folder, TLoggerTally* tally)
    : folder_(std::move(folder)), tally_(tally) {}

TdbInfos::~TdbInfos() {
    Close();
}

void TdbInfos::Begin() {
    // Without a transaction every row commits on its own: slower, not wrong.
    if (!inTransaction_) inTransaction_ = db_.Db().transaction();
}

// Without an open transaction there is nothing to do and the result is true. The flag is cleared
// first, so after a failure the next Begin starts a new transaction. The pending logger rows share
// the fate of the commit: all are settled as stored or all as failed.
bool TdbInfos::Commit() {
    if (!inTransaction_) return true;
    inTransaction_ = false;
    const bool ok = db_.Db().commit();
    if (!ok) db_.Db().rollback();
    if (tally_ && pendingLoggerRows_ > 0)
        tally_->Settle(ok ? pendingLoggerRows_ : 0, ok ? 0 : pendingLoggerRows_);
    pendingLoggerRows_ = 0;
    return ok;
}

// A failed row is settled at once. A written row inside a transaction is only counted here,
// because Commit can still lose it; without a transaction it has already been committed on its
// own.
void TdbInfos::SettleLogger(bool stored) {
    if (tally_ == nullptr) return;
    if (!stored)
        tally_->Settle(0, 1);
    else if (inTransaction_)
        ++pendingLoggerRows_;
    else
        tally_->Settle(1, 0);
}

// A query that is already prepared is reused and sql is then ignored, so each optional must always
// be passed the same text. After a failure it is emptied again, and the next row makes a new
// attempt.
bool TdbInfos::Prepare(std::optional<QSqlQuery>& query, const QString& sql) {
    if (query) return true;
    query.emplace(db_.Db());
    if (query->prepare(sql)) return true;
    query.reset();
    return false;
}

// The range is half open: the first instant of the next month belongs to the next file. Close sets
// both bounds to 0.
bool TdbInfos::HoldsTime(TDateTime time) const {
    return db_.IsOpen() && monthStart_ <= time && time < nextMonthStart_;
}

// Returns 0 when the connection is on the month of the time, else a FILE_ code. The month bounds
// are set only here, after a successful open. On failure the file held before is committed and
// closed too, so rows cannot go on into the wrong month.
int TdbInfos::Ensure(TDateTime time, bool create) {
    if (HoldsTime(time)) return 0;
    const QString name = FileNameFor(time);
    const int r = create ? OpenOrCreate(name) : OpenFile(name);
    if (r == 0) {
        monthStart_ = MonthStartOf(time);
        nextMonthStart_ = NextMonthStartOf(time);
    } else {
        Close();
    }
    return r;
}

int TdbInfos::EnsureMonth(TDateTime time) {
    return Ensure(time, true);
}
int TdbInfos::EnsureMonthExisting(TDateTime time) {
    return Ensure(time, false);
}

// A missing file is reported before Close, so at that point the current connection is still
// untouched. The highest error number is only ever raised, and so spans the files opened so far; a
// failed or empty query leaves it as it was.
int TdbInfos::OpenFile(const QString& name) {
    if (!QFileInfo(name).isFile()) return FILE_MISSING;
    Close();
    const int r = db_.Open(name);
    if (r == TMonthDB::OPEN_MISSING) return FILE_MISSING;
    if (r != TMonthDB::OPEN_OK) return FILE_OPEN_ERROR;
    nextRowId_.reset();
    {
        QSqlQuery q = QueryOn(db_);
        if (q.exec(QStringLiteral("select MAX(IDErr) from Errors")) && q.next() &&
            !q.value(0).isNull()) {
            const std::int32_t maxErr = q.value(0).toInt();
            if (maxErr >= 0 && maxErr > highestErrorId_) highestErrorId_ = maxErr;
        }
    }
    return FILE_OK;
}

// An empty Measure table gives 1, and without an open file or an earlier result the answer is 0.
// The number is cached until OpenFile opens a file again, and inserts in between do not advance
// it.
std::int32_t TdbInfos::NextRowId() {
    // Measure has no index on ID: the scan runs only when someone asks.
    if (!nextRowId_ && db_.IsOpen()) {
        QSqlQuery q = QueryOn(db_);
        std::int32_t maxId = 0;
        if (q.exec(QStringLiteral("select MAX(ID) from Measure")) && q.next() &&
            !q.value(0).isNull()) {
            maxId = q.value(0).toInt();
        }
        nextRowId_ = maxId + 1;
    }
    return nextRowId_.value_or(0);
}

int TdbInfos::CreateFile(const QString& name) {
    if (QFileInfo::exists(name)) return FILE_EXISTS;
    // The schema comes with the file, made in one transaction.
    if (AccessDatabaseOperation(DBOP_CREATE, 2, name, QString()) == 0) return FILE_CREATE_ERROR;
    if (OpenFile(name) != FILE_OK) return FILE_CREATE_ERROR;
    return FILE_OK;
}

// Only a missing file is created. One that exists but cannot be opened returns its error and is
// left alone.
int TdbInfos::OpenOrCreate(const QString& name) {
    const int r = OpenFile(name);
    return r == FILE_MISSING ? CreateFile(name) : r;
}

// The order matters: the commit needs the open connection, and the prepared queries have to be
// destroyed before the database they belong to closes.
void TdbInfos::Close() {
    if (db_.IsOpen()) Commit();
    insertMeasure_.reset();
    findLogger_.reset();
    db_.Close();
    monthStart_ = 0;
    nextMonthStart_ = 0;
}

// A row is the same when channel, time and context all match exactly. If the lookup itself fails
// the answer is false, so the row is inserted rather than dropped.
bool TdbInfos::AlreadyStored(const TMeasureDB& row) {
    if (!Prepare(findLogger_, QStringLiteral("select 1 from Measure where IDLogDev = ? and "
                                             "MesDate = ? and IDChannel = ? limit 1")))
        return false;
    findLogger_->bindValue(0, row.channelNumber);
    findLogger_->bindValue(1, row.time);
    findLogger_->bindValue(2, row.context);
    const bool found = findLogger_->exec() && findLogger_->next();
    // Ends the active result, so the prepared query does not keep a read open on the file and can
    // be bound again for the next row.
    findLogger_->finish();
    return found;
}

// Each logger row is settled exactly once on every path out of here, otherwise LoggerRows would
// stay Pending. Live rows are neither tallied nor checked for duplicates.
bool TdbInfos::InsertMeasure(const TMeasureDB& row) {
    const bool logger = row.context != CTX_LIVE;
    if (EnsureMonth(row.time) != 0) {
        if (logger) SettleLogger(false);
        return false;
    }
    Begin();
    if (logger && AlreadyStored(row)) {
        // The matching row may have been written in this same, still open transaction, so even a
        // duplicate is settled as stored only when the commit succeeds.
        SettleLogger(true);
        return true;
    }
    bool ok = Prepare(insertMeasure_,
                      QStringLiteral("insert into Measure (ID, IDLogDev, MesDate, Measure, "
                                     "Error, IDChannel) values (?, ?, ?, ?, ?, ?)"));
    if (ok) {
        QSqlQuery& q = *insertMeasure_;
        q.bindValue(0, row.rowId);
        q.bindValue(1, row.channelNumber);
        q.bindValue(2, row.time);
        q.bindValue(3, EncodeMeasure(row.value));
        q.bindValue(4, row.errorCode);
        q.bindValue(5, row.context);
        ok = q.exec();
    }
    if (logger) SettleLogger(ok);
    return ok;
}

bool TdbInfos::InsertError(const TErr& error) {
    if (EnsureMonth(error.beginTime) != 0) return false;
    Begin();
    QSqlQuery q = QueryOn(db_);
    return Exec(
        q,
        QStringLiteral("insert into Errors (IDErr, IDLogDev, Error, BeginDate, EndDate, "
                       "Descr) values (?, ?, ?, ?, NULL, ?)"),
        {error.errorId, error.channelNumber, error.errorCode, error.beginTime, error.description});
}

// The file is chosen by the begin time, because the row was inserted there: an episode from 31
// January to 1 February is ended in January's file. The begin time has to equal the stored
// BeginDate exactly, and an episode that already has an end is not changed.
bool TdbInfos::UpdateErrorEnd(const TErrUpdate& end) {
    if (EnsureMonth(end.beginTime) != 0) return false;
    Begin();
    QSqlQuery q = QueryOn(db_);
    return Exec(q,
                QStringLiteral("update Errors set EndDate=? where IDLogDev=? and BeginDate=? "
                               "and Error=? and EndDate is NULL"),
                {end.endTime, end.channelNumber, end.beginTime, end.errorCode});
}

// Moves this connection from month to month and leaves it where the search ended. A month that
// opens resets the count: with t in May, April missing and March present, March is still searched,
// but with April and March both missing the search gives up.
bool TdbInfos::FindLastTime(TDateTime t, TDateTime& lastTime) {
    TDateTime month = t;
    int missing = 0;
    while (missing < 2) {
        if (HoldsTime(month) || EnsureMonthExisting(month) == 0) {
            missing = 0;
            QSqlQuery q = QueryOn(db_);
            if (Exec(q,
                     QStringLiteral("select MesDate from Measure where MesDate < ? "
                                    "order by MesDate desc limit 1"),
                     {t}) &&
                q.next()) {
                bool ok = false;
                const double value = q.value(0).toDouble(&ok);
                if (ok) {
                    lastTime = value;
                    return true;
                }
            }
        } else {
            ++missing;
        }
        month = SameDayMonthBefore(month);
    }
    return false;
}

// ---------------------------------------------------------------- TDBThr

TDBThr::TDBThr(QString folder, TMainDBParamsV4* root)
    : TThread("TDBThr"),
      folder_(folder),
      root_(root),
      connA_(folder, &tally_),
      connB_(folder, &tally_) {}

// The thread uses the connections and queues, so it must have ended before these members are
// destroyed. Its last drain happens during this wait.
TDBThr::~TDBThr() {
    Terminate();
    if (Started()) WaitFor();
}

void TDBThr::Terminate() {
    TThread::Terminate();
    wake_.Set();
}

void TDBThr::CloseDatabases() {
    closeRequested_ = true;
    wake_.Set();
}

// Runs on the producing thread and does not touch the files. A null channel is ignored. The
// reading before this one decides about episodes: codes 0 to 5 begin one, 5 to 5 does nothing, 5
// to 7 ends one and begins another, 5 to 0 only ends one.
int TDBThr::QueueMeasurement(TInUnitV4* channel, std::int32_t context) {
    if (channel == nullptr) return 0;
    channel->SetMeasureId(rowCounter_, context);
    const std::int32_t rowId = rowCounter_++;
    TReading current, previous;
    channel->GetReadings(context, current, previous);
    const TMeasureDB row{current.time,  channel->ID, double(current.value),
                         current.error, context,     rowId};

    std::optional<TErrUpdate> end;
    if (previous.error != 0 && current.error != previous.error) {
        end = TErrUpdate{previous.errorStart, current.time, channel->ID, previous.error};
    }
    std::optional<TErr> begin;
    if (current.error != 0 && current.error != previous.error) {
        channel->SetErrorRecordId(errorCounter_, context);
        begin = TErr{current.time, channel->ID, errorCounter_++, current.error,
                     DescribeError(channel, current.error)};
    }

    // Counted before the row is visible to the writer. The other way round, the row could be
    // settled first and Wait could report a read-out as complete too early.
    if (context != CTX_LIVE) tally_.Queued();
    std::lock_guard lock(mutex_);
    (context == CTX_LIVE ? online_ : logger_).push_back(row);
    if (end) episodes_.emplace_back(*end);
    if (begin) episodes_.emplace_back(*begin);
    return 0;
}

// Only logger rows are limited. With 990 of them queued there is room for 10 but not for 11. The
// answer reserves nothing.
bool TDBThr::HasRoom(int n) const {
    bool room;
    {
        std::lock_guard lock(mutex_);
        room = kLoggerRoom - int(logger_.size()) >= n;
    }
    // A full queue is drained now, not at the next second.
    if (!room) wake_.Set();
    return room;
}

TLoggerRowsState TDBThr::LoggerRows(std::chrono::milliseconds wait) {
    wake_.Set();
    return tally_.Wait(wait);
}

// Splits the seconds into hours, minutes and seconds: 3661 becomes 1, 1 and 1. From 86400 on, the
// hours reach 24 and the period becomes 0, which switches gap detection off.
void TDBThr::SetPeriod(std::int32_t seconds) {
    // A day or more cannot be a time of day: no period.
    if (seconds < 0 || seconds / 3600 >= 24) {
        period_ = 0;
        return;
    }
    period_ = EncodeTime(seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

// Queued rows are written before a close request is honoured. A wake-up that arrives during a
// drain is kept by the event, so the next wait returns at once. After termination a last drain
// also takes the online rows that were held back.
void TDBThr::Execute() {
    for (;;) {
        Drain(false);
        if (Terminated()) break;
        if (closeRequested_.exchange(false)) CloseBoth();
        wake_.WaitFor(std::chrono::milliseconds(1000));
    }
    Drain(true);
    CloseBoth();
}

void TDBThr::CommitBoth() {
    if (!connA_.Commit()) Count(false);
    if (!connB_.Commit()) Count(false);
}

// Commits first although Close would commit as well, because Close discards the result and a
// failed commit would go uncounted.
void TDBThr::CloseBoth() {
    CommitBoth();
    connA_.Close();
    connB_.Close();
}

// Each turn of the outer loop is one transaction per connection. It ends when a pass finds
// nothing, after kDrainPasses passes or after kDrainTime, and the loop goes on while rows remain.
void TDBThr::Drain(bool last) {
    bool more = true;
    while (more) {
        const auto begun = std::chrono::steady_clock::now();
        // The clock's month, read once per drain: a local-time conversion
        // per row costs more than the row.
        drainNow_ = NowDateTime();
        int passes = 0;
        do {
            more = DrainPass(last);
        } while (more && ++passes < kDrainPasses &&
                 std::chrono::steady_clock::now() - begun < kDrainTime);
        CommitBoth();
    }
}

// Takes at most one logger row, one online row and one episode event, so no queue starves the
// others. onlineSwitch_ is not set back once it is on. Until then online rows wait in their queue,
// while episodes are written regardless.
bool TDBThr::DrainPass(bool last) {
    bool took = false;
    TMeasureDB row;
    if (!onlineSwitch_) {
        if (PopFront(mutex_, logger_, row)) {
            WriteMeasure(row);
            took = true;
        } else if (writingEnabled_ || last) {
            // At the end the online rows are stored too, after the logger's.
            onlineSwitch_ = true;
        }
    }
    if (onlineSwitch_) {
        // A later read-out of the logger is stored as it comes.
        if (PopFront(mutex_, logger_, row)) {
            WriteMeasure(row);
            took = true;
        }
        if (PopFront(mutex_, online_, row)) {
            WriteMeasure(row);
            took = true;
        }
    }
    TErrEvent event;
    if (PopFront(mutex_, episodes_, event)) {
        WriteErrEvent(event);
        took = true;
    }
    return took;
}

TdbInfos& TDBThr::Route(TDateTime time) {
    return connA_.HoldsTime(time) ? connA_ : connB_;
}

// The result of EnsureMonth is not needed: if the month of the clock cannot be opened, Route sends
// the row to B. The gap check comes before Route because it may move B to another month.
void TDBThr::WriteMeasure(const TMeasureDB& row) {
    connA_.EnsureMonth(drainNow_);
    GapCheck(row);
    Count(Route(row.time).InsertMeasure(row));
}

void TDBThr::GapCheck(const TMeasureDB& row) {
    // Live and logger rows each follow their own time line: a read-out of
    // older records must not make the next live row look late.
    TSourceTime& source = lastStored_[row.context == CTX_LIVE ? 0 : 1];
    if (!source.known) {
        TDateTime last = 0;
        // The first row of each time line has no predecessor in memory, so the files are searched
        // once. B does the search, which leaves A on the month of the clock.
        source.time = connB_.FindLastTime(row.time, last) ? last : 0;
        source.known = true;
    }
    // Without a period there is no grid to find gaps in.
    const double period = period_;
    // The factor 1.9 tolerates a late reading. With a period of 10 minutes and the last row at
    // 12:00, a row at 12:18 is no gap, but one at 12:20 is and puts gap rows at 12:10. A longer
    // gap still gets one set of rows, one period after the last reading.
    if (period > 0 && source.time != 0 && source.time + 1.9 * period <= row.time) {
        WriteGapRows(source.time + period);
    }
    source.time = row.time;
}

// Writes one marker row for each channel the iteration yields and goes on after a failed one. The
// shared pointer keeps the list alive meanwhile. The rows are marked live even for a logger gap,
// since they were not counted as queued and must not be settled.
bool TDBThr::WriteGapRows(TDateTime t) {
    const std::shared_ptr<TUnitListV4> units = root_ ? root_->Units() : nullptr;
    if (!units) return true;
    bool ok = true;
    int unitCursor = -1, channelCursor = -1;
    for (TInUnitV4* ch = units->FirstInUnit(unitCursor, channelCursor, false, true); ch;
         ch = units->NextInUnit(unitCursor, channelCursor, false, true)) {
        const TMeasureDB gap{t, ch->ID, 0, GAP_ROW_ERROR, CTX_LIVE, 0};
        const bool written = Route(t).InsertMeasure(gap);
        Count(written);
        ok = ok && written;
    }
    return ok;
}

// Both kinds are routed by the begin time, so an end reaches the file that holds its begin.
void TDBThr::WriteErrEvent(const TErrEvent& event) {
    connA_.EnsureMonth(drainNow_);
    if (const TErr* begin = std::get_if<TErr>(&event)) {
        Count(Route(begin->beginTime).InsertError(*begin));
    } else {
        const TErrUpdate& end = std::get<TErrUpdate>(event);
        Count(Route(end.beginTime).UpdateErrorEnd(end));
    }
}

// A success re-arms the alarm, so the next failure is logged again. A failed commit counts as one
// failure, however many rows it held.
void TDBThr::Count(bool ok) {
    if (ok) {
        failing_ = false;
        return;
    }
    ++failures_;
    // Once per outage, not once per row.
    if (!failing_) {
        failing_ = true;
        AddAlarmLog(Tr("Measurements cannot be stored in the databases folder: ") + folder_, false);
    }
}

}  // namespace tervane
