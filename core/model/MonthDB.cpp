#include "core/model/MonthDB.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QVariant>
#include <cmath>
#include <cstdio>
#include <optional>

namespace tervane {
namespace {

const QDate kEpoch(1899, 12, 30);

QDate DateOf(TDateTime value) {
    return kEpoch.addDays(qint64(std::floor(value)));
}
TDateTime FromDate(const QDate& date) {
    return double(kEpoch.daysTo(date));
}

// Lets a period of some channels be read in time order without visiting
// the other rows of those channels.
const char* const kPeriodIndex =
    "CREATE INDEX IF NOT EXISTS Measure_MesDate_IDLogDev ON Measure(MesDate, IDLogDev)";

// The schema of a month file. Index names are unique per file (SQLite
// keeps one name space for all indexes of a database).
const char* const kSchema[] = {
    "CREATE TABLE Measure(ID INTEGER NOT NULL, IDLogDev INTEGER, MesDate REAL, Measure REAL, "
    "Error INTEGER, IDChannel INTEGER)",
    "CREATE INDEX Measure_MesDate ON Measure(MesDate)",
    "CREATE INDEX Measure_IDLogDev ON Measure(IDLogDev)",
    kPeriodIndex,
    "CREATE TABLE Errors(IDErr INTEGER NOT NULL, IDLogDev INTEGER, Error INTEGER, "
    "BeginDate REAL, EndDate REAL, Descr TEXT)",
    "CREATE INDEX Errors_IDLogDev ON Errors(IDLogDev)",
    "CREATE INDEX Errors_IDErr ON Errors(IDErr)",
    "CREATE INDEX Errors_BeginDate ON Errors(BeginDate)",
    "CREATE INDEX Errors_Error ON Errors(Error)",
    "CREATE TABLE CheckMeasure(ID INTEGER NOT NULL, ChDate REAL, Name TEXT)",
    "CREATE INDEX CheckMeasure_ID ON CheckMeasure(ID)",
};

// A connection for one maintenance operation, made, used and removed on
// the calling thread.
class TScopedConnection {
  public:
    explicit TScopedConnection(const QString& path)
        : name_(QStringLiteral("tervane-dbop-%1").arg(quintptr(this), 0, 16)) {
        db_.emplace(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_));
        db_->setDatabaseName(path);
        db_->setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        opened_ = db_->open();
    }
    ~TScopedConnection() {
        db_->close();
        db_.reset();
        QSqlDatabase::removeDatabase(name_);
    }
    TScopedConnection(const TScopedConnection&) = delete;
    TScopedConnection& operator=(const TScopedConnection&) = delete;

    bool Opened() const { return opened_; }
    QSqlDatabase& Db() { return *db_; }
    bool Exec(const QString& sql) {
        QSqlQuery q(*db_);
        return q.exec(sql);
    }

  private:
    QString name_;
    std::optional<QSqlDatabase> db_;
    bool opened_ = false;
};

// A fresh, empty file name next to path, reserved on disk.
QString ReserveSibling(const QString& path) {
    QTemporaryFile file(path + QStringLiteral(".tmp-XXXXXX"));
    file.setAutoRemove(false);
    if (!file.open()) return QString();
    return file.fileName();
}

void RemoveSideFiles(const QString& path) {
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
}

bool SetWal(TScopedConnection& c) {
    QSqlQuery q(c.Db());
    return q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) && q.next() &&
           q.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) == 0;
}

// The schema goes into a temporary file in one transaction, which is then
// renamed into place, so a half-made month file never appears.
int CreateMonthFile(const QString& path) {
    if (QFileInfo::exists(path)) return 0;
    // A fresh installation has no databases folder yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString temp = ReserveSibling(path);
    if (temp.isEmpty()) return 0;
    bool ok = false;
    {
        TScopedConnection c(temp);
        ok = c.Opened() && SetWal(c) && c.Db().transaction();
        for (const char* statement : kSchema) {
            if (!ok) break;
            ok = c.Exec(QString::fromLatin1(statement));
        }
        ok = ok && c.Db().commit();
        if (!ok) c.Db().rollback();
    }
    // The last connection has gone, so the temporary file has no side files
    // left; renaming never replaces a file that appeared meanwhile.
    if (ok) ok = QFile::rename(temp, path);
    if (!ok) {
        QFile::remove(temp);
        RemoveSideFiles(temp);
    }
    return ok ? 1 : 0;
}

