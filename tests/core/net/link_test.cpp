/*
 * Drives a client link against a hand-fed loopback server and checks the exact bytes, states,
 * status lines, window messages and spool files that result. Most tests open a session, take it
 * through the log-on, feed frames or close the peer, then poll until the effect shows, because the
 * link works apart from the test body. The fake consumer and fake window record what the link
 * hands over. The status log is one shared instance, so it is cleared before each fixture test. A
 * session has to connect, be accepted and have its link started, in that order, before any frame
 * can be exchanged.
 */
#include <gtest/gtest.h>
#include <netdb.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "core/common/WindowMessages.h"
#include "core/common/commonClass.h"
#include "core/common/statusLog.h"
#include "core/common/versionInfo.h"
#include "core/net/TCPclient_indy.h"
#include "core/net/TcpConnection.h"
#include "tests/core/net/TestPeer.h"
#include "tests/support/TestSupport.h"

using namespace tervane;
using test::Hex;
using test::TestPeer;
using test::WaitUntil;

namespace {

// Records what the link delivers. The mutex lets deliveries come from another thread while the
// test polls, and the getters return copies so that a test can inspect them without holding the
// lock.
class FakeConsumer : public TLinkConsumer {
  public:
    bool LoadTypeDefs(const QByteArray& document) override {
        std::lock_guard lock(mutex);
        // The document is kept even when the result is false, so a test can tell a load that was
        // refused from one that did not happen.
        typeDocs.push_back(document);
        return typeResult;
    }
    bool LoadMainDefs(const QByteArray& document) override {
        std::lock_guard lock(mutex);
        mainDocs.push_back(document);
        return mainResult;
    }
    void CurrentValues(std::span<const TCurrentValueRec> records) override {
        std::lock_guard lock(mutex);
        // The span does not own its records, so they are copied here, one vector per call. Frame
        // boundaries stay visible to the tests.
        frames.emplace_back(records.begin(), records.end());
    }
    std::vector<std::vector<TCurrentValueRec>> Frames() {
        std::lock_guard lock(mutex);
        return frames;
    }
    std::vector<QByteArray> TypeDocs() {
        std::lock_guard lock(mutex);
        return typeDocs;
    }
    std::vector<QByteArray> MainDocs() {
        std::lock_guard lock(mutex);
        return mainDocs;
    }
    // Atomic because tests flip these in mid-session, while the link may be calling the load
    // methods.
    std::atomic<bool> typeResult{true};
    std::atomic<bool> mainResult{true};

  private:
    std::mutex mutex;
    std::vector<QByteArray> typeDocs, mainDocs;
    std::vector<std::vector<TCurrentValueRec>> frames;
};

// Keeps the messages in arrival order. There is no lock: the list relies on delivery in the GUI
// thread, which is the thread the tests read it from.
class FakeMainWindow : public TMessageTarget {
  public:
    std::intptr_t HandleMessage(unsigned msg, std::intptr_t wParam, std::intptr_t) override {
        // Latches: one message from another thread leaves it false for good, whatever follows.
        onGui = onGui && IsGuiThread();
        messages.emplace_back(msg, wParam);
        return 0;
    }
    std::vector<std::pair<unsigned, std::intptr_t>> messages;
    bool onGui = true;
};

// The log-on as the wire carries it for this program's version.
QByteArray LogonRequest() {
    // The frame is 22 bytes: kind 1, the length 0x11 = 17, then four 16-bit version words (8
    // bytes) and nine zero bytes. Words go low byte first, so 258 would be sent as 02 01.
    const TVersionWords v = ProgramVersion();
    QByteArray bytes = Hex("01 11000000");
    for (std::uint16_t w : {v.major, v.minor, v.release, v.build}) {
        bytes.append(char(w & 0xFF));
        bytes.append(char(w >> 8));
    }
    return bytes + Hex("00000000 00000000 00");
}

// Accepted: the words at +8 and +12 are zero; bytes 0 to 7 are not read.
const QByteArray kLogonAccepted = Hex("01 11000000 ffffffffffffffff 00000000 00000000 00");
// The three requests have no payload: a kind byte and a zero length, 5 bytes in all. Hence the
// Read(5) calls that wait for them.
const QByteArray kAskTypeDefs = Hex("02 00000000");
const QByteArray kAskMainDefs = Hex("03 00000000");
const QByteArray kAskCurrentValues = Hex("04 00000000");
// One record: channel 7 at 45000.5, value 21.5, status 0.
const QByteArray kOneValue =
    Hex("04 1c000000 01000000 07000000 00000000 10f9e540 00000000 00803540 00000000");

// One connection: the test's server end and the client with its consumer.
struct Session {
    // Members are destroyed in reverse order, so the client and its link go before the peer closes
    // its sockets.
    TestPeer peer;
    // Not owned. The client holds the consumer, so this pointer dangles once the client is reset.
    FakeConsumer* consumer = nullptr;
    std::unique_ptr<TtcpClient> client;
    TClientHandleThread& Link() { return client->Link(); }
};

class LinkTest : public ::testing::Test {
  protected:
    void SetUp() override { TStatusLog::Instance().Clear(); }

