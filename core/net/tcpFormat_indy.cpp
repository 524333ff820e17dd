/*
 * Turns protocol data into little-endian bytes and back, and moves whole frames over a connection.
 * A frame is one kind byte, a 32-bit length and the payload. On the way out, WriteFrame has
 * EncodeFrame put that header before a payload and sends the result. On the way in, ReadFrame
 * fills a TFrame, whose payload a decoder then takes apart after checking its size. Nothing is
 * kept here between calls; only the connection's place in the byte stream links them.
 */
#include "core/net/tcpFormat_indy.h"

#include <cstring>

#include "core/net/TcpConnection.h"

namespace tervane {

// Reads through unsigned char because a signed char of 0x80 or more would spread its sign over the
// upper bits. The caller must provide four readable bytes. 01 02 00 00 gives 513 on a host of
// either byte order.
std::uint32_t GetLE32(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

std::int32_t GetLE32s(const char* bytes) {
    return static_cast<std::int32_t>(GetLE32(bytes));
}

double GetLEDouble(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
    double value;
    // Copies the bit pattern; a cast would convert the integer's numeric value instead.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void PutLE16(QByteArray& out, std::uint16_t value) {
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

void PutLE32(QByteArray& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.append(char((value >> (8 * i)) & 0xFF));
}

void PutLEDouble(QByteArray& out, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) out.append(char((bits >> (8 * i)) & 0xFF));
}

// Works in 64 bits so that no 32-bit count can wrap the product. Two records need 2 * 24 + 4 = 52
// bytes.
std::uint64_t CurrentValuesPayloadSize(std::uint32_t count) {
    return kCurrentValueRecSize * std::uint64_t(count) + 4;
}

std::uint64_t QueryPayloadSize(std::uint32_t count) {
    return 4 * std::uint64_t(count) + kQueryHeaderSize;
}

QByteArray EncodeFrame(std::uint8_t kind, const QByteArray& payload) {
    QByteArray out;
    out.reserve(kFrameHeaderSize + payload.size());
    out.append(char(kind));
    PutLE32(out, static_cast<std::uint32_t>(payload.size()));
    out.append(payload);
    return out;
}

QByteArray LogonPayload(const TVersionWords& version) {
    QByteArray out;
    PutLE16(out, version.major);
    PutLE16(out, version.minor);
    PutLE16(out, version.release);
    PutLE16(out, version.build);
    PutLE32(out, 0);
    PutLE32(out, 0);
    out.append('\0');
    return out;
}

QByteArray QueryPayload(const TQueryBlock& query) {
    // Channels after the first 1001 are left out, and the shortened count is the one written, so
    // count and list agree.
    const std::size_t count = std::min<std::size_t>(query.channels.size(), kMaxQueryChannels);
    QByteArray out;
    out.reserve(static_cast<qsizetype>(QueryPayloadSize(static_cast<std::uint32_t>(count))));
    PutLEDouble(out, query.start);
    PutLEDouble(out, query.end);
    out.append(char(query.flag));
    PutLE32(out, static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) PutLE32(out, query.channels[i]);
    return out;
}

// The result tells only whether the reply was long enough. The server's answer is in accepted,
// which stays untouched on false.
bool DecodeLogonReply(const QByteArray& payload, bool& accepted) {
    if (payload.size() < 16) return false;
    accepted = GetLE32(payload.constData() + 8) == 0 && GetLE32(payload.constData() + 12) == 0;
    return true;
}

bool DecodeCurrentValues(const QByteArray& payload, std::vector<TCurrentValueRec>& records) {
    records.clear();
    if (payload.size() < 4) return false;
    const std::uint32_t count = GetLE32(payload.constData());
    // Both checks come before reserve and the loop, so a bad count costs no memory and no read
    // leaves the payload. Bytes after the last record are ignored.
    if (count > kMaxCurrentValues) return false;
    if (CurrentValuesPayloadSize(count) > static_cast<std::uint64_t>(payload.size())) return false;
    records.reserve(count);
    const char* p = payload.constData() + 4;
    for (std::uint32_t i = 0; i < count; ++i, p += kCurrentValueRecSize) {
        records.push_back({GetLE32(p), GetLEDouble(p + 4), GetLEDouble(p + 12), GetLE32s(p + 20)});
    }
    return true;
}

bool DecodeQueryData(const QByteArray& payload, bool& last, const char*& data,
                     std::uint32_t& length) {
    if (payload.size() < static_cast<qsizetype>(kQueryDataHeaderSize)) return false;
    const std::uint32_t l = GetLE32(payload.constData() + 1);
    // The subtraction is unsigned; the header check above keeps it from wrapping. In a 12-byte
    // payload the chunk can have at most 7 bytes.
    if (l > payload.size() - kQueryDataHeaderSize) return false;
    last = payload[0] != 0;
    data = payload.constData() + kQueryDataHeaderSize;
    length = l;
    return true;
}

// After None the stream still stands between two frames and the call can be repeated. After
// TooLong or BodyTimeout it stands inside one, so another call would take leftover bytes for a
// kind.
TFrameRead ReadFrame(TTcpConnection& connection, TFrame& frame, int kindWaitMs, int bodyTimeoutMs) {
    using Clock = TTcpConnection::Clock;
    using TIo = TTcpConnection::TIo;
    frame.kind = 0;
    frame.length = 0;
    frame.payload.resize(0);
    std::uint8_t kind = 0;
    switch (connection.ReadExact(&kind, 1, Clock::now() + std::chrono::milliseconds(kindWaitMs))) {
        case TIo::Timeout:
            return TFrameRead::None;
        case TIo::Closed:
            return TFrameRead::Closed;
        case TIo::Ok:
            break;
    }
    // Once a frame has begun, the rest must follow within the body time-out.
    const auto deadline = Clock::now() + std::chrono::milliseconds(bodyTimeoutMs);
    char lengthBytes[4];
    switch (connection.ReadExact(lengthBytes, sizeof lengthBytes, deadline)) {
        case TIo::Timeout:
            return TFrameRead::BodyTimeout;
        case TIo::Closed:
            return TFrameRead::Closed;
        case TIo::Ok:
            break;
    }
    const std::uint32_t length = GetLE32(lengthBytes);
    // Tested before the resize, so an absurd length never leads to an allocation.
    if (length > kMaxPayload) {
        frame.kind = kind;
        frame.length = length;
        return TFrameRead::TooLong;
    }
    frame.payload.resize(length);
    if (length > 0) {
        switch (connection.ReadExact(frame.payload.data(), length, deadline)) {
            case TIo::Timeout:
                // Drops the partly filled buffer, so that the payload agrees with the length of 0.
                frame.payload.resize(0);
                return TFrameRead::BodyTimeout;
            case TIo::Closed:
                frame.payload.resize(0);
                return TFrameRead::Closed;
            case TIo::Ok:
                break;
        }
    }
    frame.kind = kind;
    frame.length = length;
    return TFrameRead::Frame;
}

bool WriteFrame(TTcpConnection& connection, std::uint8_t kind, const QByteArray& payload,
                int timeoutMs) {
    if (static_cast<std::uint64_t>(payload.size()) > kMaxPayload) return false;
    const QByteArray frame = EncodeFrame(kind, payload);
    const auto deadline = TTcpConnection::Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (connection.WriteAll(frame.constData(), static_cast<std::size_t>(frame.size()), deadline) ==
        TTcpConnection::TIo::Ok)
        return true;
    // Part of the frame may already be sent, and the peer would read a following frame as the rest
    // of it. An oversized payload is refused earlier, with the connection left open.
    connection.Disconnect();
    return false;
}

}  // namespace tervane
