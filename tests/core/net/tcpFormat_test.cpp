/*
 * Feeds hand-built byte strings to the frame decoders and short texts to the address splitter,
 * then writes a spool file and reads it back from disk. The decoders tell by their return value
 * whether a payload is acceptable and pass the results out through reference arguments. No
 * connection is opened.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "core/common/commonClass.h"
#include "core/net/TCPclient_indy.h"
#include "core/net/measMemStream.h"
#include "core/net/tcpFormat_indy.h"
#include "tests/core/net/TestPeer.h"

using namespace tervane;
using test::Hex;

// A payload is a 4-byte little-endian count, then packed 24-byte records: channel (4), time (8),
// value (8), status (4).
TEST(FramePayloads, CurrentValuesAreDecodedWithinTheirBounds) {
    // count 2: channel 7 at 45000.5 = 21.5 status 0; channel 9 = -3.25 status -1.
    const QByteArray two =
        Hex("02000000"
            "07000000 00000000 10f9e540 00000000 00803540 00000000"
            "09000000 00000000 10f9e540 00000000 00000ac0 ffffffff");
    std::vector<TCurrentValueRec> records;
    ASSERT_TRUE(DecodeCurrentValues(two, records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].channel, 7u);
    EXPECT_EQ(records[0].time, 45000.5);
    EXPECT_EQ(records[0].value, 21.5);
    EXPECT_EQ(records[0].status, 0);
    EXPECT_EQ(records[1].channel, 9u);
    EXPECT_EQ(records[1].value, -3.25);
    EXPECT_EQ(records[1].status, -1);

    // Sets the stated count apart from the records really present. Only the two low count bytes
    // are filled, so 1002 becomes ea 03 00 00 and counts above 65535 do not fit.
    auto withCount = [](std::uint32_t count, qsizetype records) {
        QByteArray p(4 + 24 * records, '\0');
        p[0] = char(count & 0xFF);
        p[1] = char((count >> 8) & 0xFF);
        return p;
    };
    struct Case {
        const char* name;
        QByteArray payload;
        bool ok;
    };
    // 1001 is the largest count taken: the 1002 payload holds all its records and is still
    // refused. Count 2 over one record needs 52 bytes and has 28.
    const Case cases[] = {
        {"count 0", Hex("00000000"), true},
        {"1001 records", withCount(1001, 1001), true},
        {"1002 records", withCount(1002, 1002), false},
        {"count beyond the payload", withCount(2, 1), false},
        {"bytes after the records", withCount(1, 1) + Hex("aabb"), true},
        {"no count", Hex("000000"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeCurrentValues(c.payload, records), c.ok);
    }
}

TEST(FramePayloads, QueryChunkAndLogonReplyAreChecked) {
    bool last = false;
    const char* data = nullptr;
    std::uint32_t length = 0;
    // The chunk points into the payload, so the payload must outlive it.
    const QByteArray lastChunk = Hex("01 03000000 aabbcc");
    ASSERT_TRUE(DecodeQueryData(lastChunk, last, data, length));
    EXPECT_TRUE(last);
    EXPECT_EQ(QByteArray(data, length), Hex("aabbcc"));
    // The payload is a temporary, gone after this statement, so data must not be read here; only
    // the flag and the length are checked.
    EXPECT_TRUE(DecodeQueryData(Hex("00 02000000 aabbcc"), last, data, length));
    EXPECT_FALSE(last);
    EXPECT_EQ(length, 2u);
    EXPECT_FALSE(DecodeQueryData(Hex("01 04000000 aabbcc"), last, data, length));
    // Added to the 5 header bytes in 32 bits, this length would wrap to 4 and seem to fit the
    // 8-byte payload.
    EXPECT_FALSE(DecodeQueryData(Hex("01 ffffffff aabbcc"), last, data, length));
    EXPECT_FALSE(DecodeQueryData(Hex("01 000000"), last, data, length));

    bool accepted = false;
    EXPECT_TRUE(DecodeLogonReply(Hex("ffffffffffffffff 00000000 00000000"), accepted));
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(DecodeLogonReply(Hex("0000000000000000 00000000 01000000 00"), accepted));
    EXPECT_FALSE(accepted);
    // 15 bytes, one short of the 16 that the first reply shows to be enough.
    EXPECT_FALSE(DecodeLogonReply(Hex("0000000000000000 00000000 000000"), accepted));
}

TEST(ServerAddress, SplitsAtTheLastColon) {
    struct Case {
        const char* address;
        const char* host;
        int port;
        bool ok;
    };
    // An empty or non-numeric port falls back to the default 81, while a number out of range fails
    // yet is still handed back with the host.
    const Case cases[] = {
        {"server", "server", 81, true},   {"server:9000", "server", 9000, true},
        {"server:", "server", 81, true},  {"server:abc", "server", 81, true},
        {"a:b:9000", "a:b", 9000, true},  {"server:70000", "server", 70000, false},
        {"server:0", "server", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        QString host;
        int port = 0;
        EXPECT_EQ(SplitServerAddress(QString::fromLatin1(c.address), 81, host, port), c.ok);
        EXPECT_EQ(host, QString::fromLatin1(c.host));
        EXPECT_EQ(port, c.port);
    }
}

TEST(SpoolFile, IsAPrivateNewFileThatCollectsTheChunks) {
    TmeasMemStream first;
    EXPECT_THROW(first.Write("x", 1), std::runtime_error);
    first.CreateTemp();
    const QString name = first.FileName();
    EXPECT_TRUE(QFileInfo(name).fileName().startsWith(QStringLiteral("~CL")));
    // absolutePath() has no trailing slash here, but TempFolder() ends with one.
    EXPECT_EQ(QFileInfo(name).absolutePath() + '/', TempFolder());
    EXPECT_EQ(QFile::permissions(name),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    first.Write("abc", 3);
    first.Write("de", 2);
    first.Close();
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(first.FileName(), name);
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("abcde"));
    file.close();

    // A reply that never completes leaves nothing behind.
    TmeasMemStream second;
    second.CreateTemp();
    EXPECT_NE(second.FileName(), name);
    second.Write("zz", 2);
    second.Discard();
    EXPECT_FALSE(QFile::exists(second.FileName()));
    // Close() keeps the file on disk, so the test removes it itself.
    QFile::remove(name);
}