    // A short body time-out keeps the cut-off cases quick. Tests that pause inside a frame have to
    // raise it, and the fields not set here keep their defaults.
    static TLinkTimeouts Fast() {
        TLinkTimeouts t;
        t.connectMs = 2000;
        t.bodyMs = 300;
        return t;
    }

    std::unique_ptr<Session> Open(TLinkTimeouts timeouts = Fast()) {
        auto s = std::make_unique<Session>();
        auto owned = std::make_unique<FakeConsumer>();
        // The raw pointer has to be taken before the move below, which leaves owned empty.
        s->consumer = owned.get();
        s->client = std::make_unique<TtcpClient>(model, &window, std::move(owned), timeouts);
        // Connect can succeed before Accept is called, since the kernel completes the handshake
        // for a listening socket. That is why one thread can do both in turn. EXPECT is used
        // because ASSERT does not compile in a function that returns a value.
        EXPECT_EQ(s->client->Connect(s->peer.Address(), 81), 0);
        EXPECT_TRUE(s->peer.Accept());
        s->client->StartLink();
        return s;
    }
    // The log-on, its acceptance, and the request that follows.
    static void LogOn(Session& s) {
        // A failed ASSERT here returns from LogOn only; the calling test runs on, so later
        // failures in it may just follow from this one.
        ASSERT_EQ(s.peer.Read(22), LogonRequest());
        ASSERT_TRUE(s.peer.Send(kLogonAccepted));
        ASSERT_EQ(s.peer.Read(5), kAskTypeDefs);
    }
    // Matches the whole text and the info flag. It looks once without waiting, so a count of zero
    // means something only after the test has waited for the event that would have logged the
    // line.
    static int CountLines(const QString& text, bool info) {
        int n = 0;
        for (const alarmRec& line : TStatusLog::Instance().Lines())
            if (line.text == text && line.info == info) ++n;
        return n;
    }
    static bool HasLine(const QString& text, bool info) {
        // Polls for up to 3 seconds, since the line may be logged after the bytes that the test
        // has just read.
        return WaitUntil([&] { return CountLines(text, info) > 0; }, 3000);
    }
    static bool HasErrorContaining(const QString& part) {
        return WaitUntil(
            [&] {
                // Looks at error lines only and matches a part of the text, for messages that
                // carry more than the fixed words.
                for (const alarmRec& line : TStatusLog::Instance().Lines())
                    if (!line.info && line.text.contains(part)) return true;
                return false;
            },
            3000);
    }
    // Frames are handled in order: once this value is through, so is all before it.
    static void Sync(Session& s) {
        // Counted before the send; taken afterwards, the new frame might already be included and
        // the wait would not end. Each Sync adds a frame to the consumer and, being current
        // values, also brings the link online.
        const size_t before = s.consumer->Frames().size();
        ASSERT_TRUE(s.peer.Send(kOneValue));
        ASSERT_TRUE(WaitUntil([&] { return s.consumer->Frames().size() > before; }));
    }

    // Only the address matters to the tests: it is compared with the wParam of the window
    // messages. Nothing here reads a model through it.
    alignas(8) char modelStorage_[8] = {};
    TMainDBParamsV4* model = reinterpret_cast<TMainDBParamsV4*>(modelStorage_);
    // Outlives the sessions, which are locals of the test bodies, so the pointer handed to each
    // client stays valid.
    FakeMainWindow window;
};

}  // namespace

