/*
 * Simulates a plant whose readings are computed from the clock and serves them over TCP in frames
 * of one kind byte, a four-byte little-endian length and a payload. Bytes from a socket collect in
 * its Client record until Read can cut a whole frame, which Handle answers directly or passes to
 * Answer for a history query. Live values and history both come from Plant::At, so a reading sent
 * live and one computed later for the same moment agree. A timer drives Push, which repeats the
 * current values to clients that have asked for them. The work runs from Qt signals, so an event
 * loop must be running.
 */
#include "tools/demo-server/DemoServer.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace demo {
namespace {

// Largest payload accepted from a client. Read checks it before waiting for the rest of a frame,
// so a huge length never makes the input buffer grow to match.
constexpr std::uint32_t kMaxPayload = 500001;
constexpr std::uint32_t kMaxChannels = 1001;
constexpr qsizetype kChunkSize = 64 * 1024;
// Upper bound for a query's span divided by its step. At one record a minute it is reached after
// 1,200,000 seconds, a little under 14 days.
constexpr int kMaxRecords = 20000;
constexpr double kSecsPerDay = 86400.0;

// Shifting instead of copying memory fixes the byte order whatever the host uses: 0x01020304 is
// appended as 04 03 02 01.
void PutLE32(QByteArray& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

// The bit pattern is copied with memcpy, because reading a double through an integer pointer is
// undefined behaviour. The eight bytes then go out lowest first.
void PutDouble(QByteArray& out, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) out.append(char((bits >> (8 * i)) & 0xFF));
}

// The caller must guarantee four readable bytes at p. They are read as unsigned char because a
// plain char of 0xFF can be -1, whose sign bits would spill over the higher bytes.
std::uint32_t GetLE32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

// Reverses PutDouble and needs eight readable bytes. It starts at the highest byte and shifts, so
// b[0] ends in the lowest position.
double GetDouble(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Small, repeatable noise in [-1, 1] per channel and second.
double Noise(std::uint32_t channel, std::int64_t second) {
    // The product is formed before the exclusive or, so the channel number lands in the upper half
    // of an already spread second. Unsigned arithmetic makes the overflow well defined.
    std::uint64_t x =
        std::uint64_t(second) * 0x9E3779B97F4A7C15ull ^ (std::uint64_t(channel) << 32);
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    // The remainder runs from 0 to 20000, so the result moves in steps of 0.0001: 0 gives -1,
    // 10000 gives 0 and 20000 gives 1.
    return double(x % 20001) / 10000.0 - 1.0;
}

// Device errors that come and go: channel, code, cycle and length in seconds.
struct ErrorEpisode {
    std::uint32_t channel;
    std::int32_t code;
    int cycle;
    int length;
};
// At applies an episode while the second modulo cycle is below length. For the first entry, a
// second with remainder 10 of 420 reports error 1, and one with remainder 50 reads normally again.
constexpr ErrorEpisode kEpisodes[] = {
    {5, 1, 420, 45},   // boiler supply: sensor break
    {3, 2, 660, 30},   // warehouse temperature: sensor short circuit
    {15, 5, 900, 60},  // load current: phase missing
};

// Status flags of a spool sample.
constexpr std::int32_t kBelowMin = 0x10000000;
// Spool sets these flags only when the reading has no device error, so a status is either an error
// code or one flag, not a mix.
constexpr std::int32_t kAboveMax = 0x20000000;

}  // namespace

double NowDays() {
    const QDateTime local = QDateTime::currentDateTime();
    // The wall-clock reading, as if it were UTC: local days since the epoch.
    const QDateTime wall(local.date(), local.time(), Qt::UTC);
    // 25569 is the number of days from 1899-12-30 to 1970-01-01, so noon on the latter date gives
    // 25569.5. Being wall-clock time, the result jumps when daylight saving begins or ends.
    return double(wall.toMSecsSinceEpoch()) / (kSecsPerDay * 1000.0) + 25569.0;
}

// Reads the InUnit elements that are direct children of the root. Missing or unreadable numeric
// attributes become 0. After a false return the channel list may be empty or partly filled, so the
// plant must not be used then.
bool Plant::Load(const QByteArray& mainDefs, QString& error) {
    channels_.clear();
    QXmlStreamReader xml(mainDefs);
    if (xml.readNextStartElement()) {
        // The root: walk its children.
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("InUnit")) {
                const auto a = xml.attributes();
                Channel c;
                c.number = a.value(QLatin1String("id")).toUInt();
                c.name = a.value(QLatin1String("name")).toString();
                c.min = a.value(QLatin1String("min")).toDouble();
                c.max = a.value(QLatin1String("max")).toDouble();
                // The divisor is at least 1 because At divides by it; a missing PointValue would
                // otherwise give 0.
                c.divisor = std::max(1, a.value(QLatin1String("PointValue")).toInt());
                // Number 0 is what a missing or malformed id converts to, so such an element is
                // dropped.
                if (c.number != 0) channels_.push_back(c);
            }
            // Moves past the end of this child. Without it the next readNextStartElement would
            // descend into the child, or stop at its end tag and finish the loop early.
            xml.skipCurrentElement();
        }
    }
    // The loop also ends quietly on malformed XML, so the error is checked after it, and before
    // the test for an empty list, to report the real cause.
    if (xml.hasError()) {
        error = xml.errorString();
        return false;
    }
    if (channels_.empty()) {
        error = QStringLiteral("no InUnit elements");
        return false;
    }
    return true;
}

