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

bool Exec(QSqlQuery& q, const QString& sql, std::initializer_list<QVariant> values) {
    if (!q.prepare(sql)) return false;
    for (const QVariant& v : values) q.addBindValue(v);
    return q.exec();
}

// The text stored with a new episode: the device type's own description,
// else a short built-in one.
QString DescribeError(const TInUnitV4* channel, std::int32_t code) {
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

// ---------------------------------------------------------------- TdbInfos

TdbInfos::TdbInfos(QString folder) : folder_(std::move(folder)) {}

bool TdbInfos::HoldsTime(TDateTime time) const {
    return db_.IsOpen() && monthStart_ <= time && time < nextMonthStart_;
}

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

int TdbInfos::OpenFile(const QString& name) {
    if (!QFileInfo(name).isFile()) return FILE_MISSING;
    const int r = db_.Open(name);
    if (r == TMonthDB::OPEN_MISSING) return FILE_MISSING;
    if (r != TMonthDB::OPEN_OK) return FILE_OPEN_ERROR;
    {
        QSqlQuery q = QueryOn(db_);
        std::int32_t maxId = 0;
        if (q.exec(QStringLiteral("select MAX(ID) from Measure")) && q.next() &&
            !q.value(0).isNull()) {
            maxId = q.value(0).toInt();
        }
        nextRowId_ = maxId + 1;
    }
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

int TdbInfos::CreateFile(const QString& name) {
    if (QFileInfo::exists(name)) return FILE_EXISTS;
    // The schema comes with the file, made in one transaction.
    if (AccessDatabaseOperation(DBOP_CREATE, 2, name, QString()) == 0) return FILE_CREATE_ERROR;
    if (OpenFile(name) != FILE_OK) return FILE_CREATE_ERROR;
    return FILE_OK;
}

int TdbInfos::OpenOrCreate(const QString& name) {
    const int r = OpenFile(name);
    return r == FILE_MISSING ? CreateFile(name) : r;
}

void TdbInfos::Close() {
    db_.Close();
    monthStart_ = 0;
    nextMonthStart_ = 0;
}

bool TdbInfos::InsertMeasure(const TMeasureDB& row) {
    if (EnsureMonth(row.time) != 0) return false;
    QSqlQuery q = QueryOn(db_);
    return Exec(q,
                QStringLiteral("insert into Measure (ID, IDLogDev, MesDate, Measure, Error, "
                               "IDChannel) values (?, ?, ?, ?, ?, ?)"),
                {row.rowId, row.channelNumber, row.time, EncodeMeasure(row.value), row.errorCode,
                 row.context});
}

bool TdbInfos::InsertError(const TErr& error) {
    if (EnsureMonth(error.beginTime) != 0) return false;
    QSqlQuery q = QueryOn(db_);
    return Exec(
        q,
        QStringLiteral("insert into Errors (IDErr, IDLogDev, Error, BeginDate, EndDate, "
                       "Descr) values (?, ?, ?, ?, NULL, ?)"),
        {error.errorId, error.channelNumber, error.errorCode, error.beginTime, error.description});
}

bool TdbInfos::UpdateErrorEnd(const TErrUpdate& end) {
    if (EnsureMonth(end.beginTime) != 0) return false;
    QSqlQuery q = QueryOn(db_);
    return Exec(q,
                QStringLiteral("update Errors set EndDate=? where IDLogDev=? and BeginDate=? "
                               "and Error=? and EndDate is NULL"),
                {end.endTime, end.channelNumber, end.beginTime, end.errorCode});
}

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

TDBThr::TDBThr(QString folder, TMainDBParamsV4* root, bool start)
    : TThread("TDBThr"), folder_(folder), root_(root), connA_(folder), connB_(folder) {
    if (start) Start();
}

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

    std::lock_guard lock(mutex_);
    (context == CTX_LIVE ? online_ : logger_).push_back(row);
    if (end) episodes_.emplace_back(*end);
    if (begin) episodes_.emplace_back(*begin);
    return 0;
}

bool TDBThr::HasRoom(int n) const {
    std::lock_guard lock(mutex_);
    return kLoggerRoom - int(logger_.size()) >= n;
}

void TDBThr::SetPeriod(std::int32_t seconds) {
    // A day or more cannot be a time of day: no period.
    if (seconds < 0 || seconds / 3600 >= 24) {
        period_ = 0;
        return;
    }
    period_ = EncodeTime(seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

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

void TDBThr::CloseBoth() {
    connA_.Close();
    connB_.Close();
}

void TDBThr::Drain(bool last) {
    while (DrainPass(last)) {
    }
}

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

void TDBThr::WriteMeasure(const TMeasureDB& row) {
    connA_.EnsureMonth(NowDateTime());
    GapCheck(row);
    Count(Route(row.time).InsertMeasure(row));
}

void TDBThr::GapCheck(const TMeasureDB& row) {
    if (!lastTimeKnown_) {
        TDateTime last = 0;
        lastStored_ = connB_.FindLastTime(row.time, last) ? last : 0;
        lastTimeKnown_ = true;
    }
    // Without a period there is no grid to find gaps in.
    const double period = period_;
    if (period > 0 && lastStored_ != 0 && lastStored_ + 1.9 * period <= row.time) {
        WriteGapRows(lastStored_ + period);
    }
    lastStored_ = row.time;
}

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

void TDBThr::WriteErrEvent(const TErrEvent& event) {
    connA_.EnsureMonth(NowDateTime());
    if (const TErr* begin = std::get_if<TErr>(&event)) {
        Count(Route(begin->beginTime).InsertError(*begin));
    } else {
        const TErrUpdate& end = std::get<TErrUpdate>(event);
        Count(Route(end.beginTime).UpdateErrorEnd(end));
    }
}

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