// Walks the whole start-up: each reply triggers the next request, so reading that request proves
// that the reply before it was handled.
TEST_F(LinkTest, LogsOnThenAsksForEachDocumentInTurnAndGoesOnline) {
    auto s = Open();
    EXPECT_TRUE(HasLine("Connected to " + s->peer.Address(), true));
    ASSERT_EQ(s->peer.Read(22), LogonRequest());
    EXPECT_EQ(s->Link().State(), CS_LOGON);
    ASSERT_TRUE(s->peer.Send(kLogonAccepted));
    ASSERT_EQ(s->peer.Read(5), kAskTypeDefs);
    EXPECT_TRUE(HasLine("Logged on", true));

    ASSERT_TRUE(s->peer.Send(Hex("02 08000000") + "<Types/>"));
    ASSERT_EQ(s->peer.Read(5), kAskMainDefs);
    // The consumer gets the payload without the 5-byte header.
    EXPECT_EQ(s->consumer->TypeDocs(), std::vector<QByteArray>{"<Types/>"});
    EXPECT_TRUE(HasLine("Type's definitions loaded", true));
    // Type definitions alone tell the window nothing; the messages follow the main definitions.
    EXPECT_TRUE(window.messages.empty());

    ASSERT_TRUE(s->peer.Send(Hex("03 07000000") + "<Main/>"));
    ASSERT_EQ(s->peer.Read(5), kAskCurrentValues);
    EXPECT_EQ(s->consumer->MainDocs(), std::vector<QByteArray>{"<Main/>"});
    EXPECT_TRUE(HasLine("Main definitions loaded", true));
    const auto root = reinterpret_cast<std::intptr_t>(model);
    // Both messages have to be there, in this order, by the time the request for current values
    // has been read. Each carries the model's address as wParam.
    EXPECT_EQ(window.messages, (std::vector<std::pair<unsigned, std::intptr_t>>{
                                   {UM_CONFIG_CHANGED, root}, {UM_SETTINGS_CHANGED, root}}));
    EXPECT_TRUE(window.onGui);

    // Two records, the second for a channel the model may not know.
    ASSERT_TRUE(
        s->peer.Send(Hex("04 34000000 02000000"
                         "07000000 00000000 10f9e540 00000000 00803540 00000000"
                         "09000000 00000000 10f9e540 00000000 00000ac0 ffffffff")));
    // The length 0x34 is 52: 4 bytes of count and two records of 24 (channel 4, time 8, value 8,
    // status 4). Both reach the consumer in one call.
    ASSERT_TRUE(WaitUntil([&] { return s->consumer->Frames().size() == 1; }));
    const auto records = s->consumer->Frames()[0];
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].channel, 7u);
    EXPECT_EQ(records[0].value, 21.5);
    EXPECT_EQ(records[1].channel, 9u);
    EXPECT_EQ(records[1].time, 45000.5);
    // The status is signed: ffffffff on the wire is -1.
    EXPECT_EQ(records[1].status, -1);
    EXPECT_EQ(s->Link().State(), CS_ONLINE);
    // Online, further values come unasked.
    EXPECT_TRUE(s->peer.Silent(300));
    EXPECT_TRUE(s->client->Connected());
}

// A non-zero word at +8 or at +12 refuses. The second case sets only the top bit of the word at
// +12, so a test for small or positive values would miss it.
TEST_F(LinkTest, RefusedVersionAsksForNothingMoreButStaysConnected) {
    TLinkTimeouts t = Fast();
    t.resendMs = 100;
    for (const char* refusal : {"01 11000000 0000000000000000 01000000 00000000 00",
                                "01 11000000 0000000000000000 00000000 00000080 00"}) {
        SCOPED_TRACE(refusal);
        // Both rounds run within one test, so without this the second would find the line of the
        // first.
        TStatusLog::Instance().Clear();
        auto s = Open(t);
        ASSERT_EQ(s->peer.Read(22), LogonRequest());
        ASSERT_TRUE(s->peer.Send(Hex(refusal)));
        EXPECT_TRUE(HasLine("Wrong protocol version.", false));
        // Several resend periods pass without a request.
        EXPECT_TRUE(s->peer.Silent(500));
        EXPECT_EQ(s->Link().State(), CS_VERSION_REFUSED);
        EXPECT_TRUE(s->client->Connected());
        EXPECT_EQ(CountLines("Logged on", true), 0);
        // What the server still sends is handled.
        ASSERT_TRUE(s->peer.Send(Hex("04 04000000 00000000")));
        // A frame with a count of zero still brings the link online, but the consumer gets no call
        // for it.
        EXPECT_TRUE(WaitUntil([&] { return s->Link().State() == CS_ONLINE; }));
        EXPECT_TRUE(s->consumer->Frames().empty());
    }
}