// A linear search; with duplicate numbers the first channel wins. The pointer refers into
// channels_ and is invalid after the next Load or once the plant is moved or destroyed.
const Channel* Plant::Find(std::uint32_t number) const {
    for (const Channel& c : channels_)
        if (c.number == number) return &c;
    return nullptr;
}

// Depends on nothing but its arguments and constants, which is what lets history be computed on
// demand instead of stored. An error episode takes precedence and yields the value 0 with its
// code.
Plant::Reading Plant::At(const Channel& channel, double time) const {
    const double seconds = time * kSecsPerDay;
    const auto second = static_cast<std::int64_t>(std::floor(seconds));
    for (const ErrorEpisode& e : kEpisodes) {
        if (e.channel == channel.number && second % e.cycle < e.length) return {0.0, e.code};
    }
    const double centre = (channel.min + channel.max) / 2;
    const double half = (channel.max - channel.min) / 2;
    // Some channels stay inside their limits, some leave them now and then.
    static constexpr double kSwing[] = {0.55, 0.8, 1.15, 0.7};
    // The peak distance from the centre, in units of half, is swing * 0.85 + 0.15 + 0.01. A swing
    // of 1.15 gives 1.1375 and can cross the limits, while 0.8 gives 0.84 and cannot. So the
    // channels that leave their range are those whose number has remainder 2 when divided by 4.
    const double swing = kSwing[channel.number % 4];
    // Each number gets its own period, for instance 227 seconds for channel 1 and 321 for channel
    // 3, so the curves drift apart. A weaker wave of one hour lies on top.
    const double period = 180.0 + 47.0 * channel.number;
    const double phase = channel.number * 0.9;
    constexpr double twoPi = 2 * std::numbers::pi;
    double v = centre + half * (swing * 0.85 * std::sin(twoPi * seconds / period + phase) +
                                0.15 * std::sin(twoPi * seconds / 3600.0 + phase * 2));
    v += 0.01 * half * Noise(channel.number, second);
    // Rounds to the channel's resolution: with divisor 10, 21.37 becomes 21.4.
    v = std::round(v * channel.divisor) / channel.divisor;
    return {v, 0};
}

// The definitions are kept as bytes and sent unchanged, so the plant must have been loaded from
// the same mainDefs or the values would not match the channels the client was told about.
Server::Server(Plant plant, QByteArray typeDefs, QByteArray mainDefs, QObject* parent)
    : QObject(parent),
      plant_(std::move(plant)),
      typeDefs_(std::move(typeDefs)),
      mainDefs_(std::move(mainDefs)) {
    connect(&server_, &QTcpServer::newConnection, this, &Server::Accept);
    connect(&pushTimer_, &QTimer::timeout, this, &Server::Push);
    pushTimer_.start(1000);
}

// Binds to the loopback address alone. With port 0 the system picks a port, which Port() reports
// afterwards.
bool Server::Listen(quint16 port) {
    return server_.listen(QHostAddress::LocalHost, port);
}

void Server::Accept() {
    // One newConnection signal may stand for several waiting connections, hence the loop until
    // none is left.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // The record is owned through clients_ and captured as a raw pointer by the readyRead
        // handler, so it has to live until Forget removes it.
        auto* client = new Client{socket, {}, false};
        clients_.append(client);
        socket->setParent(this);
        // Turns off the delay that gathers small writes, so short frames leave promptly.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        qInfo("client %s:%u connected", qPrintable(socket->peerAddress().toString()),
              socket->peerPort());
        connect(socket, &QTcpSocket::readyRead, this, [this, client] { Read(client); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Forget(socket); });
    }
}

