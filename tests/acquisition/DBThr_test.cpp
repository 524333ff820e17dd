/*
 * Readings are fed through the channels into the writer thread, which stores them in SQLite files,
 * one for each month, inside a temporary folder. The tests then look at the files through separate
 * connections, and one test also through the reader class. Rows may be queued before Start, which
 * makes their order predictable; Stop lets the thread work off its queues, so results are checked
 * after it or by polling with WaitUntil. The first two tests need no thread and check how files
 * are created, opened, repaired and compacted.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>
#include <set>

#include "acquisition/DBThr.h"
#include "core/model/DevListV4.h"
#include "core/model/MonthDB.h"
#include "tests/support/TestSupport.h"
#include "views/DBReadManODBC.h"

namespace tervane::test {
namespace {

TDateTime When(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
    return ToDateTime(QDateTime(QDate(y, m, d), QTime(hh, mm, ss)));
}

using Rows = std::vector<QVariantList>;

// Runs one statement on its own connection; the rows it gives.
Rows Select(const QString& file, const QString& sql) {
    Rows rows;
    {
        // SQLite creates a missing file when it is opened, so callers that poll for a file must
        // check that it exists before they come here.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "probe");
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i) row << q.value(i);
            rows.push_back(row);
        }
    }
    // Qt wants every database handle and query of a connection gone before it is removed, hence
    // the inner block. Removal also frees the name "probe" for the next call.
    QSqlDatabase::removeDatabase("probe");
    return rows;
}

// Runs statements one after another on one connection.
void Sql(const QString& file, const QStringList& statements) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "probe");
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        for (const QString& sql : statements) {
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        }
    }
    QSqlDatabase::removeDatabase("probe");
}
void Sql(const QString& file, const QString& sql) {
    Sql(file, QStringList{sql});
}

// One device of three channels in a temporary databases folder.
class DBThrTest : public ::testing::Test {
  protected:
    static constexpr std::int32_t kInjectionCode = 7;
    // Pasted into a statement unescaped, this text would close the string literal and drop the
    // table. As an error description it must come back from the Errors table letter for letter.
    const QString kInjection = QStringLiteral("x'); DROP TABLE Measure; --");

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path() + QLatin1Char('/');
        root_ = std::make_unique<TMainDBParamsV4>(&types_, nullptr);
        for (int i = 0; i < 3; ++i) {
            auto def = std::make_unique<TPomRegV4>();
            def->IDReg = i + 1;
            def->Name = QStringLiteral("T%1").arg(i + 1);
            type_->AddInReg(std::move(def));
        }
        auto error = std::make_unique<TErrorV4>();
        error->ErrCode = kInjectionCode;
        error->Desc = kInjection;
        type_->AddError(std::move(error));
        TUnitV4* device = root_->Units()->AddNewUnit(type_.get(), 1);
        for (const auto& ch : device->InUnits()) {
            // The values fed by the tests run from 0 to 9, so no reading breaks a limit and adds
            // an error of its own.
            ch->MIN = -1000;
            ch->MAX = 1000;
            ch->AddState(CTX_LOGGER);
            // The device keeps ownership; these pointers hold only as long as root_ lives.
            channels_.push_back(ch.get());
        }
    }

    // What the bus thread does with a reading: keep the last one, store the
    // new one, check the limits, queue it.
    void Feed(TDBThr& writer, int channel, TDateTime t, double value, std::int32_t error = 0,
              std::int32_t context = CTX_LIVE) {
        TInUnitV4* ch = channels_[std::size_t(channel)];
        // The last reading has to be put aside before StoreReading overwrites it. The queue call
        // comes last because it gets only the channel and the context and finds the reading there.
        // Tests feed one channel several times before Start and expect each value, so the writer
        // must take the reading over during the call.
        ch->KeepPrevious(context);
        ch->StoreReading(context, t, value, error);
        ch->RecheckLimits(context);
        writer.QueueMeasurement(ch, context);
    }

    // The time limit turns a hanging thread into a test failure. ASSERT leaves only this function,
    // so the calling test still goes on after a timeout.
    static void Stop(TDBThr& writer) {
        writer.Terminate();
        ASSERT_TRUE(writer.WaitFor(std::chrono::seconds(20)));
    }

    QString File(TDateTime t) const { return MonthFileName(folder_, t); }
    // The channel number as it appears in the IDLogDev column.
    std::int32_t Number(int channel) const { return channels_[std::size_t(channel)]->ID; }

    QTemporaryDir dir_;
    QString folder_;
    // root_ keeps a pointer to types_, so types_ is declared first and destroyed after it.
    TTypeListV4 types_;
    std::shared_ptr<TTypeV4> type_ = std::make_shared<TTypeV4>(1);
    std::unique_ptr<TMainDBParamsV4> root_;
    std::vector<TInUnitV4*> channels_;
};

TEST_F(DBThrTest, MonthFileIsCreatedWithItsSchemaAndReopened) {
    const QString file = folder_ + "2024-03.mdb";
    ASSERT_EQ(AccessDatabaseOperation(DBOP_CREATE, 2, file, QString()), 1);
    // The listing also shows that creation leaves no -wal or -shm file behind.
    EXPECT_EQ(QDir(folder_).entryList(QDir::Files), QStringList{"2024-03.mdb"});
    // WAL mode is recorded in the file itself, so this new connection sees what the creating one
    // set.
    EXPECT_EQ(Select(file, "PRAGMA journal_mode")[0][0].toString(), "wal");
    std::set<QString> indexes;
    for (const QVariantList& r : Select(file, "select name from sqlite_master where type='index'"))
        indexes.insert(r[0].toString());
    // Automatic indexes of UNIQUE constraints would be listed in sqlite_master too, so the exact
    // comparison also rules those out.
    EXPECT_EQ(indexes, (std::set<QString>{"Measure_MesDate", "Measure_MesDate_IDLogDev",
                                          "Measure_IDLogDev", "Errors_IDLogDev", "Errors_IDErr",
                                          "Errors_BeginDate", "Errors_Error", "CheckMeasure_ID"}));
    QStringList columns;
    // In a table_info row, field 1 is the column name and field 2 its declared type.
    for (const QVariantList& r : Select(file, "PRAGMA table_info(Measure)"))
        columns << r[1].toString() + ' ' + r[2].toString();
    EXPECT_EQ(columns.join(','),
              "ID INTEGER,IDLogDev INTEGER,MesDate REAL,Measure REAL,"
              "Error INTEGER,IDChannel INTEGER");

    // An existing file is never made anew.
    Sql(file, "insert into Measure values (1, 2, 3, 4, 5, 6)");
    EXPECT_EQ(AccessDatabaseOperation(DBOP_CREATE, 2, file, QString()), 0);
    EXPECT_EQ(Select(file, "select count(*) from Measure")[0][0].toInt(), 1);

    struct Case {
        int operation, format, result;
    };
    // Formats 0 and 3 create a file, format 4 is refused with 0, and the unknown operations 3 and
    // -1 give -1. A file may be there only where the result is 1.
    for (const Case& c : {Case{DBOP_CREATE, 0, 1}, Case{DBOP_CREATE, 3, 1}, Case{DBOP_CREATE, 4, 0},
                          Case{3, 2, -1}, Case{-1, 2, -1}}) {
        // Each case has its own file name, as an existing file would turn the expected 1 into 0.
        const QString name = folder_ + QStringLiteral("op%1-%2.mdb").arg(c.operation).arg(c.format);
        EXPECT_EQ(AccessDatabaseOperation(c.operation, c.format, name, QString()), c.result)
            << c.operation << "/" << c.format;
        EXPECT_EQ(QFile::exists(name), c.result == 1);
    }

    {
        // The block closes the file, so its bytes are on disk before OpenFile reads them.
        QFile junk(folder_ + "junk.mdb");
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(2048, 'j'));
    }
    TdbInfos infos(folder_);
    EXPECT_EQ(infos.OpenFile(folder_ + "none.mdb"), TdbInfos::FILE_MISSING);
    EXPECT_EQ(infos.OpenFile(folder_ + "junk.mdb"), TdbInfos::FILE_OPEN_ERROR);
    EXPECT_EQ(infos.CreateFile(file), TdbInfos::FILE_EXISTS);
    EXPECT_EQ(infos.OpenFile(file), TdbInfos::FILE_OK);
    // The row inserted above has ID 1, so numbering goes on at 2.
    EXPECT_EQ(infos.NextRowId(), 2);
    // The folder "sub" does not exist yet; CreateFile has to make it.
    EXPECT_EQ(infos.CreateFile(folder_ + "sub/2024-04.mdb"), TdbInfos::FILE_OK);
    infos.Close();
}

TEST_F(DBThrTest, RepairRebuildsADamagedFileAndCompactKeepsTheRows) {
    const QString file = folder_ + "2024-05.mdb";
    ASSERT_EQ(AccessDatabaseOperation(DBOP_CREATE, 2, file, QString()), 1);
    // The 50 rows are spread over the channel numbers 0 to 4 and have dates from 45000 to 45049,
    // so the two columns order the rows differently.
    for (int i = 0; i < 50; ++i)
        Sql(file, QStringLiteral("insert into Measure values (%1, %2, %3, 24, 0, 0)")
                      .arg(i)
                      .arg(i % 5)
                      .arg(45000 + i));
    EXPECT_EQ(AccessDatabaseOperation(DBOP_REPAIR, 0, file, QString()), 1);

    // Point an index at another column behind SQLite's back: the index no
    // longer matches its table.
    Sql(file, {"PRAGMA writable_schema=ON",
               "update sqlite_master set sql='CREATE INDEX Measure_IDLogDev ON Measure(MesDate)' "
               "where name='Measure_IDLogDev'"});
    // Select opens a new connection, which reads the changed schema. The index entries still hold
    // channel numbers where dates are now declared, and integrity_check reports that.
    ASSERT_NE(Select(file, "PRAGMA integrity_check")[0][0].toString(), "ok");
    EXPECT_EQ(AccessDatabaseOperation(DBOP_REPAIR, 0, file, QString()), 1);
    EXPECT_EQ(Select(file, "PRAGMA integrity_check")[0][0].toString(), "ok");
    EXPECT_EQ(Select(file, "select count(*) from Measure")[0][0].toInt(), 50);
    // A rebuilt file could fall back to SQLite's default journal, so the mode is checked again.
    EXPECT_EQ(Select(file, "PRAGMA journal_mode")[0][0].toString(), "wal");

    EXPECT_EQ(AccessDatabaseOperation(DBOP_COMPACT, 0, file, QString()), 1);
    const QString copy = folder_ + "copy.mdb";
    // With a target named, the compacted rows go into that copy.
    EXPECT_EQ(AccessDatabaseOperation(DBOP_COMPACT, 0, file, copy), 1);
    EXPECT_EQ(Select(copy, "select count(*) from Measure")[0][0].toInt(), 50);
    EXPECT_EQ(AccessDatabaseOperation(DBOP_COMPACT, 0, folder_ + "none.mdb", QString()), 0);

    // A file that is no database at all is left as it is.
    const QString junk = folder_ + "junk.mdb";
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'j'));
    }
    EXPECT_EQ(AccessDatabaseOperation(DBOP_REPAIR, 0, junk, QString()), 0);
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(4096, 'j'));
}

TEST_F(DBThrTest, RowsAndEpisodesCrossAMonthBoundaryAndReadBack) {
    // t1 and t2 belong to the January file, t3 and t4 to the February file.
    const TDateTime t1 = When(2025, 1, 31, 23, 58), t2 = When(2025, 1, 31, 23, 59),
                    t3 = When(2025, 2, 1, 0, 0, 30), t4 = When(2025, 2, 1, 0, 1);
    {
        TDBThr writer(folder_, root_.get());
        // Channel 0 goes from good to error 3 at t2, to 0x12345 at t3 and back to good at t4. That
        // makes two finished episodes, the first of which ends in the month after its beginning.
        Feed(writer, 0, t1, 2);
        Feed(writer, 0, t2, 0, 3);
        Feed(writer, 0, t3, 0, 0x12345);  // wider than 16 bits
        Feed(writer, 0, t4, 7.5);
        Feed(writer, 1, t1, 1, 0, CTX_LOGGER);
        Feed(writer, 1, t2, 1.5, 0, CTX_LOGGER);
        // Channel 2 changes its error at each reading: ERR_COMM from t2, 255 from t3 and
        // kInjectionCode from t4, which stays open.
        Feed(writer, 2, t2, 0, ERR_COMM);
        Feed(writer, 2, t3, 0, 255);
        Feed(writer, 2, t4, 0, kInjectionCode);
        writer.Start();
        // EnableWriting was not called, yet the live rows are expected in the files: stopping
        // stores them as well.
        Stop(writer);
        EXPECT_EQ(writer.Failures(), 0u);
    }

    // Logger rows are stored first; values go in as (value + 10) * 2.
    const Rows jan = Select(File(t1),
                            "select ID, IDLogDev, MesDate, Measure, Error, IDChannel "
                            "from Measure order by rowid");
    // Five readings fall in January: two of channel 1, two of channel 0 and one of channel 2.
    ASSERT_EQ(jan.size(), 5u);
    // ID counts the queued readings, while rowid follows the order of storing. The logger readings
    // were queued fifth and sixth, so they have the IDs 4 and 5 but come first. Their values give
    // (1 + 10) * 2 = 22 and (1.5 + 10) * 2 = 23. IDChannel holds the context, 1 for the logger and
    // 0 for live.
    EXPECT_EQ(jan[0], (QVariantList{4, Number(1), t1, 22.0, 0, 1}));
    EXPECT_EQ(jan[1], (QVariantList{5, Number(1), t2, 23.0, 0, 1}));
    EXPECT_EQ(jan[2], (QVariantList{0, Number(0), t1, 24.0, 0, 0}));
    EXPECT_EQ(jan[3][4], 3);
    EXPECT_EQ(jan[4][4], ERR_COMM);
    const Rows feb =
        Select(File(t3), "select IDLogDev, Measure, Error from Measure order by rowid");
    ASSERT_EQ(feb.size(), 4u);
    // An error reading of value 0 is stored as (0 + 10) * 2 = 20, and 7.5 becomes 35.
    EXPECT_EQ(feb[0], (QVariantList{Number(0), 20.0, 0x12345}));
    EXPECT_EQ(feb[1], (QVariantList{Number(0), 35.0, 0}));

    // Each episode lies in the file of its beginning, with its end.
    const QString errs =
        "select IDErr, IDLogDev, Error, BeginDate, EndDate, Descr from Errors "
        "order by IDErr";
    const Rows janErr = Select(File(t1), errs);
    ASSERT_EQ(janErr.size(), 2u);
    // Episode numbers run on across the files: 0, 2 here and 1, 3, 4 in February. The end t3 lies
    // in February, so the writer has to go back to the January file to enter it.
    EXPECT_EQ(janErr[0], (QVariantList{0, Number(0), 3, t2, t3, ""}));
    EXPECT_EQ(janErr[1], (QVariantList{2, Number(2), ERR_COMM, t2, t3, "ERROR"}));
    const Rows febErr = Select(File(t3), errs);
    ASSERT_EQ(febErr.size(), 3u);
    EXPECT_EQ(febErr[0], (QVariantList{1, Number(0), 0x12345, t3, t4, ""}));
    EXPECT_EQ(febErr[1], (QVariantList{3, Number(2), 255, t3, t4, "???"}));
    EXPECT_EQ(febErr[2][2], kInjectionCode);
    // No later reading ended this episode, so its end is NULL.
    EXPECT_TRUE(febErr[2][4].isNull());
    EXPECT_EQ(febErr[2][5].toString(), kInjection);

    // The reader gives back what was written.
    TDBReadManODBC reader(folder_);
    // The range reaches over both files, so the reader must go on from January to February without
    // a break.
    reader.PrepareMeasures({Number(0), Number(1)}, When(2025, 1, 31), When(2025, 2, 1, 12));
    TmeasRecArray slice(2);
    slice[0].channelNumber = Number(0);
    slice[1].channelNumber = Number(1);
    std::vector<double> values;
    std::vector<std::int32_t> statuses;
    ASSERT_EQ(reader.FirstMeasure(), 0);
    int r;
    // The last slice arrives together with a nonzero result, so values are collected before the
    // result is tested. A slice without a valid value for channel 0 would show up as -99.
    do {
        r = reader.ReadTimeSlice(slice, 1);
        values.push_back(slice[0].valid ? slice[0].value : -99);
        statuses.push_back(slice[0].status);
    } while (r == 0);
    EXPECT_EQ(values, (std::vector<double>{2, 0, 0, 7.5}));
    EXPECT_EQ(statuses, (std::vector<std::int32_t>{0, 3, 0x12345, 0}));
    // Channel 1 has only logger rows, and the last slice, at t4, holds no value for it.
    EXPECT_EQ(slice[1].valid, 0);

    reader.PrepareErrors(When(2025, 1, 1), When(2025, 2, 28));
    std::vector<std::int32_t> codes;
    ASSERT_EQ(reader.FirstError(), 0);
    do {
        TErrorTableRow row;
        if (reader.ReadError(row) == 0 && row.active) codes.push_back(row.errorCode);
    } while (reader.NextError() == 0);
    // The codes come file by file, so both January episodes precede those of February.
    EXPECT_EQ(codes, (std::vector<std::int32_t>{3, ERR_COMM, 0x12345, 255, kInjectionCode}));
}

TEST_F(DBThrTest, GapRowsFollowTheMeasuringPeriod) {
    EXPECT_EQ(TDBThr(folder_, root_.get()).Period(), 0);
    channels_[1]->UState = 1;      // disabled: still gets gap rows
    channels_[2]->Deleted = true;  // deleted: none

    // The last stored reading lies in the month before.
    const TDateTime stored = When(2025, 2, 28, 23, 58);
    ASSERT_EQ(AccessDatabaseOperation(DBOP_CREATE, 2, File(stored), QString()), 1);
    // Seventeen significant digits carry a double through decimal text without loss.
    Sql(File(stored), QStringLiteral("insert into Measure values (9, %1, %2, 24, 0, 0)")
                          .arg(Number(0))
                          .arg(stored, 0, 'g', 17));

    struct Case {
        std::int32_t seconds;
        bool gaps;
    };
    // Only the 60 second period sets a gap check; for 0 and for a whole day Period stays 0 and no
    // rows are added.
    for (const Case& c : {Case{60, true}, Case{0, false}, Case{86400, false}}) {
        SCOPED_TRACE(c.seconds);
        const TDateTime day = When(2025, 3, 1);
        // Gap rows carry ID 0, so this clears those of the round before and keeps the stored
        // reading with ID 9.
        Sql(File(stored), "delete from Measure where ID = 0");
        // The -wal and -shm files belong to the main file and must go with it, or a new database
        // would start beside old leftovers.
        for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(File(day) + suffix);
        {
            TDBThr writer(folder_, root_.get());
            writer.SetPeriod(c.seconds);
            EXPECT_EQ(writer.Period(), c.gaps ? EncodeTime(0, 1, 0) : 0);
            // The stored reading is from 23:58 and this one from 00:00, so one row is missing at
            // 23:59, which belongs to the February file.
            Feed(writer, 0, day, 1);                         // 120 s after the stored one
            Feed(writer, 0, day + EncodeTime(0, 2, 0), 1);   // 120 s later
            // A distance of 110 seconds does not yet count as a gap, so March gets only the row at
            // 00:01.
            Feed(writer, 0, day + EncodeTime(0, 3, 50), 1);  // 110 s later
            writer.EnableWriting();
            writer.Start();
            Stop(writer);
        }
        const QString gaps =
            "select IDLogDev, MesDate, Measure, IDChannel, ID from Measure "
            "where Error = -5 order by rowid";
        const Rows feb = Select(File(stored), gaps);
        const Rows mar = Select(File(day), gaps);
        if (!c.gaps) {
            EXPECT_TRUE(feb.empty());
            EXPECT_TRUE(mar.empty());
            continue;
        }
        const TDateTime g1 = When(2025, 2, 28, 23, 59), g2 = day + EncodeTime(0, 1, 0);
        // Each gap gives one row for channel 0 and one for the disabled channel 1.
        ASSERT_EQ(feb.size(), 2u);
        ASSERT_EQ(mar.size(), 2u);
        const std::int32_t numbers[] = {Number(0), Number(1)};
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(feb[i][0], numbers[i]);
            EXPECT_EQ(mar[i][0], numbers[i]);
            // The times are sums of day fractions and may differ in the last digits; 1e-8 of a day
            // is under a millisecond.
            EXPECT_NEAR(feb[i][1].toDouble(), g1, 1e-8);
            EXPECT_NEAR(mar[i][1].toDouble(), g2, 1e-8);
            // A gap row holds the value 0, stored as 20, with the live context and ID 0.
            for (const Rows* rows : {&feb, &mar})
                EXPECT_EQ((*rows)[i].mid(2), (QVariantList{20.0, 0, 0}));
        }
    }
}

TEST_F(DBThrTest, ALaterLoggerReadOutLeavesTheGapCheckOfLiveRowsAlone) {
    const TDateTime t = When(2025, 6, 10, 12);
    const TDateTime minute = EncodeTime(0, 1, 0);
    TDBThr writer(folder_, root_.get());
    writer.SetPeriod(60);
    writer.EnableWriting();
    writer.Start();
    auto rows = [&](int context) {
        // Gap rows have error -5, so the condition on Error keeps them out of this count.
        const QString sql = "select count(*) from Measure where IDChannel = %1 and Error = 0";
        return QFile::exists(File(t)) ? Select(File(t), sql.arg(context))[0][0].toInt() : 0;
    };
    Feed(writer, 0, t, 1);
    Feed(writer, 0, t + minute, 1);
    // The live rows must be in the file before the logger rows are queued, as logger rows would
    // otherwise be stored ahead of them.
    ASSERT_TRUE(WaitUntil([&] { return rows(CTX_LIVE) == 2; }));
    // Records of the logger from half an hour ago, one minute apart.
    Feed(writer, 1, t - 30 * minute, 5, 0, CTX_LOGGER);
    Feed(writer, 1, t - 29 * minute, 5, 0, CTX_LOGGER);
    ASSERT_TRUE(WaitUntil([&] { return rows(CTX_LOGGER) == 2; }));
    // This is one minute after the last live reading but 31 minutes after the last logger record.
    // A check that started from the logger record would add gap rows here.
    Feed(writer, 0, t + 2 * minute, 1);
    Stop(writer);
    EXPECT_EQ(rows(CTX_LIVE), 3);
    EXPECT_EQ(Select(File(t), "select count(*) from Measure where Error = -5")[0][0].toInt(), 0);
}

TEST_F(DBThrTest, OnlineRowsWaitUntilWritingIsEnabled) {
    const TDateTime t = When(2025, 6, 10, 12);
    TDBThr writer(folder_, root_.get());
    Feed(writer, 0, t, 1);
    for (int i = 0; i < 3; ++i) Feed(writer, 1, t + i * EncodeTime(0, 0, 1), i, 0, CTX_LOGGER);
    // Three logger rows are queued, so kLoggerRoom - 3 more just fit and one more than that does
    // not. The queued live row does not count.
    EXPECT_TRUE(writer.HasRoom(TDBThr::kLoggerRoom - 3));
    EXPECT_FALSE(writer.HasRoom(TDBThr::kLoggerRoom - 2));
    writer.Start();

    const QString count = "select count(*) from Measure where IDChannel = %1";
    auto rows = [&](int context) {
        return QFile::exists(File(t)) ? Select(File(t), count.arg(context))[0][0].toInt() : 0;
    };
    // Logger rows are stored although writing is not enabled yet.
    ASSERT_TRUE(WaitUntil([&] { return rows(CTX_LOGGER) == 3; }));
    EXPECT_EQ(rows(CTX_LIVE), 0);
    writer.EnableWriting();
    EXPECT_TRUE(WaitUntil([&] { return rows(CTX_LIVE) == 1; }));

    // A later read-out of the logger is not left behind the online rows.
    Feed(writer, 1, t + 1, 9, 0, CTX_LOGGER);
    // Times count in days, so the new row is from the next day, still in the same month's file.
    EXPECT_TRUE(WaitUntil([&] { return rows(CTX_LOGGER) == 4; }));
    Stop(writer);
}

TEST_F(DBThrTest, LoggerRowsAreSettledOnceCommittedAndAReadOutAgainIsStoredOnce) {
    const TDateTime t = When(2025, 6, 10, 12);
    TDBThr writer(folder_, root_.get());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Each read-out starts a new batch, and LoggerRows reports on the rows queued since.
        writer.BeginLoggerRows();
        for (int i = 0; i < 3; ++i) Feed(writer, 1, t + i * EncodeTime(0, 1, 0), i, 0, CTX_LOGGER);
        if (round == 0) {
            // The thread has not started, so nothing can be committed and a wait of zero must
            // report Pending.
            EXPECT_EQ(writer.LoggerRows(std::chrono::milliseconds(0)), TLoggerRowsState::Pending);
            writer.Start();
        }
        EXPECT_EQ(writer.LoggerRows(std::chrono::seconds(10)), TLoggerRowsState::Stored);
    }
    Stop(writer);
    // The second round repeats the channel and times of the first. Its rows count as Stored, but
    // the file keeps three rows, not six.
    EXPECT_EQ(Select(File(t), "select count(*) from Measure")[0][0].toInt(), 3);
}

TEST_F(DBThrTest, RowsThatCannotBeStoredAreCountedNotFatal) {
    // The databases folder is taken by a plain file.
    {
        QFile blocker(folder_ + "blocked");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // A path that leads through a plain file can be neither created as a folder nor opened.
    TDBThr writer(folder_ + "blocked/", root_.get());
    // Error 4 starts an episode, so this one reading causes two failures, its row and the episode.
    Feed(writer, 0, When(2025, 6, 1), 1, 4);
    writer.BeginLoggerRows();
    Feed(writer, 1, When(2025, 6, 1), 1, 0, CTX_LOGGER);
    writer.EnableWriting();
    writer.Start();
    EXPECT_EQ(writer.LoggerRows(std::chrono::seconds(10)), TLoggerRowsState::Failed);
    // The counter is read after the thread has ended, when the live rows have been tried too.
    Stop(writer);
    EXPECT_EQ(writer.Failures(), 3u);  // the rows and the episode
}

}  // namespace
}  // namespace tervane::test