TEST_F(LinkTest, UnansweredOrUnloadableRequestGoesOutAgainAfterTheTimeout) {
    TLinkTimeouts t = Fast();
    t.resendMs = 200;
    auto s = Open(t);
    ASSERT_EQ(s->peer.Read(22), LogonRequest());
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(s->peer.Read(22), LogonRequest());
    // The clock starts once the first request has been read, a little after it was sent, so the
    // measured gap can fall short of the 200 ms period. The bound leaves 50 ms for that.
    EXPECT_GE(timer.elapsed(), 150);

    ASSERT_TRUE(s->peer.Send(kLogonAccepted));
    ASSERT_EQ(s->peer.Read(5), kAskTypeDefs);
    timer.restart();
    ASSERT_EQ(s->peer.Read(5), kAskTypeDefs);
    EXPECT_GE(timer.elapsed(), 150);

    // A dictionary that does not load leaves the state; the request is repeated.
    s->consumer->typeResult = false;
    ASSERT_TRUE(s->peer.Send(Hex("02 03000000") + "<x>"));
    ASSERT_EQ(s->peer.Read(5), kAskTypeDefs);
    // The repeated request may go out before the document has been handled, so reading it does not
    // prove the load took place.
    EXPECT_TRUE(WaitUntil([&] { return s->consumer->TypeDocs().size() == 1; }));
    EXPECT_EQ(s->Link().State(), CS_GET_TYPE_DEFS);
    EXPECT_EQ(CountLines("Type's definitions loaded", true), 0);

    s->consumer->typeResult = true;
    ASSERT_TRUE(s->peer.Send(Hex("02 03000000") + "<x>"));
    ASSERT_EQ(s->peer.Read(5), kAskMainDefs);
    s->consumer->mainResult = false;
    ASSERT_TRUE(s->peer.Send(Hex("03 03000000") + "<y>"));
    ASSERT_EQ(s->peer.Read(5), kAskMainDefs);
    EXPECT_TRUE(WaitUntil([&] { return s->consumer->MainDocs().size() == 1; }));
    EXPECT_EQ(CountLines("Main definitions loaded", true), 0);
    // Main definitions that failed to load must not announce a new configuration to the window.
    EXPECT_TRUE(window.messages.empty());
}

// TCP keeps no frame boundaries, so the reader has to join pieces cut at any offset, in the header
// as well as in the body.
TEST_F(LinkTest, AFrameCutAnywhereIsReadWhole) {
    struct Case {
        const char* name;
        std::vector<qsizetype> cuts;
    };
    std::vector<qsizetype> everyByte;
    // The frame has 33 bytes, so the cuts run from 1 to 32. A cut at 0 would only send an empty
    // piece.
    for (qsizetype i = 1; i < kOneValue.size(); ++i) everyByte.push_back(i);
    // The header is the kind at offset 0 and the length at 1 to 4, so a cut at 3 halves the
    // length. Offset 17 is 5 header bytes, 4 of count and 8 of the record, which falls in the
    // middle of its time.
    const Case cases[] = {
        {"whole", {}},
        {"one byte at a time", everyByte},
        {"inside the length field", {1, 3}},
        {"after the header and inside a record", {5, 17}},
    };
    // The pieces come slowly; the whole frame still arrives within the body time-out.
    TLinkTimeouts t = Fast();
    // Byte by byte there are 32 pauses of at least 15 ms, about 480 ms, which is more than the 300
    // ms that Fast allows.
    t.bodyMs = 5000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = Open(t);
        LogOn(*s);
        ASSERT_TRUE(s->peer.SendInPieces(kOneValue, c.cuts));
        ASSERT_TRUE(WaitUntil([&] { return s->consumer->Frames().size() == 1; }));
        const auto records = s->consumer->Frames()[0];
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].channel, 7u);
        EXPECT_EQ(records[0].time, 45000.5);
        EXPECT_EQ(records[0].value, 21.5);
        EXPECT_TRUE(s->client->Connected());
    }
}

// The accepting side of the bounds; the next test goes one past each of them. Change the two
// together.
TEST_F(LinkTest, FramesAtTheLimitsAreTaken) {
    auto s = Open();
    LogOn(*s);
    // 500,001 payload bytes: the largest document.
    QByteArray document(500001, 'x');
    // 21a10700 is 0x7a121 = 500,001, low byte first.
    ASSERT_TRUE(s->peer.Send(Hex("02 21a10700") + document));
    ASSERT_EQ(s->peer.Read(5), kAskMainDefs);
    ASSERT_EQ(s->consumer->TypeDocs().size(), 1u);
    EXPECT_EQ(s->consumer->TypeDocs()[0].size(), 500001);
    // 1001 records.
    QByteArray values = Hex("04 dc5d0000 e9030000");
    // 24 * 1001 + 4 = 24,028 = 0x5ddc, the length in the header, so length and count agree.
    values.append(QByteArray(24 * 1001, '\0'));
    ASSERT_TRUE(s->peer.Send(values));
    ASSERT_TRUE(WaitUntil([&] { return s->consumer->Frames().size() == 1; }));
    EXPECT_EQ(s->consumer->Frames()[0].size(), 1001u);
    EXPECT_TRUE(s->client->Connected());
}