// Runs from the socket's own disconnected signal. The record can be deleted at once, but the
// socket is still in use further up the call stack and is therefore released with deleteLater.
void Server::Forget(QTcpSocket* socket) {
    for (qsizetype i = 0; i < clients_.size(); ++i) {
        if (clients_[i]->socket == socket) {
            delete clients_[i];
            clients_.removeAt(i);
            break;
        }
    }
    qInfo("client disconnected");
    socket->deleteLater();
}

// TCP keeps no message borders: one call may deliver part of a frame or several. Whole frames are
// handled in order and the remainder stays in input for the next call. A header announcing 21
// bytes waits until 26 are there.
void Server::Read(Client* client) {
    client->input.append(client->socket->readAll());
    while (client->input.size() >= 5) {
        const auto kind = static_cast<std::uint8_t>(client->input[0]);
        const std::uint32_t length = GetLE32(client->input.constData() + 1);
        if (length > kMaxPayload) {
            qWarning("frame of %u bytes refused; closing", length);
            // Disconnecting can emit disconnected immediately, and Forget then deletes the client,
            // so nothing may touch it after this call.
            client->socket->disconnectFromHost();
            return;
        }
        if (client->input.size() < qsizetype(5 + length)) return;
        // The payload is copied out before its bytes are removed from the buffer, so Handle works
        // on data of its own.
        const QByteArray payload = client->input.mid(5, length);
        client->input.remove(0, 5 + length);
        Handle(client, kind, payload);
    }
}

// Header and payload are joined and written in one call; a 17-byte payload makes a 22-byte frame.
void Server::SendFrame(Client* client, std::uint8_t kind, const QByteArray& payload) {
    QByteArray frame;
    frame.reserve(5 + payload.size());
    frame.append(char(kind));
    PutLE32(frame, std::uint32_t(payload.size()));
    frame.append(payload);
    client->socket->write(frame);
}

// Replies carry the kind of their request, except that a query of kind 5 is answered with frames
// of kind 6. Unknown kinds are ignored and the connection stays open.
void Server::Handle(Client* client, std::uint8_t kind, const QByteArray& payload) {
    switch (kind) {
        case 1: {  // log-on: every version is welcome here
            // Echoes the first eight bytes of the request, padded with zeros when it is shorter.
            // With the nine zero bytes that follow, the reply is 17 bytes long in every case.
            QByteArray reply = payload.left(8).leftJustified(8, '\0');
            PutLE32(reply, 0);
            PutLE32(reply, 0);
            reply.append('\0');
            SendFrame(client, 1, reply);
            break;
        }
        case 2:
            SendFrame(client, 2, typeDefs_);
            break;
        case 3:
            SendFrame(client, 3, mainDefs_);
            break;
        case 4:
            // From now on Push includes this client. The values are also sent right here, so it
            // need not wait up to a second for the next tick.
            client->wantsValues = true;
            for (const QByteArray& values : CurrentValues(NowDays())) SendFrame(client, 4, values);
            break;
        case 5:
            Answer(client, payload);
            break;
        default:
            break;
    }
}

// The request holds the start at byte 0, the end at byte 8, the channel count at byte 17 and the
// numbers from byte 21, so two channels need 29 bytes. A request that is too short or names too
// many channels gets no reply.
void Server::Answer(Client* client, const QByteArray& payload) {
    if (payload.size() < 21) return;
    const double start = GetDouble(payload.constData());
    const double end = GetDouble(payload.constData() + 8);
    const std::uint32_t count = GetLE32(payload.constData() + 17);
    // The count is limited first, which keeps 4 * count small enough not to overflow in the size
    // check after it.
    if (count > kMaxChannels || payload.size() < qsizetype(21 + 4 * count)) return;
    std::vector<std::uint32_t> channels;
    for (std::uint32_t i = 0; i < count; ++i)
        channels.push_back(GetLE32(payload.constData() + 21 + 4 * i));
    const QByteArray spool = Spool(start, end, channels);
    qInfo("query of %u channels: %lld bytes", count, static_cast<long long>(spool.size()));
    qsizetype offset = 0;
    // Each chunk starts with a byte that is 1 on the last one, then its length. A spool of 150000
    // bytes goes out as 65536, 65536 and 18928 bytes.
    do {
        const qsizetype n = std::min(kChunkSize, spool.size() - offset);
        QByteArray chunk;
        chunk.append(char(offset + n >= spool.size() ? 1 : 0));
        PutLE32(chunk, std::uint32_t(n));
        chunk.append(spool.constData() + offset, n);
        SendFrame(client, 6, chunk);
        offset += n;
    } while (offset < spool.size());
}

