/*
 * Runs the month-file reader against real SQLite files in a temporary folder and checks what it
 * returns for measurements, errors and statistics. A test creates month files, inserts rows with
 * plain SQL, then prepares a period on the reader and walks it with a First call followed by Next
 * or slice calls until a nonzero result. Preparing comes first, since the walk takes its channels
 * and bounds from there. Stored readings decode as half the stored number minus 10, so 24 reads as
 * 2 and 30 as 5.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <cmath>
#include <thread>

#include "core/model/MonthDB.h"
#include "views/DBReadManODBC.h"

namespace tervane::test {
namespace {

TDateTime When(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
    return ToDateTime(QDateTime(QDate(y, m, d), QTime(hh, mm, ss)));
}

// Month files in a temporary databases folder, rows put in with plain SQL.
class MonthFolder {
  public:
    // folder_ is built from dir_, so dir_ has to stay declared first: members are initialised in
    // declaration order. The added slash lets a file name be appended directly.
    MonthFolder() : folder_(dir_.path() + QLatin1Char('/')) {}
    const QString& Folder() const { return folder_; }
    QString FileOf(TDateTime date) const { return MonthFileName(folder_, date); }

    void Create(TDateTime date) {
        // A failed ASSERT in a void helper leaves the helper but not the calling test, which runs
        // on with the file missing.
        ASSERT_NE(AccessDatabaseOperation(DBOP_CREATE, 2, FileOf(date), QString()), 0);
    }
    void Exec(TDateTime month, const QString& sql, const QVariantList& values) {
        {
            // The inner block destroys the query and the connection handle before removeDatabase.
            // Qt warns that the connection is still in use if either is alive at that point.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "fixture");
            db.setDatabaseName(FileOf(month));
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.prepare(sql));
            for (const QVariant& v : values) q.addBindValue(v);
            ASSERT_TRUE(q.exec()) << sql.toStdString();
        }
        QSqlDatabase::removeDatabase("fixture");
    }
    // The time stamp also picks the file, so a row lands in its own month and that file must have
    // been created before. The id stays 1 unless given, so several rows of one file share it.
    void Measure(TDateTime t, int channel, double stored, int error = 0, int context = 0,
                 int id = 1) {
        Exec(t, "insert into Measure values (?, ?, ?, ?, ?, ?)",
             {id, channel, t, stored, error, context});
    }
    void Error(TDateTime begin, QVariant end, int channel, int code, int id) {
        // The begin time picks the file. An episode from 31 March 23:00 to 1 April 01:00 is stored
        // in March alone. A null QVariant as end is written as NULL.
        Exec(begin, "insert into Errors values (?, ?, ?, ?, ?, ?)",
             {id, channel, code, begin, end, QStringLiteral("d")});
    }

  private:
    QTemporaryDir dir_;
    QString folder_;
};

// Prepares one entry per channel in the given order; a test later finds a channel's reading by
// that position. A number of -1 stands for an empty entry.
TmeasRecArray Slots(std::initializer_list<std::int32_t> numbers) {
    TmeasRecArray slice;
    for (std::int32_t n : numbers) {
        TmeasRec r;
        r.channelNumber = n;
        slice.push_back(r);
    }
    return slice;
}

// Every time slice of the prepared period, as the chart worker reads them.
std::vector<TmeasRecArray> ReadSlices(TDBReadManODBC& reader, TmeasRecArray slice) {
    // The same array goes into each read, so an entry may still hold the previous time stamp's
    // reading unless the reader resets it.
    std::vector<TmeasRecArray> out;
    if (reader.FirstMeasure() != 0) return out;
    int r;
    do {
        // The second argument is the last index, not the size. The slice is kept before the result
        // is tested because the last time stamp arrives together with a nonzero result; two stamps
        // give 0, then nonzero, and two slices.
        r = reader.ReadTimeSlice(slice, int(slice.size()) - 1);
        out.push_back(slice);
    } while (r == 0);
    return out;
}

TEST(DBReadMan, MonthWalkReadsEveryFileOfThePeriodWithTheSameBounds) {
    MonthFolder files;
    const TDateTime mar = When(2024, 3, 25), apr = When(2024, 4, 10), may = When(2024, 5, 3);
    for (TDateTime m : {mar, apr, may}) files.Create(m);
    // This row sits in the March file, which the period opens, so the date bound has to exclude
    // it. The same holds for 5 May 12:00, as the period ends at 00:00 that day.
    files.Measure(When(2024, 3, 19, 23), 1, 30);  // before the period
    files.Measure(mar, 1, 24);
    files.Measure(apr, 1, 26);
    files.Measure(may, 1, 28);
    files.Measure(When(2024, 5, 5, 12), 1, 30);  // after it
    files.Measure(When(2024, 4, 1), 2, 20);      // another channel

    TDBReadManODBC reader(files.Folder());
    EXPECT_EQ(reader.FileNameFor(mar), files.Folder() + "2024-03.mdb");
    reader.PrepareMeasures({1}, When(2024, 3, 20), When(2024, 5, 5));
    std::vector<double> values;
    TmeasRec rec;
    for (int r = reader.FirstMeasure(); r == 0; r = reader.NextMeasure()) {
        reader.ReadMeasure(rec);
        ASSERT_EQ(rec.valid, 1);
        EXPECT_EQ(rec.channelNumber, 1);
        values.push_back(rec.value);
    }
    EXPECT_EQ(values, (std::vector<double>{2, 3, 4}));

    // No channel numbers: every channel's rows.
    reader.PrepareMeasures({}, When(2024, 3, 20), When(2024, 5, 5));
    int rows = 0;
    for (int r = reader.FirstMeasure(); r == 0; r = reader.NextMeasure()) ++rows;
    // The three rows of channel 1 inside the bounds plus the channel 2 row of 1 April make 4.
    EXPECT_EQ(rows, 4);

    // A period ending at 00:00 of the first of a month takes that month's file.
    reader.PrepareMeasures({2}, When(2024, 3, 20), When(2024, 4, 1));
    ASSERT_EQ(reader.FirstMeasure(), 0);
    reader.ReadMeasure(rec);
    EXPECT_EQ(rec.time, When(2024, 4, 1));
    EXPECT_EQ(rec.value, 0);
}

TEST(DBReadMan, TimeSlicesGatherOneTimeStampAndDecodeTheStatus) {
    MonthFolder files;
    const TDateTime t1 = When(2024, 3, 1, 10), t2 = When(2024, 3, 1, 10, 1);
    files.Create(t1);
    files.Measure(t1, 1, 24);
    files.Measure(t1, 2, 40, 255, 1);  // logger: no reading
    files.Measure(t1, 9, 22);          // not charted
    // Error 255 appears with both contexts on purpose: context 1 becomes the status 0x80000000,
    // context 0 keeps the plain code 255.
    files.Measure(t2, 2, 20, 255, 0);  // live: a device code
    files.Measure(t2, 1, 20, GAP_ROW_ERROR, 0);
    // Written by some other tool: no value. Passed over.
    files.Exec(t1, "insert into Measure values (7, 1, ?, NULL, 0, 0)", {t1});

    TDBReadManODBC reader(files.Folder());
    // The bounds are the two time stamps themselves, so both ends of a period count as inside it.
    reader.PrepareMeasures({1, 2, -1}, t1, t2);
    const std::vector<TmeasRecArray> slices = ReadSlices(reader, Slots({1, 2, -1}));
    ASSERT_EQ(slices.size(), 2u);
    const TmeasRecArray& a = slices[0];
    EXPECT_EQ(a[0].valid, 1);
    EXPECT_EQ(a[0].value, 2);
    EXPECT_EQ(a[0].status, 0);
    EXPECT_EQ(a[1].valid, 1);
    EXPECT_EQ(std::uint32_t(a[1].status), 0x80000000u);
    EXPECT_EQ(a[2].valid, 0);  // the empty entry
    EXPECT_EQ(a[2].time, t1);
    const TmeasRecArray& b = slices[1];
    EXPECT_EQ(b[1].status, 255);
    EXPECT_EQ(std::uint32_t(b[0].status), 0x88000000u);
    EXPECT_EQ(b[0].value, 0);

    // One channel without a row at a time stamp keeps valid 0 there.
    files.Measure(When(2024, 3, 1, 10, 2), 2, 30);
    reader.PrepareMeasures({1, 2}, t1, When(2024, 3, 1, 10, 2));
    const std::vector<TmeasRecArray> more = ReadSlices(reader, Slots({1, 2}));
    ASSERT_EQ(more.size(), 3u);
    // Entry 0 was filled at the two earlier stamps, so valid 0 here shows that it is cleared for
    // each slice.
    EXPECT_EQ(more[2][0].valid, 0);
    EXPECT_EQ(more[2][1].valid, 1);
    EXPECT_EQ(more[2][1].value, 5);
}

TEST(DBReadMan, ErrorRowsOverTwoMonthsWithAnOpenEpisode) {
    MonthFolder files;
    const TDateTime b1 = When(2024, 3, 31, 23), e1 = When(2024, 4, 1, 1), b2 = When(2024, 4, 2);
    files.Create(b1);
    files.Create(b2);
    files.Error(b1, e1, 4, 3, 0);
    files.Error(b2, QVariant(), 4, 0x12345, 1);  // still open

    TDBReadManODBC reader(files.Folder());
    reader.PrepareErrors(When(2024, 3, 1), When(2024, 4, 30));
    std::vector<TErrorTableRow> rows;
    ASSERT_EQ(reader.FirstError(), 0);
    do {
        TErrorTableRow row;
        // FirstError returns 0 even when there is no row, so the result of ReadError decides
        // whether a row is kept.
        if (reader.ReadError(row) == 0) rows.push_back(row);
    } while (reader.NextError() == 0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].start, b1);
    EXPECT_EQ(rows[0].end, e1);
    EXPECT_EQ(rows[0].errorCode, 3);
    // The NULL end of an open episode reads as 0, and active is set to 1.
    EXPECT_EQ(rows[1].end, 0);
    EXPECT_EQ(rows[1].errorCode, 0x12345);
    EXPECT_EQ(rows[1].dbErrorId, 1);
    EXPECT_EQ(rows[1].active, 1);

    // A period without files: FirstError still 0, but no row to read.
    reader.PrepareErrors(When(2023, 1, 1), When(2023, 2, 1));
    EXPECT_EQ(reader.FirstError(), 0);
    TErrorTableRow none;
    EXPECT_EQ(reader.ReadError(none), -1);
    EXPECT_EQ(none.active, 0);
    EXPECT_EQ(reader.NextError(), -1);
}

TEST(DBReadMan, StatisticsCountOnlyValidAndLimitReadingsAcrossMonths) {
    MonthFolder files;
    const TDateTime mar = When(2024, 3, 30), apr = When(2024, 4, 2);
    files.Create(mar);
    files.Create(apr);
    files.Measure(mar, 1, EncodeMeasure(4));
    // Times are counted in days, so 0.01 is a little over 14 minutes and keeps the row in March.
    files.Measure(mar + 0.01, 1, EncodeMeasure(-2), ERR_BELOW_MIN);
    files.Measure(mar + 0.02, 1, EncodeMeasure(99), ERR_NO_ANSWER);  // not counted
    files.Measure(apr, 1, EncodeMeasure(10), ERR_ABOVE_MAX);
    files.Measure(apr, 2, EncodeMeasure(50));  // another channel

    TDBReadManODBC reader(files.Folder());
    TDBStatistics st;
    reader.GetStatistics(1, When(2024, 3, 1), When(2024, 4, 30), st);
    EXPECT_EQ(st.count, 3);
    // 4 - 2 + 10 = 12 over 3 rows gives the average 4. Counting the no-answer row would raise the
    // count to 4 and the maximum to 99.
    EXPECT_DOUBLE_EQ(st.sum, 12);
    EXPECT_DOUBLE_EQ(st.average, 4);
    EXPECT_DOUBLE_EQ(st.minimum, -2);
    EXPECT_DOUBLE_EQ(st.maximum, 10);

    // st still holds the earlier result, so the call must reset it. With no rows the minimum stays
    // above the maximum, and a caller has to look at count before using either.
    reader.GetStatistics(1, When(2023, 1, 1), When(2023, 3, 1), st);
    EXPECT_EQ(st.count, 0);
    EXPECT_EQ(st.sum, 0);
    EXPECT_EQ(st.average, 0);
    EXPECT_EQ(st.minimum, 1.7e308);
    EXPECT_EQ(st.maximum, -1.7e308);
}

TEST(DBReadMan, OlderWritableFileGetsThePeriodIndexAndThePeriodBoundsThePlan) {
    MonthFolder folder;
    const TDateTime t = When(2025, 3, 10, 8);
    folder.Create(t);
    folder.Exec(t, "drop index Measure_MesDate_IDLogDev", {});  // a file of an older terminal
    folder.Measure(t, 4, EncodeMeasure(1.5));
    TDBReadManODBC reader(folder.Folder());
    reader.PrepareMeasures({4, 5}, t - 1, t + 1);
    // Reading the period is what puts the dropped index back; the query on sqlite_master below
    // checks for it. Channel 5 has no rows, so the single time stamp gives one slice.
    EXPECT_EQ(ReadSlices(reader, Slots({4, 5})).size(), 1u);
    // 40 days after 10 March is 19 April, a month without a file.
    reader.OpenMonthFile(t + 40);  // lets go of the file
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "plan");
    db.setDatabaseName(folder.FileOf(t));
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("select count(*) from sqlite_master where name = "
                           "'Measure_MesDate_IDLogDev'") &&
                    q.next());
        EXPECT_EQ(q.value(0).toInt(), 1);
        // The reader's statement walks the period, not every row of the
        // channels, and takes the rows in the index's order, without a sort.
        ASSERT_TRUE(
            q.exec("explain query plan select * from Measure where +IDLogDev in (4, 5) "
                   "and MesDate >= 1 and MesDate <= 2 order by MesDate, rowid"));
        QString plan;
        while (q.next()) plan += q.value(3).toString() + QLatin1Char('\n');
        EXPECT_TRUE(plan.contains("MesDate>?")) << plan.toStdString();
        // The trailing space ends the index name as the plan text prints it. TEMP B-TREE is what
        // SQLite reports when it has to sort.
        EXPECT_FALSE(plan.contains("Measure_IDLogDev ")) << plan.toStdString();
        EXPECT_FALSE(plan.contains("TEMP B-TREE")) << plan.toStdString();
    }
    db.close();
    // Closing is not enough: the handle must also let go of the connection before its name is
    // removed.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("plan");
}

TEST(DBReadMan, MissingAndDamagedFilesAreSkipped) {
    MonthFolder files;
    const TDateTime jan = When(2024, 1, 15), feb = When(2024, 2, 15), mar = When(2024, 3, 15);
    // January is missing; February is not a database at all.
    {
        QFile bad(files.FileOf(feb));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write(QByteArray(4096, 'x'));
    }
    files.Create(mar);
    files.Measure(mar, 1, 30);

    TDBReadManODBC reader(files.Folder());
    reader.PrepareMeasures({1}, jan, jan + 1);
    EXPECT_EQ(reader.FirstMeasure(), -1);
    EXPECT_EQ(reader.OpenMonthFile(feb), -1);

    // The walk has to pass the missing January and the damaged February to reach the one March
    // row.
    reader.PrepareMeasures({1}, jan, mar + 1);
    ASSERT_EQ(reader.FirstMeasure(), 0);
    TmeasRec rec;
    reader.ReadMeasure(rec);
    EXPECT_EQ(rec.value, 5);
    EXPECT_EQ(reader.NextMeasure(), -1);
    // A lower bound, because February has been tried more than once by now.
    EXPECT_GE(reader.UnreadableFiles(), 1);

    TDBStatistics st;
    reader.GetStatistics(1, jan, mar + 1, st);
    EXPECT_EQ(st.count, 1);
}

// Qt's warnings while a test runs.
QStringList* g_warnings = nullptr;
// Qt takes a plain function pointer here, so the list is reached through a global. Appending needs
// no lock as long as the test's thread waits in join while the worker runs.
void CollectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (g_warnings && type != QtDebugMsg && type != QtInfoMsg) g_warnings->append(text);
}

TEST(DBReadMan, ReadOnTheWorkerThreadAndFreedOnAnother) {
    MonthFolder files;
    const TDateTime t = When(2024, 6, 1, 8);
    files.Create(t);
    files.Measure(t, 3, 26);
    QStringList warnings;
    g_warnings = &warnings;
    const QtMessageHandler old = qInstallMessageHandler(CollectWarnings);
    {
        // Made on this thread, used on the worker's, freed here again.
        auto reader = std::make_unique<TDBReadManODBC>(files.Folder());
        double value = -1;
        std::thread worker([&] {
            // Begin and end are the same moment, which still finds the row because both bounds are
            // inclusive.
            reader->PrepareMeasures({3}, t, t);
            TmeasRec rec;
            if (reader->FirstMeasure() == 0) reader->ReadMeasure(rec);
            value = rec.value;
        });
        // value and reader are shared without a lock; after join this thread may read the one and
        // free the other.
        worker.join();
        EXPECT_EQ(value, 3);
    }
    // The old handler returns before the pointer is cleared and before warnings goes out of scope,
    // so no later message reaches a dead list.
    qInstallMessageHandler(old);
    g_warnings = nullptr;
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

}  // namespace
}  // namespace tervane::test