// Each bad frame has to end the link from the client's side, name its cause in an error line and
// deliver no values.
TEST_F(LinkTest, FrameOutsideItsBoundsDropsTheConnectionWithAStatusLine) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* line;
        // Set for a frame that takes the place of the log-on reply; the others are sent after a
        // normal log-on.
        bool asLogonReply = false;
    };
    // Length and count agree here too (24 * 1002 + 4 = 24,052 = 0x5df4), so the count over the
    // limit is the only thing wrong.
    QByteArray tooManyValues = Hex("04 f45d0000 ea030000");
    tooManyValues.append(QByteArray(24 * 1002, '\0'));
    // The chunk in the fifth case declares 6 bytes, but its payload of 10 leaves 5 after the flag
    // and the length. The last two cases are valid as far as they go: 5 of 100 body bytes, or 2 of
    // 4 length bytes, and then the 300 ms body time-out runs out.
    const Case cases[] = {
        {"payload over 500,001 bytes", Hex("02 22a10700"), "oversized frame (500002 bytes)"},
        {"1002 current values", tooManyValues, "malformed frame (kind 4)"},
        {"count beyond the payload",
         Hex("04 1c000000 02000000 07000000 00000000 10f9e540 00000000 00803540 00000000"),
         "malformed frame (kind 4)"},
        {"no room for the count", Hex("04 02000000 0100"), "malformed frame (kind 4)"},
        {"chunk beyond its payload", Hex("06 0a000000 01 06000000 0102030405"),
         "malformed frame (kind 6)"},
        {"chunk without its header", Hex("06 03000000 010000"), "malformed frame (kind 6)"},
        {"short log-on reply", Hex("01 0c000000 000000000000000000000000"),
         "malformed frame (kind 1)", true},
        {"body that stops short", Hex("02 64000000 3c3f786d6c"), "incomplete"},
        {"length that stops short", Hex("03 6400"), "incomplete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStatusLog::Instance().Clear();
        auto s = Open();
        if (c.asLogonReply) {
            ASSERT_EQ(s->peer.Read(22), LogonRequest());
        } else {
            LogOn(*s);
        }
        ASSERT_TRUE(s->peer.Send(c.bytes));
        EXPECT_TRUE(s->peer.ClosedByClient());
        EXPECT_TRUE(WaitUntil([&] { return s->Link().Finished(); }));
        EXPECT_FALSE(s->client->Connected());
        EXPECT_TRUE(s->Link().Dropped());
        EXPECT_TRUE(HasErrorContaining(QString::fromLatin1(c.line)));
        EXPECT_TRUE(s->consumer->Frames().empty());
        // The client dropped the connection itself, so the line for a close by the server must not
        // appear.
        EXPECT_EQ(CountLines("Server has closed connection.", false), 0);
    }
}

TEST_F(LinkTest, ServerCloseEndsTheLinkWithOneLine) {
    auto s = Open();
    LogOn(*s);
    s->peer.Close();
    EXPECT_TRUE(WaitUntil([&] { return s->Link().Finished(); }));
    EXPECT_FALSE(s->client->Connected());
    EXPECT_TRUE(HasLine("Server has closed connection.", false));
    // The wait above passes with one line or more; this count rules out a second.
    EXPECT_EQ(CountLines("Server has closed connection.", false), 1);
}

TEST_F(LinkTest, DisconnectFromAnotherThreadEndsTheLinkQuietly) {
    auto s = Open();
    LogOn(*s);
    // Joined at once, so Disconnect has returned before the checks begin.
    std::thread([&] { s->client->Disconnect(); }).join();
    EXPECT_TRUE(s->peer.ClosedByClient());
    EXPECT_TRUE(WaitUntil([&] { return s->Link().Finished(); }));
    EXPECT_FALSE(s->client->Connected());
    EXPECT_EQ(CountLines("Server has closed connection.", false), 0);
    // Freeing a client while its link reads takes no time either.
    auto other = Open();
    LogOn(*other);
    QElapsedTimer timer;
    timer.start();
    // Destroys the client while its link is waiting for data. The destructor has to break off that
    // wait rather than sit it out.
    other->client.reset();
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_TRUE(other->peer.ClosedByClient());
}

