#pragma once

#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <optional>

#include "core/common/DateTimeCodec.h"

namespace tervane {

// The monthly measurement files: one SQLite file per calendar month,
// "<databases folder>yyyy-mm.mdb", with the tables Measure, Errors and
// CheckMeasure. The writer (acquisition) and the reader (views) both go
// through this unit, so names, schema and encoding exist once.

// The file of the month of a date; folder ends with its separator.
QString MonthFileName(const QString& folder, TDateTime date);
// 00:00 of the first day of the date's month, and of the following month.
TDateTime MonthStartOf(TDateTime date);
TDateTime NextMonthStartOf(TDateTime date);
// The same day one calendar month earlier (clamped to the month's end).
TDateTime SameDayMonthBefore(TDateTime date);

// The Error code of a gap row: a moment at which every channel's reading
// is missing.
constexpr std::int32_t GAP_ROW_ERROR = -5;

// Measure holds (value + 10) * 2.
inline double EncodeMeasure(double value) {
    return (value + 10.0) * 2.0;
}
inline double DecodeMeasure(double stored) {
    return stored / 2.0 - 10.0;
}

// The ODBC installer operations of the design, on SQLite files:
// operation 0 creates (format 0 to 3; 4 or more has no format and fails),
// 1 repairs, 2 compacts (into secondPath, or in place when it is empty).
// Non-zero on success, 0 on failure, -1 for an unknown operation.
enum : int { DBOP_CREATE = 0, DBOP_REPAIR = 1, DBOP_COMPACT = 2 };
int AccessDatabaseOperation(int operation, int format, const QString& path,
                            const QString& secondPath);

// One connection to one monthly file. The Qt connection is made on the
// thread that opens the file and must be used and closed on that thread;
// the object is used by one thread at a time.
class TMonthDB {
  public:
    TMonthDB();
    ~TMonthDB();
    TMonthDB(const TMonthDB&) = delete;
    TMonthDB& operator=(const TMonthDB&) = delete;

    enum : int { OPEN_OK = 0, OPEN_MISSING = 1, OPEN_ERROR = 2 };
    // Never creates a file. A file that is not a readable month file (not
    // SQLite, or without the tables) is an open error.
    int Open(const QString& path);
    void Close();
    bool IsOpen() const { return open_; }
    const QString& Path() const { return path_; }
    // The open connection; only while IsOpen().
    QSqlDatabase& Db() { return *db_; }

  private:
    QString connectionName_;
    // Held here rather than looked up, so closing works from the thread
    // that frees the owner too.
    std::optional<QSqlDatabase> db_;
    QString path_;
    bool open_ = false;
};

}  // namespace tervane
