#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/common/DateTimeCodec.h"
#include "core/common/versionInfo.h"

namespace tervane {

class TTcpConnection;

// Frame kinds of the server protocol.
enum TFrameKind : std::uint8_t {
    FRAME_LOGON = 1,
    FRAME_TYPE_DEFS = 2,
    FRAME_MAIN_DEFS = 3,
    FRAME_CURRENT_VALUES = 4,
    FRAME_QUERY = 5,
    FRAME_QUERY_DATA = 6,
};

// Capacities both sides keep to; anything larger from the server is refused.
constexpr std::uint32_t kMaxPayload = 500001;
constexpr std::uint32_t kMaxCurrentValues = 1001;
constexpr std::uint32_t kMaxQueryChannels = 1001;
constexpr std::size_t kFrameHeaderSize = 5;
constexpr std::size_t kLogonPayloadSize = 17;
constexpr std::size_t kCurrentValueRecSize = 24;
constexpr std::size_t kQueryHeaderSize = 21;
constexpr std::size_t kQueryDataHeaderSize = 5;

// One frame as read: kind, length and exactly length payload bytes.
struct TFrame {
    std::uint8_t kind = 0;
    std::uint32_t length = 0;
    QByteArray payload;
};

// One record of a current-values frame.
struct TCurrentValueRec {
    std::uint32_t channel = 0;
    TDateTime time = 0;
    double value = 0;
    std::int32_t status = 0;
};

// The query as it goes on the wire: period, flag and channel numbers.
struct TQueryBlock {
    TDateTime start = 0;
    TDateTime end = 0;
    std::uint8_t flag = 0;
    std::vector<std::uint32_t> channels;
};

// Little-endian access to byte buffers.
std::uint32_t GetLE32(const char* bytes);
std::int32_t GetLE32s(const char* bytes);
double GetLEDouble(const char* bytes);
void PutLE16(QByteArray& out, std::uint16_t value);
void PutLE32(QByteArray& out, std::uint32_t value);
void PutLEDouble(QByteArray& out, double value);

std::uint64_t CurrentValuesPayloadSize(std::uint32_t count);
std::uint64_t QueryPayloadSize(std::uint32_t count);

// Kind, length and payload in one buffer.
QByteArray EncodeFrame(std::uint8_t kind, const QByteArray& payload);
QByteArray LogonPayload(const TVersionWords& version);
QByteArray QueryPayload(const TQueryBlock& query);

// The payload decoders refuse what does not fit the frame (false).
// accepted: both words at offsets 8 and 12 are zero.
bool DecodeLogonReply(const QByteArray& payload, bool& accepted);
// At most kMaxCurrentValues records, all inside the payload.
bool DecodeCurrentValues(const QByteArray& payload, std::vector<TCurrentValueRec>& records);
// The chunk lies inside the payload; data points into it.
bool DecodeQueryData(const QByteArray& payload, bool& last, const char*& data,
                     std::uint32_t& length);

enum class TFrameRead {
    None,         // no kind byte within the poll time
    Frame,        // a whole frame
    Closed,       // the connection is gone (peer close or socket error)
    TooLong,      // a length over kMaxPayload; nothing of the payload read
    BodyTimeout,  // the rest of the frame did not come in time
};

// Waits kindWaitMs for the kind byte, then at most bodyTimeoutMs for the
// length and the payload. On anything but Frame the frame holds kind 0 and
// length 0, except TooLong, which keeps both for the report.
TFrameRead ReadFrame(TTcpConnection& connection, TFrame& frame, int kindWaitMs, int bodyTimeoutMs);
// Writes the frame in one piece; a failure disconnects. False on failure.
[[nodiscard]] bool WriteFrame(TTcpConnection& connection, std::uint8_t kind,
                              const QByteArray& payload, int timeoutMs);

}  // namespace tervane
