/*
 * Tests how TReportGenTCP turns a request for a channel or a group into a query on the client its
 * callback returns, and how it reports the end. A requester passes an event with each request,
 * waits on it and then reads the result file name; the tests check that the event is set on
 * success, refusal, stop and a lost connection alike. The source is a fake, a stub that answers at
 * once, or a real TtcpClient talking to a test peer or the demo server. The last test runs a whole
 * TReportThr over such a link and follows its reply file until it is deleted.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <chrono>
#include <mutex>

#include "core/common/WindowMessages.h"
#include "core/net/TCPclient_indy.h"
#include "tests/core/net/TestPeer.h"
#include "tests/support/TestSupport.h"
#include "tests/views/LiveTestUtil.h"
#include "tests/views/report_testutil.h"
#include "views/ReportGen.h"
#include "views/ReportThr.h"

using namespace tervane;
using namespace tervane::test;
using namespace std::chrono_literals;

namespace {

QByteArray OneRecordPerChannel(const QVector<std::int32_t>& channels) {
    // Builds one record in all, not one for each channel; it has a cell for each channel, and cell
    // i holds the value i.
    SpoolRecord r{At(0), {}};
    for (int i = 0; i < channels.size(); ++i) r.cells.push_back({1, double(i), 0});
    return MakeSpool(channels, {r});
}

struct GenFixture : ::testing::Test {
    TestInstallation plant{2, 2};
    FakeQuerySource source;
    // A manual reset event stays set once set, so a test that sends a second request has to call
    // Reset first or its wait returns at once.
    TEvent done{TEvent::Mode::ManualReset};
    void TearDown() override {
        // The fake source lists the reply files it wrote, and they are deleted here whether the
        // test passed or not.
        for (const QString& f : source.files) QFile::remove(f);
    }
};

TEST_F(GenFixture, GroupRequestAsksForTheMembersInOrderAndReturnsTheReplyFile) {
    source.answer = OneRecordPerChannel;
    TGroup* group = plant.root->Groups()->AddGroup(QStringLiteral("Hall"));
    // Member 3 is added before member 0, so a list sorted by channel would not match the one
    // expected below.
    group->AddMember(plant.channels[3]);
    group->AddMember(plant.channels[0]);
    TReportGenTCP gen(plant.root.get(), [&]() -> ITcpClient* { return &source; });
    ASSERT_TRUE(gen.Request(TReportGenBase::KIND_GROUP, nullptr, group, At(0), At(3600), 1, &done));
    ASSERT_TRUE(done.WaitFor(5s));
    // The event does not promise that the status has already changed, so the status is polled
    // instead of being read once.
    ASSERT_TRUE(WaitUntil([&] { return gen.Status() == TReportGenBase::ST_DONE; }));
    EXPECT_TRUE(gen.ResultReady());
    EXPECT_EQ(gen.ResultFileName(), source.fileName);
    EXPECT_EQ(source.lastChannels,
              (QVector<std::int32_t>{plant.channels[3]->ID, plant.channels[0]->ID}));
    EXPECT_EQ(source.lastFlag, 0);  // the graph flag is not sent
    EXPECT_EQ(source.lastStart, At(0));
    EXPECT_EQ(source.lastEnd, At(3600));

    // An empty group is a request for no channels.
    TGroup* empty = plant.root->Groups()->AddGroup(QStringLiteral("Empty"));
    done.Reset();
    ASSERT_TRUE(gen.Request(TReportGenBase::KIND_GROUP, nullptr, empty, 0, 1, 0, &done));
    ASSERT_TRUE(done.WaitFor(5s));
    ASSERT_TRUE(WaitUntil([&] { return source.Queries() == 2; }));
    EXPECT_TRUE(source.lastChannels.isEmpty());
}

TEST_F(GenFixture, RefusedRequestsReleaseTheRequesterAtOnce) {
    TReportGenTCP gen(plant.root.get(), [&]() -> ITcpClient* { return &source; });
    struct Case {
        std::uint8_t kind;
        const TInUnitV4* channel;
        // The first case has a channel where kind 0 needs a group, the second has no channel for
        // kind 1, and the third has a kind that is not known although its channel is valid.
        const TGroup* group;
    } cases[] = {
        {0, plant.channels[0], nullptr}, {1, nullptr, nullptr}, {7, plant.channels[0], nullptr}};
    for (const Case& c : cases) {
        done.Reset();
        EXPECT_FALSE(gen.Request(c.kind, c.channel, c.group, 0, 1, 0, &done));
        // The event is set on refusal too, so a requester that waits without looking at the return
        // value does not hang. No query may have reached the source.
        EXPECT_TRUE(done.IsSet());
    }
    EXPECT_EQ(source.Queries(), 0);
}

TEST_F(GenFixture, StopWhileWaitingForTheServerEndsWithinOneStep) {
    // No answer: the reply event never comes.
    auto gen =
        std::make_unique<TReportGenTCP>(plant.root.get(), [&]() -> ITcpClient* { return &source; });
    ASSERT_TRUE(gen->Request(1, plant.channels[0], nullptr, 0, 1, 0, &done));
    // Waits until the query has arrived, so that Stop meets the generator while it waits for the
    // reply and not before it has begun.
    ASSERT_TRUE(WaitUntil([&] { return source.Queries() == 1; }));
    const auto start = std::chrono::steady_clock::now();
    gen->Stop();
    ASSERT_TRUE(gen->WaitFor(2s));
    // The wait above allows two seconds so that a slow end is reported as a time and not only as a
    // timeout. The requester's event must be set even though no reply came.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(gen->Status(), TReportGenBase::ST_STOPPED);
    EXPECT_FALSE(gen->ResultReady());
    EXPECT_TRUE(done.IsSet());
}

// The demo server's reply through the real link, into a report table.
QString DemoServerPath() {
    // Looks beside the test program first and then in places relative to it; the first file that
    // exists is taken. An empty result makes the test skip itself.
    const QString dir = QCoreApplication::applicationDirPath();
    for (const char* rel : {"/tervane-demo-server", "/tools/demo-server/tervane-demo-server",
                            "/../../tools/demo-server/tervane-demo-server"}) {
        const QString path = dir + QLatin1String(rel);
        if (QFile::exists(path)) return path;
    }
    return {};
}

class IgnoringConsumer : public TLinkConsumer {
  public:
    // Reports each set of definitions as loaded and drops it, so a client can run its link with no
    // model behind it.
    bool LoadTypeDefs(const QByteArray&) override { return true; }
    bool LoadMainDefs(const QByteArray&) override { return true; }
    void CurrentValues(std::span<const TCurrentValueRec>) override {}
};

// Answers at once, on the asking thread, with a file name that names the
// query; no file is written.
class NamingSource : public ITcpClient {
  public:
    int Connect(const QString&, int) override { return 0; }
    void StartLink() override {}
    bool Connected() const override { return true; }
    void RequestQuery(const QVector<std::int32_t>&, std::uint8_t, TDateTime start, TDateTime,
                      TEvent* replyEvent) override {
        {
            // The name is stored before the event is set, since the requester may ask for it the
            // moment it wakes. The lock is released first so that this call does not have to wait.
            // The start is cut to a whole number, so TDateTime(7) gives "7".
            std::lock_guard lock(mutex_);
            name_ = QString::number(std::int64_t(start));
        }
        replyEvent->Set();
    }
    QString ReplyFileName() const override {
        std::lock_guard lock(mutex_);
        return name_;
    }

  private:
    mutable std::mutex mutex_;
    QString name_;
};

TEST_F(GenFixture, EveryOneOfManyBackToBackRequestsCompletesOnceWithItsOwnFile) {
    NamingSource named;
    TReportGenTCP gen(plant.root.get(), [&]() -> ITcpClient* { return &named; });
    constexpr int kRequests = 20000;
    int refused = 0, lost = 0, wrongFile = 0;
    // Each round sends the next request as soon as the last one's event is set, which catches a
    // generator that signals before it can take new work, or before its file name is in place. A
    // name left over from the round before differs from i and is counted.
    for (int i = 0; i < kRequests; ++i) {
        done.Reset();
        if (!gen.Request(1, plant.channels[0], nullptr, TDateTime(i), TDateTime(i + 1), 0, &done))
            ++refused;
        if (!done.WaitFor(5s)) {
            ++lost;
            // One lost request is enough to fail; going on could cost five seconds for each of the
            // rest.
            break;
        }
        if (gen.ResultFileName() != QString::number(i)) ++wrongFile;
    }
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(wrongFile, 0);
}

TEST_F(GenFixture, ALostConnectionCompletesTheWaitingRequestWithoutAFile) {
    TestPeer peer;
    TtcpClient client(nullptr, nullptr, std::make_unique<IgnoringConsumer>());
    ASSERT_EQ(client.Connect(peer.Address(), 81), 0);
    ASSERT_TRUE(peer.Accept());
    client.StartLink();
    TReportGenTCP gen(plant.root.get(), [&]() -> ITcpClient* { return &client; });
    ASSERT_TRUE(gen.Request(1, plant.channels[0], nullptr, At(0), At(60), 0, &done));
    EXPECT_FALSE(peer.Read(1).isEmpty());  // the log-on at least
    peer.Close();
    ASSERT_TRUE(done.WaitFor(5s));
    // The status is ST_DONE as after a success, so only the empty file name tells the requester
    // that nothing came.
    EXPECT_EQ(gen.ResultFileName(), QString());
    ASSERT_TRUE(WaitUntil([&] { return gen.Status() == TReportGenBase::ST_DONE; }));
}

TEST(ReportAgainstDemoServer, TableOfADayComesFromTheServerAndItsFileGoesAtTheEnd) {
    if (DemoServerPath().isEmpty()) GTEST_SKIP() << "demo server not built";
    QProcess server;
    // Port 0 lets the system choose a free port, so test runs do not collide. The server prints
    // the one it got in its first line, which is read next.
    server.start(DemoServerPath(), {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(server.waitForStarted(5000));
    ASSERT_TRUE(server.waitForReadyRead(5000));
    const QString line = QString::fromUtf8(server.readLine()).trimmed();
    ASSERT_TRUE(line.startsWith(QStringLiteral("listening 127.0.0.1:"))) << line.toStdString();

    TestInstallation plant{1, 1};  // knows none of the plant's channel numbers but its own
    TtcpClient client(nullptr, nullptr, std::make_unique<IgnoringConsumer>());
    // The first ten characters are "listening ", so what is passed on is host and port together.
    ASSERT_EQ(client.Connect(line.mid(10), 81), 0);
    client.StartLink();
    // The request is made only once the link is online; the state changes some time after
    // StartLink returns.
    ASSERT_TRUE(WaitUntil([&] { return client.Link().State() == CS_ONLINE; }, 10000));

    RecordingWindow window;
    QString file;
    {
        // The thread lives in a block of its own so that it is gone before the file is looked for
        // again. The file name is copied to the outer variable, as the thread's table cannot be
        // read after that.
        TReportThr thr(plant.root.get(), &window, [&]() -> ITcpClient* { return &client; });
        thr.Start();
        thr.SetTableKind(1);
        thr.SetSelectedChannel(plant.channels[0]);
        const TDateTime end = NowDateTime();
        // Times are counted in days, so end - 1.0 is the same time yesterday.
        thr.SetTablePeriod(end - 1.0, end);
        thr.RequestTable();
        ASSERT_TRUE(WaitUntil([&] { return thr.Table().ready.load(); }, 15000));
        EXPECT_EQ(thr.TableFile().ChannelCount(), 1);
        EXPECT_GE(thr.TableRowCount(), 1000);
        // One column for the date and one for the channel. The 19 characters expected below are
        // the length of "2025-12-09 12:00:00".
        EXPECT_EQ(thr.TableColumnTitles().size(), 2);
        QString date;
        EXPECT_EQ(thr.FormatDateCell(date, 0, QString()), 0);
        EXPECT_EQ(date.size(), 19);
        file = thr.Table().fileName;
        EXPECT_TRUE(QFile::exists(file));
        thr.Stop();
        WaitServing(thr);
        ASSERT_TRUE(thr.Finished());
    }
    EXPECT_FALSE(QFile::exists(file));
    client.Disconnect();
    server.kill();
    // Waits for the killed process so that the QProcess is not destroyed while it still runs.
    server.waitForFinished(5000);
}

}  // namespace
