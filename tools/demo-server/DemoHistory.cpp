/*
 * Fills a folder with month databases of made-up measurements, one reading per channel and minute,
 * from the given number of hours ago up to now. Each time step picks its month file, which is
 * created and opened when first needed and then kept open in a map. Rows gather in one transaction
 * per file and are committed together at the end. A failure returns false with the reason in the
 * error text.
 */
#include "tools/demo-server/DemoHistory.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <map>

#include "core/model/DevUnitV4.h"
#include "core/model/MonthDB.h"
#include "tools/demo-server/DemoServer.h"

namespace demo {

bool WriteHistory(const Plant& plant, const QString& folder, int hours, QString& error) {
    using namespace tervane;
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("cannot make %1").arg(folder);
        return false;
    }
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const double now = NowDays();
    const double step = 60.0 / 86400.0;
    std::map<QString, std::unique_ptr<TMonthDB>> files;
    // Row numbers run on across months and do not restart in a new file.
    qint64 rowId = 1;
    // Times are in days, so the step is one minute and two hours give about 120 rows per channel.
    // With zero hours the loop does not run, and the result is true without any file.
    for (double t = now - hours / 24.0; t < now; t += step) {
        const QString path = MonthFileName(base, t);
        // The lookup adds an empty pointer for a month not seen before, which the next test takes
        // as the sign to create the file.
        auto& file = files[path];
        if (!file) {
            // A fresh history each time: the demo's folder is its own.
            QFile::remove(path);
            // Here 0 means failure, unlike Open below, which is compared with its own success
            // code.
            if (AccessDatabaseOperation(DBOP_CREATE, 0, path, {}) == 0) {
                error = QStringLiteral("cannot create %1").arg(path);
                return false;
            }
            file = std::make_unique<TMonthDB>();
            if (file->Open(path) != TMonthDB::OPEN_OK) {
                error = QStringLiteral("cannot open %1").arg(path);
                return false;
            }
            file->Db().transaction();
        }
        // The query lives for one time step, so none is left on a connection when the files are
        // closed.
        QSqlQuery insert(file->Db());
        insert.prepare(
            QStringLiteral("insert into Measure (ID, IDLogDev, MesDate, Measure, Error, "
                           "IDChannel) values (?, ?, ?, ?, ?, ?)"));
        for (const Channel& channel : plant.Channels()) {
            const Plant::Reading reading = plant.At(channel, t);
            // Values are bound by position and must follow the column order of the statement.
            insert.addBindValue(rowId++);
            insert.addBindValue(channel.number);
            insert.addBindValue(t);
            insert.addBindValue(EncodeMeasure(reading.value));
            insert.addBindValue(reading.errorCode);
            insert.addBindValue(CTX_LIVE);
            if (!insert.exec()) {
                error = insert.lastError().text();
                return false;
            }
        }
    }
    // Reached only when every row went in; an early return skips these commits.
    for (auto& [path, file] : files) {
        file->Db().commit();
        file->Close();
    }
    return true;
}

}  // namespace demo