TEST_F(LinkTest, QueryGoesOutAndItsChunksMakeTheSpoolFile) {
    auto s = Open();
    LogOn(*s);
    // Manual reset keeps the event set after a wait, so it has to be reset before it serves a
    // second query.
    TEvent reply(TEvent::Mode::ManualReset);
    // 46000.25 to 46000.75, channels 7, -1 (unknown) and 300.
    s->client->RequestQuery({7, -1, 300}, 0, 46000.25, 46000.75, &reply);
    // The payload is 0x21 = 33 bytes: two 8-byte times, one byte, a 4-byte count and three 4-byte
    // channels. Channel -1 goes out as ffffffff and keeps its place in the list.
    ASSERT_EQ(s->peer.Read(38), Hex("05 21000000"
                                    "00000000 0876e640 00000000 1876e640 00"
                                    "03000000 07000000 ffffffff 2c010000"));
    const QString name = s->client->ReplyFileName();
    ASSERT_FALSE(name.isEmpty());
    EXPECT_TRUE(QFileInfo(name).fileName().startsWith(QStringLiteral("~CL")));
    EXPECT_EQ(QFileInfo(name).absolutePath() + '/', TempFolder());
    // Readable and writable by the owner alone. Qt reports the owner's rights a second time as
    // those of the current user, hence the doubled flags.
    EXPECT_EQ(QFile::permissions(name),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    ASSERT_TRUE(s->peer.Send(Hex("06 08000000 00 03000000 aabbcc")));
    // The first chunk has flag 0, so more follow. Sync makes sure it has been handled; without
    // that, an unset event would prove nothing.
    Sync(*s);
    EXPECT_FALSE(reply.IsSet());
    // Bytes after the chunk inside the payload are not part of it.
    ASSERT_TRUE(s->peer.Send(Hex("06 08000000 01 02000000 ddee99")));
    ASSERT_TRUE(reply.WaitFor(std::chrono::seconds(5)));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), Hex("aabbccddee"));
    file.close();

    // A chunk with no query outstanding is read and ignored.
    ASSERT_TRUE(s->peer.Send(Hex("06 06000000 01 01000000 ff")));
    Sync(*s);
    // Still the five bytes of the finished reply: the late ff was not appended.
    EXPECT_EQ(QFileInfo(name).size(), 5);
    EXPECT_TRUE(s->client->Connected());

    // A query for no channels is the bare block; each reply gets a new file.
    reply.Reset();
    s->client->RequestQuery({}, 0, 46000.25, 46000.75, &reply);
    // With no channels the payload is 0x15 = 21 bytes: 8 + 8 + 1 and a count of zero.
    ASSERT_EQ(s->peer.Read(26), Hex("05 15000000"
                                    "00000000 0876e640 00000000 1876e640 00 00000000"));
    ASSERT_TRUE(s->peer.Send(Hex("06 05000000 01 00000000")));
    // A last chunk of zero bytes completes the reply as well and leaves an empty file.
    ASSERT_TRUE(reply.WaitFor(std::chrono::seconds(5)));
    const QString second = s->client->ReplyFileName();
    EXPECT_NE(second, name);
    EXPECT_TRUE(QFile::exists(second));
    EXPECT_EQ(QFileInfo(second).size(), 0);
    // A finished reply's file stays on disk, so the test removes both.
    QFile::remove(name);
    QFile::remove(second);
}

TEST_F(LinkTest, ReplyCutOffByTheServerLeavesNoFile) {
    auto s = Open();
    LogOn(*s);
    TEvent reply(TEvent::Mode::ManualReset);
    s->client->RequestQuery({1}, 0, 46000.25, 46000.75, &reply);
    // Waits until the query is out (5 + 25 bytes for one channel), so that the chunk below answers
    // an outstanding query.
    ASSERT_EQ(s->peer.Read(30).size(), 30);
    const QString name = s->client->ReplyFileName();
    ASSERT_TRUE(s->peer.Send(Hex("06 06000000 00 01000000 aa")));
    Sync(*s);
    // Shows that the file was there before the close, so its absence afterwards means it was
    // removed.
    ASSERT_TRUE(QFile::exists(name));
    s->peer.Close();
    ASSERT_TRUE(WaitUntil([&] { return s->Link().Finished(); }));
    EXPECT_FALSE(QFile::exists(name));
    EXPECT_TRUE(s->client->ReplyFileName().isEmpty());
    // A server close does not signal the event. Code waiting on it needs another way to learn that
    // the link has ended.
    EXPECT_FALSE(reply.IsSet());
}

TEST_F(LinkTest, FailedConnectLogsAConnectionError) {
    int freePort = 0;
    {
        // The peer is destroyed at the end of this block, which frees its port and leaves nothing
        // listening there.
        TestPeer gone;
        freePort = gone.Port();
    }
    TtcpClient client(model, &window, nullptr, Fast());
    EXPECT_EQ(client.Connect(QStringLiteral("127.0.0.1:%1").arg(freePort), 81), -1);
    EXPECT_FALSE(client.Connected());
    EXPECT_TRUE(HasLine("Connection error.", false));
    EXPECT_EQ(client.Connect(QStringLiteral("127.0.0.1:0"), 81), -1);
    // The log is not cleared between the two attempts, so both lines count: the refused port and
    // port 0.
    EXPECT_EQ(CountLines("Connection error.", false), 2);
}