int RepairMonthFile(const QString& path) {
    if (!QFileInfo(path).isFile()) return 0;
    {
        TScopedConnection c(path);
        if (!c.Opened()) return 0;
        QSqlQuery q(c.Db());
        if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next() &&
            q.value(0).toString() == QStringLiteral("ok")) {
            return 1;
        }
    }
    const QString temp = ReserveSibling(path);
    if (temp.isEmpty()) return 0;
    bool ok;
    {
        TScopedConnection c(path);
        QSqlQuery q(c.Db());
        q.prepare(QStringLiteral("VACUUM INTO ?"));
        q.addBindValue(temp);
        ok = c.Opened() && q.exec();
    }
    // The copy rebuilds the pages; its indexes are built anew from their
    // tables, and it replaces the file only when it checks out.
    if (ok) {
        TScopedConnection c(temp);
        QSqlQuery q(c.Db());
        ok = c.Opened() && c.Exec(QStringLiteral("REINDEX")) &&
             q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next() &&
             q.value(0).toString() == QStringLiteral("ok");
        q.finish();  // the journal mode changes only without open statements
        ok = ok && SetWal(c);
    }
    if (ok) {
        // A journal left by the damaged file must not be applied to the copy.
        RemoveSideFiles(path);
        ok = std::rename(QFile::encodeName(temp).constData(),
                         QFile::encodeName(path).constData()) == 0;
    }
    if (!ok) {
        QFile::remove(temp);
        RemoveSideFiles(temp);
    }
    return ok ? 1 : 0;
}

int CompactMonthFile(const QString& path, const QString& target) {
    if (!QFileInfo(path).isFile()) return 0;
    TScopedConnection c(path);
    if (!c.Opened()) return 0;
    QSqlQuery q(c.Db());
    if (target.isEmpty() || QFileInfo(target) == QFileInfo(path)) {
        return q.exec(QStringLiteral("VACUUM")) ? 1 : 0;
    }
    q.prepare(QStringLiteral("VACUUM INTO ?"));
    q.addBindValue(target);
    return q.exec() ? 1 : 0;
}

}  // namespace

QString MonthFileName(const QString& folder, TDateTime date) {
    return folder + DateOf(date).toString(QStringLiteral("yyyy-MM")) + QStringLiteral(".mdb");
}

TDateTime MonthStartOf(TDateTime date) {
    const QDate d = DateOf(date);
    return FromDate(QDate(d.year(), d.month(), 1));
}

TDateTime NextMonthStartOf(TDateTime date) {
    const QDate d = DateOf(date);
    return FromDate(QDate(d.year(), d.month(), 1).addMonths(1));
}

TDateTime SameDayMonthBefore(TDateTime date) {
    const double day = std::floor(date);
    return FromDate(DateOf(date).addMonths(-1)) + (date - day);
}

int AccessDatabaseOperation(int operation, int format, const QString& path,
                            const QString& secondPath) {
    switch (operation) {
        case DBOP_CREATE:
            // Formats 0 to 3 were Access versions; they all make the same file.
            if (format < 0 || format > 3) return 0;
            return CreateMonthFile(path);
        case DBOP_REPAIR:
            return RepairMonthFile(path);
        case DBOP_COMPACT:
            return CompactMonthFile(path, secondPath);
        default:
            return -1;
    }
}

TMonthDB::TMonthDB()
    : connectionName_(QStringLiteral("tervane-month-%1").arg(quintptr(this), 0, 16)) {}

TMonthDB::~TMonthDB() {
    Close();
}

int TMonthDB::Open(const QString& path) {
    Close();
    if (!QFileInfo(path).isFile()) return OPEN_MISSING;
    db_.emplace(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_));
    db_->setDatabaseName(path);
    db_->setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    bool ok = db_->open();
    if (ok) {
        // Opening is lazy in SQLite: this is where a damaged or foreign file
        // shows.
        QSqlQuery q(*db_);
        ok = q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' "
                                   "AND name IN ('Measure','Errors')")) &&
             q.next() && q.value(0).toInt() == 2;
    }
    if (!ok) {
        Close();
        return OPEN_ERROR;
    }
    // Files made before the period index get it on the first writable
    // open; other readers of the file see no change. A read-only or busy
    // file is read without it.
    if (QFileInfo(path).isWritable()) {
        QSqlQuery q(*db_);
        q.exec(QString::fromLatin1(kPeriodIndex));
    }
    path_ = path;
    open_ = true;
    return OPEN_OK;
}

void TMonthDB::Close() {
    if (db_) {
        db_->close();
        db_.reset();
        QSqlDatabase::removeDatabase(connectionName_);
    }
    open_ = false;
    path_.clear();
}

}  // namespace tervane