// Each payload is a count followed by 24 bytes per channel: number, time, value and error code.
// With 2500 channels there are three payloads, of 1000, 1000 and 500 values, all carrying the same
// time.
std::vector<QByteArray> Server::CurrentValues(double now) const {
    std::vector<QByteArray> frames;
    const std::vector<Channel>& channels = plant_.Channels();
    for (std::size_t first = 0; first < channels.size(); first += kMaxFrameValues) {
        const std::size_t end = std::min(channels.size(), first + kMaxFrameValues);
        QByteArray out;
        PutLE32(out, std::uint32_t(end - first));
        for (std::size_t i = first; i < end; ++i) {
            const Channel& c = channels[i];
            const Plant::Reading r = plant_.At(c, now);
            PutLE32(out, c.number);
            PutDouble(out, now);
            PutDouble(out, r.value);
            PutLE32(out, std::uint32_t(r.errorCode));
        }
        frames.push_back(std::move(out));
    }
    return frames;
}

// Edits the definitions as text, so everything already there keeps its exact form. mainDefs is
// replaced only on success; asking for exactly the present number of channels leaves the content
// as it is.
bool WidenPlant(QByteArray& mainDefs, int channels, QString& error) {
    // The sample's two-channel room sensor (type 3), as its first devices.
    constexpr int kType = 3;
    constexpr int kPerDevice = 2;
    constexpr qsizetype kMaxDocument = 500000;  // what one frame may carry
    QString text = QString::fromUtf8(mainDefs);
    const QRegularExpression deviceId(QStringLiteral("<Phdev id=\"(\\d+)\""));
    // The space before id matters: without it the pattern could match the end of another
    // attribute's name. Matching is case-sensitive, so the lower-case inUnit entries of groups are
    // not taken for channels.
    const QRegularExpression numberId(QStringLiteral("<(?:InUnit|OutUnit)[^>]* id=\"(\\d+)\""));
    const QRegularExpression groupId(QStringLiteral("<Group id=\"(\\d+)\""));
    // Reads text as it is at the time of the call, so the highest numbers must be taken before
    // anything is inserted.
    auto highest = [&](const QRegularExpression& re, int& count) {
        int top = 0;
        count = 0;
        for (auto it = re.globalMatch(text); it.hasNext(); ++count)
            top = std::max(top, it.next().captured(1).toInt());
        return top;
    };
    int devices = 0, numbers = 0, groups = 0;
    int lastDevice = highest(deviceId, devices);
    int lastNumber = highest(numberId, numbers);
    const int lastGroup = highest(groupId, groups);
    const int present = int(text.count(QStringLiteral("<InUnit ")));
    if (channels < present) {
        error = QStringLiteral("the sample plant has %1 channels already").arg(present);
        return false;
    }
    QString phdevs, inUnits, members;
    // The inner loop advances made, so the last device may get one channel only. Going from 15 to
    // 20 channels creates three devices with two, two and one.
    for (int made = present; made < channels;) {
        const int device = ++lastDevice;
        // The address expression stays within 1 to 247: device 246 gets 247, and device 247 starts
        // again at 1.
        phdevs += QStringLiteral(
                      "  <Phdev id=\"%1\" typeID=\"%2\" MBaddr=\"%3\" delFlag=\"0\" "
                      "AddDate=\"3/2/2025 8:15:00 AM\" DelDate=\"1/1/2000\" name=\"Room %1\"/>\n")
                      .arg(device)
                      .arg(kType)
                      .arg(1 + device % 247);
        for (int reg = 1; reg <= kPerDevice && made < channels; ++reg, ++made) {
            const int number = ++lastNumber;
            const bool temperature = reg == 1;
            // Both strings go into a single arg call, which fills %4 and %5 together. The % in %RH
            // is not followed by a digit, so the later calls for the limits leave it alone.
            inUnits +=
                QStringLiteral(
                    "  <InUnit parID=\"%1\" IDReg=\"%2\" Deleted=\"0\" UState=\"0\" "
                    "id=\"%3\" name=\"Room %1 %4\" PhUnit=\"%5\" PointValue=\"10\" "
                    "min=\"%6\" max=\"%7\" disp=\"0\"/>\n")
                    .arg(device)
                    .arg(reg)
                    .arg(number)
                    .arg(temperature ? QStringLiteral("temperature") : QStringLiteral("humidity"),
                         temperature ? QStringLiteral("°C") : QStringLiteral("%RH"))
                    .arg(temperature ? 18 : 30)
                    .arg(temperature ? 26 : 65);
            members += QStringLiteral("    <inUnit id=\"%1\"/>\n").arg(number);
        }
    }
    if (!phdevs.isEmpty()) {
        // Devices after the last device, channels after the last channel,
        // the group after the last element.
        const qsizetype afterDevices =
            text.indexOf(QLatin1Char('\n'), text.lastIndexOf(QStringLiteral("<Phdev "))) + 1;
        text.insert(afterDevices, phdevs);
        // Searched again after the devices went in, because that insertion moved everything behind
        // it.
        const qsizetype afterChannels =
            text.indexOf(QLatin1Char('\n'), text.lastIndexOf(QStringLiteral("<InUnit "))) + 1;
        text.insert(afterChannels, inUnits);
        const qsizetype end = text.lastIndexOf(QStringLiteral("</MainDefinitions>"));
        text.insert(end, QStringLiteral("  <Group id=\"%1\" name=\"Rooms\">\n%2  </Group>\n")
                             .arg(lastGroup + 1)
                             .arg(members));
    }
    const QByteArray widened = text.toUtf8();
    // The limit counts UTF-8 bytes, not characters; the degree sign alone takes two.
    if (widened.size() > kMaxDocument) {
        error = QStringLiteral("%1 channels do not fit the definitions frame").arg(channels);
        return false;
    }
    mainDefs = widened;
    return true;
}