TEST_F(LinkTest, ConnectGivesUpAtItsTimeout) {
    // A listener whose queue is full lets the handshake hang.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    const QString address = QStringLiteral("127.0.0.1:%1").arg(ntohs(addr.sin_port));
    TLinkTimeouts t = Fast();
    t.connectMs = 300;
    // Keeps the earlier clients, and with them their connections, alive while the next one tries.
    std::vector<std::unique_ptr<TtcpClient>> fillers;
    QElapsedTimer timer;
    int result = 0;
    // Fill the queue until a connect waits out its time.
    for (int i = 0; i < 8 && result == 0; ++i) {
        fillers.push_back(std::make_unique<TtcpClient>(model, &window, nullptr, t));
        // Restarted for each attempt, so the bounds below apply to the one that failed and not to
        // the whole loop.
        timer.start();
        result = fillers.back()->Connect(address, 81);
    }
    EXPECT_EQ(result, -1);
    EXPECT_GE(timer.elapsed(), 250);
    EXPECT_LT(timer.elapsed(), 3000);
    fillers.clear();
    ::close(listener);
}

TEST_F(LinkTest, SpoolFileThatCannotBeMadeReleasesTheRequester) {
    auto s = Open();
    LogOn(*s);
    const QByteArray savedTmp = qgetenv("TMPDIR");
    // A temporary folder that is a plain file: nothing can be made in it.
    QTemporaryFile notAFolder;
    ASSERT_TRUE(notAFolder.open());
    // Has to follow the creation of notAFolder, which itself needs a working temporary folder.
    qputenv("TMPDIR", QFile::encodeName(notAFolder.fileName()));
    TEvent reply(TEvent::Mode::ManualReset);
    s->client->RequestQuery({1}, 0, 46000.25, 46000.75, &reply);
    const bool released = reply.WaitFor(std::chrono::seconds(5));
    // Restored before the ASSERT below, which would leave the function on failure and pass the
    // broken folder on to later tests. A null value means the variable was not set, so it is
    // removed rather than set to empty.
    if (savedTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);
    ASSERT_TRUE(released);
    EXPECT_TRUE(s->client->ReplyFileName().isEmpty());
    EXPECT_TRUE(HasErrorContaining("Report file cannot be created"));
    // No query went out, and the link goes on.
    EXPECT_TRUE(s->peer.Silent(100));
    EXPECT_TRUE(s->client->Connected());
}

// The name look-up counts against the connect time-out: a look-up that has
// not answered when the time is up gives the connect up.
TEST(TcpConnection, NameLookUpCountsAgainstTheConnectTimeout) {
    TestPeer peer;
    // Shared with the resolver by value, so a look-up that is still running after Connect has
    // given up, or after the test has ended, finds the flag alive.
    auto release = std::make_shared<std::atomic<bool>>(false);
    TTcpConnection connection;
    connection.SetResolver(
        [release](const char* host, const char* service, const addrinfo* hints, addrinfo** list) {
            // Bounds the look-up at 10 seconds in case the flag is not set. That is far above the
            // 200 ms given to Connect.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!*release && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return ::getaddrinfo(host, service, hints, list);
        });
    std::string error;
    EXPECT_FALSE(
        connection.Connect("127.0.0.1", static_cast<std::uint16_t>(peer.Port()), 200, error));
    EXPECT_FALSE(*release) << "the connect waited for the look-up";
    EXPECT_FALSE(connection.Connected());
    *release = true;
    // Once the look-up answers in time, the same connection connects.
    connection.SetResolver({});
    EXPECT_TRUE(
        connection.Connect("127.0.0.1", static_cast<std::uint16_t>(peer.Port()), 2000, error))
        << error;
}

TEST_F(LinkTest, EndlessReplyIsDroppedAtTheSpoolCap) {
    TLinkTimeouts t = Fast();
    // 64 KiB takes exactly 16 chunks of 4096 bytes; the 17th would go over.
    t.spoolCapBytes = 64 * 1024;
    auto s = Open(t);
    LogOn(*s);
    TEvent reply(TEvent::Mode::ManualReset);
    s->client->RequestQuery({1}, 0, 46000.25, 46000.75, &reply);
    ASSERT_EQ(s->peer.Read(30).size(), 30);
    const QString name = s->client->ReplyFileName();
    ASSERT_FALSE(name.isEmpty());
    // Chunks that are never the last, far past the cap.
    QByteArray chunk = Hex("06 05100000 00 00100000") + QByteArray(4096, 'x');
    qint64 largest = 0;
    // At most 200 chunks, about 800 KB, so the loop ends even if the cap does not work. It stops
    // early once the requester is released.
    for (int i = 0; i < 200 && !reply.IsSet(); ++i) {
        ASSERT_TRUE(s->peer.Send(chunk));
        // Sampled while sending, because the file is gone by the time the event is seen.
        largest = std::max(largest, QFileInfo(name).size());
    }
    ASSERT_TRUE(reply.WaitFor(std::chrono::seconds(5)));
    EXPECT_LE(largest, t.spoolCapBytes);
    EXPECT_TRUE(s->client->ReplyFileName().isEmpty());
    EXPECT_FALSE(QFile::exists(name));
    EXPECT_TRUE(HasErrorContaining("Report data exceed"));
    // The rest of the reply is ignored and the link goes on.
    Sync(*s);
    EXPECT_FALSE(QFile::exists(name));
    EXPECT_TRUE(s->client->Connected());
}

