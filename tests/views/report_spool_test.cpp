/*
 * Checks the spool reader and the spool stream against files whose bytes MakeSpool builds, so the
 * expected content is known down to the cell. The fixture stores those bytes in a temporary
 * folder, and a reader opens the file and matches its channel numbers against a test installation.
 * Return codes carry much of the contract: 0 for data, 1 for a gap and -1 for an index outside the
 * file. The last test writes a file through the stream itself and reads it back through the same
 * object.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <limits>

#include "core/common/statusLog.h"

#include "tests/views/LiveTestUtil.h"
#include "tests/views/report_testutil.h"
#include "views/measMemReader.h"

using namespace tervane;
using namespace tervane::test;

namespace {

class SpoolFile : public ::testing::Test {
  protected:
    // The counter gives each call a new name, so a reader that still holds an earlier file is not
    // disturbed. The QFile closes when the function returns, which flushes the bytes before the
    // caller opens the path.
    QString Write(const QByteArray& bytes) {
        const QString name = dir.filePath(QStringLiteral("~CL%1.tmp").arg(++count));
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return name;
    }
    // What a reader must look like after a failed Open: no records, no channels, and -1 even for
    // index 0.
    void ExpectEmpty(TmeasMemReader& reader) {
        double v = 1, t = 1;
        std::int32_t s = 1;
        TInUnitV4* ch = nullptr;
        EXPECT_EQ(reader.RecordCount(), 0);
        EXPECT_EQ(reader.ChannelCount(), 0);
        EXPECT_EQ(reader.ReadRecord(0), -1);
        EXPECT_EQ(reader.ReadTime(0, t), -1);
        EXPECT_EQ(reader.ReadSample(0, 0, v, s, ch), -1);
    }

    QTemporaryDir dir;
    int count = 0;
    TestInstallation plant{1, 2};
};

TEST_F(SpoolFile, ReadsRecordsCellsAndColumnsOfKnownAndUnknownChannels) {
    const std::int32_t known = plant.channels[1]->ID;
    const std::vector<SpoolRecord> records = {
        {At(0), {{1, 21.5, 0}, {1, 7.25, 0x20000000}}},
        {At(60), {{0, 99.0, 5}, {1, -3.0, -1}}},
    };
    // A pad of 8 widens the header and each record, so the second pass passes only if the reader
    // takes the offset and record size from the header instead of working them out from the
    // channel count.
    for (int pad : {0, 8}) {
        SCOPED_TRACE(pad);
        TmeasMemReader reader(plant.root.get());
        ASSERT_TRUE(reader.Open(Write(MakeSpool({known, 4711}, records, pad))));
        EXPECT_EQ(reader.RecordCount(), 2);
        EXPECT_EQ(reader.ChannelCount(), 2);
        // 4711 is not in the installation, so its column stays in place but its number becomes -1.
        EXPECT_EQ(reader.Serie().GetIDs(), (QVector<std::int32_t>{known, -1}));

        double value = 0, time = 0;
        std::int32_t status = 0;
        TInUnitV4* channel = nullptr;
        EXPECT_EQ(reader.ReadSample(0, 0, value, status, channel), 0);
        EXPECT_EQ(channel, plant.channels[1]);
        EXPECT_EQ(value, 21.5);
        // The unknown column still gives what is stored.
        EXPECT_EQ(reader.ReadSample(0, 1, value, status, channel), 0);
        EXPECT_EQ(channel, nullptr);
        EXPECT_EQ(value, 7.25);
        EXPECT_EQ(status, 0x20000000);
        // No sample: zeros and 1.
        EXPECT_EQ(reader.ReadSample(1, 0, value, status, channel), 1);
        EXPECT_EQ(value, 0.0);
        EXPECT_EQ(status, 0);
        // With two columns the valid indexes are 0 and 1, so -1 and 2 are the nearest ones
        // outside.
        for (int c : {-1, 2}) EXPECT_EQ(reader.ReadSample(0, c, value, status, channel), -1);
        EXPECT_EQ(reader.ReadSample(2, 0, value, status, channel), -1);
        EXPECT_EQ(reader.ReadTime(1, time), 0);
        EXPECT_EQ(time, At(60));

        // ReadRecord fills the shared item array in place. The reference taken below therefore
        // also shows that the failed read of record 2 leaves the items of record 1 standing.
        ASSERT_EQ(reader.ReadRecord(1), 0);
        const TmeasRecArray& items = reader.Serie().Items();
        EXPECT_EQ(items[0].channelNumber, known);
        EXPECT_EQ(items[1].channelNumber, -1);
        EXPECT_EQ(items[0].valid, 0);
        EXPECT_EQ(items[1].status, -1);
        EXPECT_EQ(items[1].time, At(60));
        EXPECT_EQ(reader.ReadRecord(2), -1);
        EXPECT_EQ(items[1].status, -1);  // unchanged
    }
}

TEST_F(SpoolFile, RefusesShortAndBrokenHeadersAndCountsOnlyWholeRecords) {
    TmeasMemReader reader(plant.root.get());
    // Header and channel numbers only: opens with no records.
    ASSERT_TRUE(reader.Open(Write(MakeSpool({1, 2}, {}))));
    EXPECT_EQ(reader.RecordCount(), 0);
    EXPECT_EQ(reader.ReadRecord(0), -1);

    // One channel gives a data offset of 16 and a record size of 32. Each variant spoils one
    // field: a channel count of -3, a record size of 8 that holds the time but no cell, or an
    // offset of 12 that falls on the channel number. The five-byte case ends inside the header.
    QByteArray broken = MakeSpool({1}, {{At(0), {{1, 1, 0}}}});
    QByteArray negative = broken, smallRecord = broken, lowOffset = broken;
    PutInt(negative, 0, -3);
    PutInt(smallRecord, 8, 8);
    PutInt(lowOffset, 4, 12);
    const QByteArray cases[] = {QByteArray("\x01\x00\x00\x00\x10", 5), negative, smallRecord,
                                lowOffset};
    for (const QByteArray& bytes : cases) {
        // The same reader had two channels from the good file above, so the check also shows that
        // a failed Open drops what was loaded before.
        EXPECT_FALSE(reader.Open(Write(bytes)));
        ExpectEmpty(reader);
    }
    EXPECT_FALSE(reader.Open(dir.filePath(QStringLiteral("missing"))));
    ExpectEmpty(reader);

    // A reply cut inside its last record shows the whole ones only.
    QByteArray cut = MakeSpool({1}, {{At(0), {{1, 1, 0}}}, {At(1), {{1, 2, 0}}}});
    // The full file is 16 + 2 * 32 = 80 bytes. With 70 left, 54 bytes follow the header, which is
    // one whole record and 22 bytes of the next.
    cut.chop(10);
    ASSERT_TRUE(reader.Open(Write(cut)));
    EXPECT_EQ(reader.RecordCount(), 1);
}

TEST_F(SpoolFile, RecordsAtTimesThatAreNoDateReadAsGaps) {
    // The log is one instance for the whole process, so lines left by other tests would spoil the
    // count at the end.
    TStatusLog::Instance().Clear();
    const std::int32_t known = plant.channels[1]->ID;
    const std::vector<SpoolRecord> records = {
        {std::numeric_limits<double>::quiet_NaN(), {{1, 21.5, 0}}},
        {1e308, {{1, 22.5, 0}}},
        {At(60), {{1, 23.5, 0}}},
    };
    TmeasMemReader reader(plant.root.get());
    ASSERT_TRUE(reader.Open(Write(MakeSpool({known}, records))));
    ASSERT_EQ(reader.RecordCount(), 3);
    for (std::int32_t r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        double value = 0, time = 0;
        std::int32_t status = 0;
        TInUnitV4* channel = nullptr;
        // 1: a gap, no time to show.
        ASSERT_EQ(reader.ReadTime(r, time), r == 2 ? 0 : 1);
        // Even for a gap the time handed back must be one that date code can take, so the stored
        // NaN or 1e308 may not come through.
        EXPECT_TRUE(IsDateTimeInRange(time));
        // A bad time does not fail the record: the read succeeds and the slot is marked as having
        // no sample.
        ASSERT_EQ(reader.ReadRecord(r), 0);
        const TmeasRec& slot = reader.Serie().Items()[0];
        EXPECT_EQ(slot.valid, r == 2 ? 1 : 0);
        EXPECT_EQ(reader.ReadSample(r, 0, value, status, channel), r == 2 ? 0 : 1);
    }
    int lines = 0;
    for (const alarmRec& line : TStatusLog::Instance().Lines())
        if (!line.info && line.text.contains(QStringLiteral("invalid time"))) ++lines;
    // Two bad records, each read in three ways, give one log line in total.
    EXPECT_EQ(lines, 1);
}

TEST(SpoolWriter, WritesAndReadsBackTheSameBytes) {
    TmeasMemStream stream;
    stream.CreateTemp();
    const QByteArray bytes = MakeSpool({3}, {{At(5), {{1, 42.0, 0x10000000}}}});
    // The split at byte 10 falls inside the third header number, so the pieces must join without a
    // gap.
    stream.Write(bytes.constData(), 10);
    stream.Write(bytes.constData() + 10, std::size_t(bytes.size() - 10));
    stream.Close();
    ASSERT_TRUE(stream.Open(stream.FileName()));
    EXPECT_THROW(stream.Write("x", 1), std::runtime_error);  // open for reading
    TmeasSample sample;
    EXPECT_EQ(stream.ReadCell(0, 0, sample), 0);
    EXPECT_EQ(sample.value, 42.0);
    EXPECT_EQ(sample.status, 0x10000000);
    // Neither the group nor others may read the spool file.
    EXPECT_EQ(QFile::permissions(stream.FileName()) & (QFile::ReadOther | QFile::ReadGroup), 0);
    stream.Close();
    // Closing leaves the file on disk, so whoever created it has to remove it.
    EXPECT_TRUE(QFile::remove(stream.FileName()));
}

}  // namespace