// Builds a header of three numbers and the channel list, then fixed-size records of a time and 24
// bytes per channel. For two channels the data starts at byte 20 and a record has 56 bytes. An
// unusable period gives the header alone.
QByteArray Server::Spool(double start, double end,
                         const std::vector<std::uint32_t>& channels) const {
    const auto n = std::uint32_t(channels.size());
    const std::uint32_t dataOffset = 12 + 4 * n;
    const std::uint32_t recordSize = 8 + 24 * n;
    QByteArray out;
    PutLE32(out, n);
    PutLE32(out, dataOffset);
    PutLE32(out, recordSize);
    for (std::uint32_t number : channels) PutLE32(out, number);

    // One record a minute (coarser for long periods), none in the future.
    const double last = std::min(end, NowDays());
    // Written as a negated comparison so that a NaN in start or end also ends here, as does an end
    // before the start.
    if (!(last >= start) || !std::isfinite(start)) return out;
    const double span = (last - start) * kSecsPerDay;
    // Doubles until the record limit holds. For 30 days, 60 and 120 seconds would give 43200 and
    // 21600 records, so the step becomes 240 with 10800.
    double step = 60.0;
    while (span / step > kMaxRecords) step *= 2;
    // Starts on a multiple of the step, so queries with different starts but the same step hit the
    // same moments. With a step of 60, second 130 moves up to 180.
    const double firstSecond = std::ceil(start * kSecsPerDay / step) * step;
    for (double s = firstSecond; s <= last * kSecsPerDay; s += step) {
        const double time = s / kSecsPerDay;
        PutDouble(out, time);
        for (std::uint32_t number : channels) {
            // A number the plant does not know keeps its 24 zero bytes, since leaving it out would
            // shift the later channels in the record.
            QByteArray sample(24, '\0');
            const Channel* c = plant_.Find(number);
            if (c != nullptr) {
                const Plant::Reading r = plant_.At(*c, time);
                std::int32_t status = r.errorCode;
                // A value exactly on a limit is not flagged. The second test sees the status set
                // by the first.
                if (status == 0 && r.value < c->min) status = kBelowMin;
                if (status == 0 && r.value > c->max) status = kAboveMax;
                QByteArray fields;
                PutDouble(fields, r.value);
                PutLE32(fields, std::uint32_t(status));
                // Byte 0 marks a filled sample; the value goes to bytes 8 to 15 and the status to
                // 16 to 19.
                sample[0] = 1;
                sample.replace(8, fields.size(), fields);
            }
            out.append(sample);
        }
    }
    return out;
}

void Server::Push() {
    const double now = NowDays();
    std::vector<QByteArray> values;
    for (Client* client : clients_) {
        if (!client->wantsValues) continue;
        // Computed once per tick, and only when some client wants values. The clients then receive
        // identical frames.
        if (values.empty()) values = CurrentValues(now);
        for (const QByteArray& frame : values) SendFrame(client, 4, frame);
    }
}

}  // namespace demo