namespace {

// The kernel's timer of the local socket on that port: 2 is the keep-alive
// timer, which only runs on sockets that have keep-alive on.
int SocketTimer(int localPort) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) return -1;
    // The table shows ports as four upper-case hex digits, so 40000 is searched as ":9C40".
    const QString local = QStringLiteral(":%1").arg(localPort, 4, 16, QLatin1Char('0')).toUpper();
    // Skips the heading row.
    table.readLine();
    while (!table.atEnd()) {
        const QStringList f = QString::fromLatin1(table.readLine()).simplified().split(' ');
        // sl local remote st tx:rx tr:when ...
        if (f.size() > 5 && f[1].endsWith(local)) return f[5].section(':', 0, 0).toInt(nullptr, 16);
    }
    return -1;
}

}  // namespace

TEST_F(LinkTest, SocketHasKeepAliveSoADeadPeerEndsTheConnection) {
    auto s = Open();
    LogOn(*s);
    // Once the last request is acknowledged, only the keep-alive timer runs.
    const int port = s->peer.ClientPort();
    EXPECT_TRUE(WaitUntil([&] { return SocketTimer(port) == 2; }, 3000));
}

TEST_F(LinkTest, QuietServerOnlineIsReportedOnceAndKeptConnected) {
    TLinkTimeouts t = Fast();
    t.silentMs = 500;
    auto quietLines = [] {
        int n = 0;
        for (const alarmRec& line : TStatusLog::Instance().Lines())
            if (!line.info && line.text.contains(QStringLiteral("No data from the server"))) ++n;
        return n;
    };
    auto s = Open(t);
    LogOn(*s);
    // Not yet online: a server that has not sent values is not quiet.
    ASSERT_FALSE(WaitUntil([&] { return quietLines() > 0; }, 1500));
    // The first values bring the link online, and from there on silence counts.
    Sync(*s);
    ASSERT_TRUE(WaitUntil([&] { return quietLines() == 1; }, 10000));
    // Three more silent periods must not repeat the line.
    EXPECT_FALSE(WaitUntil([&] { return quietLines() > 1; }, 1500));
    EXPECT_TRUE(s->client->Connected());
    // Values again, then silence again: one more line.
    Sync(*s);
    EXPECT_TRUE(WaitUntil([&] { return quietLines() == 2; }, 10000));
}

TEST_F(LinkTest, ReadingsWithTimesThatAreNoDateArriveAsMissing) {
    auto s = Open();
    LogOn(*s);
    // Builds the 24-byte wire record with status 0, so a status of -1 at the consumer must have
    // been set on the way.
    auto record = [](std::uint32_t channel, double time, double value) {
        QByteArray r;
        PutLE32(r, channel);
        PutLEDouble(r, time);
        PutLEDouble(r, value);
        PutLE32(r, 0);
        return r;
    };
    // The last two are finite but far outside the range of dates, so a check for NaN and infinity
    // alone would let them through.
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 1e308, -1e308};
    QByteArray payload;
    PutLE32(payload, 6);
    for (std::uint32_t i = 0; i < 5; ++i) payload += record(i + 1, bad[i], 1.5);
    payload += record(9, 45000.5, 2.5);
    ASSERT_TRUE(s->peer.Send(EncodeFrame(FRAME_CURRENT_VALUES, payload)));
    // Sent twice to show that the line is logged once for the link, not once per frame.
    ASSERT_TRUE(s->peer.Send(EncodeFrame(FRAME_CURRENT_VALUES, payload)));
    ASSERT_TRUE(WaitUntil([&] { return s->consumer->Frames().size() == 2; }));
    const std::vector<TCurrentValueRec> got = s->consumer->Frames()[0];
    ASSERT_EQ(got.size(), 6u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // The bad time is replaced by one in range, and the record keeps its place: all six
        // arrive, so the good one is still at index 5.
        EXPECT_TRUE(IsDateTimeInRange(got[i].time));
        EXPECT_EQ(got[i].status, -1);  // no answer: a gap
    }
    EXPECT_EQ(got[5].time, 45000.5);
    EXPECT_EQ(got[5].value, 2.5);
    EXPECT_EQ(got[5].status, 0);
    // One line for the first, none for the rest.
    int lines = 0;
    for (const alarmRec& line : TStatusLog::Instance().Lines())
        if (!line.info && line.text.contains(QStringLiteral("invalid time"))) ++lines;
    // Ten bad readings in two frames, one line.
    EXPECT_EQ(lines, 1);
}
