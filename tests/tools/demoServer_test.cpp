/*
 * Checks the demo plant in steps: the sample XML files agree with each other, the model can load
 * them, and a running demo server delivers them over the link. The first step reads the files into
 * plain element trees, apart from the program's own loaders. The server tests start their own
 * processes and learn the address from the first line printed. In the link test the client hands
 * documents and value frames to a recording consumer that shares a mutex with the test, and a
 * query's answer arrives as a file that is decoded field by field.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cstring>
#include <mutex>

#include "core/common/DateTimeCodec.h"
#include "core/common/cmdParms.h"
#include "core/common/statusLog.h"
#include "core/model/DevListV4.h"
#include "core/model/ModelLink.h"
#include "core/model/TypeUnitV4.h"
#include "core/net/TCPclient_indy.h"
#include "tests/support/TestSupport.h"

using namespace tervane;
using test::WaitUntil;

namespace {

QByteArray ReadSample(const char* name) {
    QFile file(QStringLiteral(TERVANE_DEMO_DATA_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// A small element tree of a sample document: attributes, text, children.
struct Element {
    QString name;
    QMap<QString, QString> values;
    QString text;
    std::vector<Element> children;
};

// Expects the reader on a start tag and leaves it on the matching end tag. As a child's call uses
// up the child's own end tag, the next end tag seen in this loop is that of e. atEnd also turns
// true on a parse error, so a cut-off document ends the recursion instead of looping.
Element ReadElement(QXmlStreamReader& xml) {
    Element e;
    e.name = xml.name().toString();
    for (const auto& a : xml.attributes()) e.values[a.name().toString()] = a.value().toString();
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) break;
        if (token == QXmlStreamReader::Characters) e.text += xml.text();
        if (token == QXmlStreamReader::StartElement) e.children.push_back(ReadElement(xml));
    }
    e.text = e.text.trimmed();
    return e;
}

Element ParseDocument(const QByteArray& bytes) {
    QXmlStreamReader xml(bytes);
    Element root;
    if (xml.readNextStartElement()) root = ReadElement(xml);
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return root;
}

// Finds direct children only, in document order. The pointers lead into e, so e must outlive them
// and keep its children unchanged.
std::vector<const Element*> Children(const Element& e, const char* name) {
    std::vector<const Element*> out;
    for (const Element& c : e.children)
        if (c.name == QLatin1String(name)) out.push_back(&c);
    return out;
}

class RecordingConsumer : public TLinkConsumer {
  public:
    bool LoadTypeDefs(const QByteArray& document) override {
        std::lock_guard lock(mutex);
        typeDefs = document;
        return true;
    }
    bool LoadMainDefs(const QByteArray& document) override {
        std::lock_guard lock(mutex);
        mainDefs = document;
        return true;
    }
    void CurrentValues(std::span<const TCurrentValueRec> records) override {
        std::lock_guard lock(mutex);
        // The span is only a view of the records, so the frame is copied to last beyond this call.
        frames.emplace_back(records.begin(), records.end());
    }
    std::mutex mutex;
    QByteArray typeDefs, mainDefs;
    std::vector<std::vector<TCurrentValueRec>> frames;
};

// The demo server on a port of its choosing, for one test.
class DemoServerProcess {
  public:
    // If the program does not start, prints nothing in time or prints another first line, address
    // stays empty, which the tests check before going on.
    explicit DemoServerProcess(const QString& port = QStringLiteral("0"), QStringList extra = {}) {
        test::StartChild(process, QStringLiteral(TERVANE_DEMO_SERVER),
                         QStringList{QStringLiteral("--port"), port} + extra);
        if (!process.waitForStarted(5000) || !process.waitForReadyRead(5000)) return;
        const QString line = QString::fromUtf8(process.readLine()).trimmed();
        if (line.startsWith(QStringLiteral("listening 127.0.0.1:"))) address = line.mid(10);
    }
    ~DemoServerProcess() {
        // The destructor waits for the end too, so the port is given up when the object goes; a
        // later server can then be started on the same one.
        process.kill();
        process.waitForFinished(5000);
    }
    QProcess process;
    QString address;
};

std::int32_t Le32(const QByteArray& b, qsizetype at) {
    std::int32_t v;
    // memcpy, because a field may start at an address that does not suit an int32. The caller must
    // keep at + 4 within the array.
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}
double LeDouble(const QByteArray& b, qsizetype at) {
    double v;
    std::memcpy(&v, b.constData() + at, 8);
    return v;
}

}  // namespace

TEST(DemoPlant, SampleDocumentsDescribeOneConsistentPlant) {
    const Element types = ParseDocument(ReadSample("typeDefs.xml"));
    const Element defs = ParseDocument(ReadSample("mainDefs.xml"));

    // Type id -> its input IDRegs.
    QMap<int, QSet<int>> typeInputs;
    for (const Element* device : Children(types, "Device")) {
        for (const char* single : {"MBusID", "MBusIDM_ORA", "Name"})
            EXPECT_EQ(Children(*device, single).size(), 1u) << single;
        // A missing id reads as 0: operator[] of a const map yields an empty text, and toInt makes
        // 0 of that. The outer operator[] does insert, so a type without inputs is known too.
        QSet<int>& inputs = typeInputs[device->values["id"].toInt()];
        for (const Element* in : Children(*device, "inUnit")) {
            inputs.insert(in->values["IDReg"].toInt());
            for (const char* child : {"Name", "PhUnit", "Reg", "Status", "Multiplier", "Point"})
                EXPECT_EQ(Children(*in, child).size(), 1u) << child;
            // Reals are written as integers: the reader takes the user's separator.
            bool integer = false;
            Children(*in, "Multiplier")[0]->text.toInt(&integer);
            EXPECT_TRUE(integer);
        }
    }
    EXPECT_GE(typeInputs.size(), 3);
    EXPECT_TRUE(typeInputs.contains(0));

    QMap<int, int> deviceType;
    for (const Element* dev : Children(defs, "Phdev")) {
        EXPECT_TRUE(typeInputs.contains(dev->values["typeID"].toInt()));
        EXPECT_EQ(dev->values["delFlag"], "0");
        EXPECT_FALSE(dev->values["AddDate"].isEmpty());
        EXPECT_FALSE(dev->values["DelDate"].isEmpty());
        deviceType[dev->values["id"].toInt()] = dev->values["typeID"].toInt();
    }
    EXPECT_GE(deviceType.size(), 3);
    EXPECT_LE(deviceType.size(), 6);

    QSet<int> channels;
    for (const Element* in : Children(defs, "InUnit")) {
        const int device = in->values["parID"].toInt();
        // Stops here for an unknown device, because deviceType[device] below would insert it with
        // type 0, a type that does exist, and the check could pass.
        ASSERT_TRUE(deviceType.contains(device));
        EXPECT_TRUE(typeInputs[deviceType[device]].contains(in->values["IDReg"].toInt()));
        bool minOk = false, maxOk = false;
        const double min = in->values["min"].toDouble(&minOk);
        const double max = in->values["max"].toDouble(&maxOk);
        EXPECT_TRUE(minOk && maxOk && min < max) << in->values["name"].toStdString();
        EXPECT_TRUE(QSet<QString>({"1", "10", "100", "1000"}).contains(in->values["PointValue"]));
        EXPECT_FALSE(in->values["PhUnit"].isEmpty());
        EXPECT_EQ(in->values["Deleted"], "0");
        channels.insert(in->values["id"].toInt());
    }
    EXPECT_GE(channels.size(), 10);
    EXPECT_LE(channels.size(), 20);

    const auto groups = Children(defs, "Group");
    EXPECT_GE(groups.size(), 2u);
    EXPECT_LE(groups.size(), 3u);
    for (const Element* group : groups) {
        EXPECT_FALSE(group->values["name"].isEmpty());
        for (const Element* member : Children(*group, "inUnit"))
            EXPECT_TRUE(channels.contains(member->values["id"].toInt()));
    }
}

TEST(DemoPlant, SampleDocumentsLoadIntoTheModel) {
    TcmdParms cmdParms;
    TTypeListV4 types;
    TMainDBParamsV4 root(&types, &cmdParms);
    // Types go first, since the devices in the main definitions refer to them by typeID.
    ASSERT_TRUE(LoadTypeDictionary(&types, ReadSample("typeDefs.xml")));
    ASSERT_TRUE(LoadMainDefinitions(&root, ReadSample("mainDefs.xml")));
    const auto units = root.Units();
    EXPECT_EQ(units->UnitCount(), 5);
    // These 14 numbers leave out 9 and 13; the link test expects as many records in one frame.
    for (std::int32_t number : {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 14, 15, 16})
        EXPECT_NE(units->FindInUnit(number, false), nullptr) << number;
    EXPECT_EQ(root.Groups()->GroupCount(), 3);
}

// The terminal's own settings file stays the user's: only the demo address
// moves to the top of the remembered list.
TEST(DemoServer, PutsItsAddressAtTheTopOfTheRememberedList) {
    struct Case {
        const char* trace;
        const char* before;  // nullptr: no file yet; "@" stands for the demo address
        const char* after;
    };
    // The expected lists show that an entry given in single quotes comes out in double ones, and
    // that an address already listed moves up instead of appearing twice.
    const Case cases[] = {
        {"no file", nullptr, "\"@\""},
        {"empty list", "", "\"@\""},
        {"others kept in order", "\"alpha:81\";'beta:9000'", "\"@\";\"alpha:81\";\"beta:9000\""},
        {"demo address moves up", "\"alpha:81\";\"@\";\"gamma:1\"",
         "\"@\";\"alpha:81\";\"gamma:1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("Tervane_Soft.ini"));
        // The port is known only once the server listens; a first run tells it.
        QString address;
        {
            // The inner block ends the probe before the real server asks for the same port.
            DemoServerProcess probe;
            address = probe.address;
        }
        ASSERT_FALSE(address.isEmpty());
        const QString port = address.section(QLatin1Char(':'), 1);
        if (c.before) {
            // Goes out of scope before the server starts, and QSettings writes its file at the
            // latest then.
            QSettings settings(ini, QSettings::IniFormat);
            settings.setValue(QStringLiteral("TCPpath"),
                              QString::fromUtf8(c.before).replace(QLatin1Char('@'), address));
            settings.setValue(QStringLiteral("recent/panel1"), QStringLiteral("/home/u/plant.pan"));
        }
        DemoServerProcess server(port, {QStringLiteral("--remember-in"), ini});
        ASSERT_EQ(server.address, address) << server.process.readAllStandardError().toStdString();
        // Read right after the listening line has come, so the server must have stored the list
        // before printing that line.
        QSettings settings(ini, QSettings::IniFormat);
        EXPECT_EQ(settings.value(QStringLiteral("TCPpath")).toString(),
                  QString::fromUtf8(c.after).replace(QLatin1Char('@'), address));
        if (c.before) {
            EXPECT_EQ(settings.value(QStringLiteral("recent/panel1")).toString(),
                      QStringLiteral("/home/u/plant.pan"));
        }
    }
}

TEST(DemoServer, LinkGoesOnlineReceivesValuesAndGetsACompleteReport) {
    TStatusLog::Instance().Clear();
    DemoServerProcess server;
    ASSERT_FALSE(server.address.isEmpty()) << server.process.readAllStandardError().toStdString();

    auto owned = std::make_unique<RecordingConsumer>();
    RecordingConsumer* consumer = owned.get();
    TtcpClient client(nullptr, nullptr, std::move(owned));
    ASSERT_EQ(client.Connect(server.address, 81), 0);
    client.StartLink();
    ASSERT_TRUE(WaitUntil([&] { return client.Link().State() == CS_ONLINE; }, 10000));
    // The reply to the request, then at least one pushed frame a second later.
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard lock(consumer->mutex);
            return consumer->frames.size() >= 2;
        },
        5000));
    {
        // Frames may keep arriving while this block reads, so the lock is held throughout.
        std::lock_guard lock(consumer->mutex);
        EXPECT_EQ(consumer->typeDefs, ReadSample("typeDefs.xml"));
        EXPECT_EQ(consumer->mainDefs, ReadSample("mainDefs.xml"));
        const auto& last = consumer->frames.back();
        EXPECT_EQ(last.size(), 14u);
        const TDateTime now = NowDateTime();
        // Times count in days, so 10.0 / 86400 allows 10 seconds.
        for (const TCurrentValueRec& r : last) EXPECT_NEAR(r.time, now, 10.0 / 86400);
    }

    // A day of channels 2 (it leaves its limits) and 5 (its sensor breaks now
    // and then), and a number the plant does not have.
    const TDateTime end = NowDateTime();
    const TDateTime start = end - 1.0;
    TEvent reply(TEvent::Mode::ManualReset);
    client.RequestQuery({2, 5, 99}, 0, start, end, &reply);
    ASSERT_TRUE(reply.WaitFor(std::chrono::seconds(10)));
    QFile file(client.ReplyFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray spool = file.readAll();
    file.close();
    QFile::remove(client.ReplyFileName());

    ASSERT_GE(spool.size(), 24);
    // The file opens with three 32-bit numbers: channel count, offset of the first record and
    // record size. The channel numbers follow in the order asked for, so with 3 channels the
    // header takes at least 12 + 4 * 3 = 24 bytes.
    const int n = Le32(spool, 0);
    const int dataOffset = Le32(spool, 4);
    const int recordSize = Le32(spool, 8);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(Le32(spool, 12), 2);
    EXPECT_EQ(Le32(spool, 16), 5);
    EXPECT_EQ(Le32(spool, 20), 99);
    ASSERT_GE(dataOffset, 12 + 4 * n);
    // A record is an 8-byte time and one 24-byte slot for each channel, here at least 8 + 24 * 3 =
    // 80 bytes.
    ASSERT_GE(recordSize, 8 + 24 * n);
    // Whole records only, about one a minute.
    ASSERT_EQ((spool.size() - dataOffset) % recordSize, 0);
    const int records = (spool.size() - dataOffset) / recordSize;
    // A day has 1440 minutes; 1400 leaves some room.
    EXPECT_GE(records, 1400);
    double previous = start;
    bool outOfLimits = false, deviceError = false;
    for (int r = 0; r < records; ++r) {
        const qsizetype at = dataOffset + qsizetype(r) * recordSize;
        const double time = LeDouble(spool, at);
        EXPECT_GE(time, previous);
        EXPECT_LE(time, end);
        previous = time;
        // Slot i starts at at + 8 + 24 * i with a byte that is 0 if there is no sample. Its status
        // lies 16 bytes further, so at + 24 for channel 2 and at + 48 for channel 5.
        EXPECT_NE(spool[at + 8], 0);           // channel 2: valid
        EXPECT_EQ(spool[at + 8 + 2 * 24], 0);  // channel 99: no sample
        const std::int32_t status2 = Le32(spool, at + 8 + 16);
        const std::int32_t status5 = Le32(spool, at + 8 + 24 + 16);
        // Gathered over the whole loop, because one hit anywhere in the day is enough.
        outOfLimits |= (status2 & 0x30000000) != 0;
        deviceError |= (status5 & 0xFFFF) != 0;
    }
    EXPECT_TRUE(outOfLimits);
    EXPECT_TRUE(deviceError);
    // The query must not have cost the link its connection.
    EXPECT_TRUE(client.Connected());
}
