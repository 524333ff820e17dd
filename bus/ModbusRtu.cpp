// Modbus RTU master over a termios serial port: the entry points of
// modbus.h. Plain C++ without Qt, so the library stands on its own beside the
// program.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bus/modbus.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Handles run from 0 to 15. The slots are a fixed array, so a seventeenth open while all are taken
// fails instead of growing the table.
constexpr int kMaxMasters = 16;
constexpr int kDefaultTimeoutMs = 1000;
constexpr int kMaxTimeoutMs = 60000;
constexpr int kDefaultRetries = 2;
constexpr int kMaxRetries = 20;
constexpr int kDefaultCharSpace = 4;  // 3.5 character times, rounded up
constexpr int kMaxCharSpace = 64;
constexpr int kDefaultBaud = 9600;
// One start bit, eight data bits and one stop bit. CharsTime relies on it, so a change of line
// format in OpenPort must change this too.
constexpr int kBitsPerChar = 10;  // 8N1
// A bad frame ends the wait once the line has been quiet this long: USB
// adapters deliver bytes in bursts up to 16 ms apart, so a real RTU gap of
// 3.5 characters would cut answers short.
constexpr milliseconds kMinFrameSilence{20};
// Above this size Attempt keeps only the newest 512 bytes. The longest answer Scan accepts is 5 +
// 250 = 255 bytes, so one still arriving fits in that tail.
constexpr size_t kMaxRxBuffer = 1024;
// 125 registers make 250 data bytes, which still fit the answer's one-byte count. The write limit
// below is lower because a write request carries more header: 7 + 246 + 2 CRC bytes = 255.
constexpr int kMaxReadCount = 125;
constexpr int kMaxWriteCount = 123;

// Precomputes, for each byte value, the effect of shifting its eight bits through the CRC, so that
// Crc16 needs one lookup per byte. Entry 128 shifts down to 1 in seven steps, and the eighth
// yields 0xA001; entry 1 ends as 0xC0C1.
constexpr std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<uint16_t>(crc >> 1);
        }
        table[i] = crc;
    }
    return table;
}
constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

// The low byte of the running CRC mixed with the next data byte picks the table entry; the high
// byte moves down. With length 0 the start value 0xFFFF comes back unchanged.
uint16_t Crc16(const uint8_t* data, size_t length) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ data[i]) & 0xFF]);
    return crc;
}

// Registers, counts and values travel high byte first: 300 (0x012C) is appended as 0x01, 0x2C. The
// CRC has the opposite order, so it must not go through here.
void AppendWord(std::vector<uint8_t>& frame, uint16_t word) {
    frame.push_back(static_cast<uint8_t>(word >> 8));
    frame.push_back(static_cast<uint8_t>(word & 0xFF));
}

// Covers everything in the frame so far, so it must be the last thing appended. The low byte goes
// first, as CrcMatches expects.
void AppendCrc(std::vector<uint8_t>& frame) {
    const uint16_t crc = Crc16(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
}

// The last two bytes are the received CRC and the rest is what it covers. The length must be at
// least 2, or the subtraction wraps; Scan passes 5 or more.
bool CrcMatches(const uint8_t* frame, size_t length) {
    const uint16_t crc = Crc16(frame, length - 2);
    return frame[length - 2] == (crc & 0xFF) && frame[length - 1] == (crc >> 8);
}

// Termios takes its own speed constants rather than plain numbers, hence the table. On an
// unsupported rate speed is left unset, so callers must test the result first. ModbusLineSpeed in
// the header lists the same rates and has to change along with this one.
bool SpeedOf(int baud, speed_t& speed) {
    switch (baud) {
        case 110:
            speed = B110;
            return true;
        case 300:
            speed = B300;
            return true;
        case 600:
            speed = B600;
            return true;
        case 1200:
            speed = B1200;
            return true;
        case 2400:
            speed = B2400;
            return true;
        case 4800:
            speed = B4800;
            return true;
        case 9600:
            speed = B9600;
            return true;
        case 19200:
            speed = B19200;
            return true;
        case 38400:
            speed = B38400;
            return true;
        case 57600:
            speed = B57600;
            return true;
        case 115200:
            speed = B115200;
            return true;
        case 230400:
            speed = B230400;
            return true;
        default:
            return false;
    }
}

// "\\.\COM<n>" or "COM<n>" -> /dev/ttyS<n-1>; an absolute path stays; anything
// else names no port.
std::string DevicePath(const char* portName) {
    if (portName == nullptr || portName[0] == '\0') return {};
    std::string name(portName);
    if (name[0] == '/') return name;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. "\\.\COM10" becomes "COM10" and ends as /dev/ttyS9.
    if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
    // "COM" plus one to three digits. The bound also keeps the number below 1000, so the sum
    // further down cannot overflow.
    if (name.size() < 4 || name.size() > 6) return {};
    for (int i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return {};
    }
    int number = 0;
    for (size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return {};
        number = number * 10 + (name[i] - '0');
    }
    // COM0 would give the index -1, so numbering starts at 1; COM256 maps to ttyS255.
    if (number < 1 || number > 256) return {};
    char path[32];
    std::snprintf(path, sizeof path, "/dev/ttyS%d", number - 1);
    return path;
}

// Time the line needs for this many characters, rounded down to a microsecond: 8 characters at
// 9600 baud take 8333. The product is formed in 64 bits because 255 characters already exceed a
// 32-bit int before the division. The baud rate must not be zero; masters hold only the default or
// a rate that ApplySpeed accepted.
microseconds CharsTime(size_t chars, int baud) {
    return microseconds(static_cast<int64_t>(chars) * kBitsPerChar * 1000000 / baud);
}

// What an answer must look like to be taken for the request just sent.
struct Expectation {
    // Address 0 marks a broadcast: Attempt then returns as soon as the request is written, and
    // Transact does not repeat a failed one.
    uint8_t address = 0;
    uint8_t function = 0;
    uint16_t count = 0;         // words of a read answer
    std::vector<uint8_t> echo;  // leading bytes the answer repeats (06, 16)
    // An empty echo means a read: address, function, byte count, two bytes per register and two
    // CRC bytes, so 10 registers give 25. Write answers are a fixed 8 bytes. Used only to extend
    // the deadline; Scan works out lengths from the received bytes.
    size_t AnswerLength() const { return echo.empty() ? 5u + 2u * count : 8u; }
};

// When nothing is found, the two flags tell Attempt that something resembling an answer came in.
// That shortens the rest of its wait and decides which status it returns.
struct ScanResult {
    bool found = false;
    bool exception = false;
    std::vector<uint8_t> frame;
    bool crcSeen = false;       // a frame of ours whose CRC is wrong
    bool mismatchSeen = false;  // a sound frame of ours that does not answer the request
};

// Looks through everything received for the answer: anything before it
// (noise, a foreign device's frame, an answer to an earlier request) is
// passed over byte by byte, so a valid answer is found wherever it starts.
ScanResult Scan(const std::vector<uint8_t>& rx, const Expectation& expect) {
    ScanResult result;
    const size_t n = rx.size();
    // A candidate needs at least its address and function bytes. After a rejected candidate the
    // search resumes at the very next byte, not behind the presumed frame, since the match may
    // have been chance and the real answer may start inside it.
    for (size_t i = 0; i + 1 < n; ++i) {
        if (rx[i] != expect.address) continue;
        const uint8_t function = rx[i + 1];
        size_t length = 0;
        bool exception = false;
        // An exception answer repeats the function with its top bit set, 0x83 for a request of
        // 0x03, and is always 5 bytes: address, function, code and CRC.
        if (function == (expect.function | 0x80)) {
            length = 5;
            exception = true;
        } else if (function == expect.function) {
            if (expect.echo.empty()) {
                if (i + 2 >= n) continue;
                const uint8_t byteCount = rx[i + 2];
                // Registers are two bytes each, so an odd, zero or oversized count cannot belong
                // to a read answer. An acceptable count that differs from the one requested passes
                // here and becomes a mismatch only if its CRC holds.
                if (byteCount == 0 || (byteCount & 1) || byteCount > 2 * kMaxReadCount) continue;
                length = 5u + byteCount;
            } else {
                length = 8;
            }
        } else {
            continue;
        }
        // The frame may still be arriving. Nothing is flagged, so Attempt goes on waiting and
        // scans the longer buffer after the next read.
        if (i + length > n) continue;
        const uint8_t* frame = rx.data() + i;
        if (!CrcMatches(frame, length)) {
            result.crcSeen = true;
            continue;
        }
        bool answers = exception;
        if (!exception) {
            // A read answer carries no register address, so its size is all there is to compare: 2
            // registers need a byte count of 4. Write answers must repeat the leading request
            // bytes exactly.
            answers = expect.echo.empty()
                          ? frame[2] == 2 * expect.count
                          : std::equal(expect.echo.begin(), expect.echo.end(), frame);
        }
        if (!answers) {
            result.mismatchSeen = true;
            continue;
        }
        result.found = true;
        result.exception = exception;
        result.frame.assign(frame, frame + length);
        return result;
    }
    return result;
}

// State of one serial line. Slots are reused, so OpenModBusRTUMaster resets the settings and
// results each time. The mutex is held through a whole request with its retries, so setters and
// status queries on the same handle wait for it to end.
struct Master {
    std::mutex mutex;  // one request at a time; guards everything below
    bool open = false;
    int fd = -1;
    int baud = kDefaultBaud;
    int timeoutMs = kDefaultTimeoutMs;
    int retries = kDefaultRetries;
    int charSpace = kDefaultCharSpace;
    // May lie in the future: Send sets it to the estimated moment at which the last written byte
    // leaves the line.
    Clock::time_point quietSince{};  // end of the last traffic on the line
    int32_t lastStatus = mbASK_notExist;
    int32_t lastException = 0;
    // Registers of the last read, empty if that read failed. Writes leave them alone, so they can
    // be fetched after a later write.
    std::vector<uint16_t> lastWords;
};

// The table of masters; a handle is an index into it. A slot is claimed
// under tableMutex and then used under its own mutex only.
std::mutex tableMutex;
std::array<bool, kMaxMasters> inUse{};
std::array<Master, kMaxMasters> masters;

// Checks the range only, so the slot returned may be closed; requests and setters test open after
// locking. The array is static, so the pointer stays valid.
Master* Find(int32_t handle) {
    if (handle < 0 || handle >= kMaxMasters) return nullptr;
    return &masters[static_cast<size_t>(handle)];
}

// Reads the current settings back and changes just the speed, so the raw mode set by OpenPort is
// kept.
bool ApplySpeed(int fd, int baud) {
    speed_t speed;
    if (!SpeedOf(baud, speed)) return false;
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return false;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

int OpenPort(const std::string& path) {
    // Only a character device can be a serial port; anything else is not
    // even opened.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return -1;
    // O_NONBLOCK keeps the open from waiting for a carrier and lets Send and Attempt enforce their
    // deadlines through ppoll. O_NOCTTY keeps the port from becoming the program's controlling
    // terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    termios tio{};
    if (!isatty(fd) || tcgetattr(fd, &tio) != 0) {
        ::close(fd);
        return -1;
    }
    // Keeps a second program off the port while the bus is ours.
    ioctl(fd, TIOCEXCL);
    // Frames are binary. Without raw mode and with flow control left on, the terminal layer could
    // translate or swallow bytes such as 0x0D, 0x11 or 0x13.
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With both at zero a read returns at once with whatever is there, possibly nothing. The
    // waiting is left to ppoll.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    // Must agree with kDefaultBaud, which OpenModBusRTUMaster stores as the rate used for all
    // timing.
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        ioctl(fd, TIOCNXCL);
        ::close(fd);
        return -1;
    }
    tcflush(fd, TCIOFLUSH);
    return fd;
}

void ClosePort(Master& m) {
    // Exclusive mode belongs to the terminal, not to this descriptor, so it is lifted explicitly
    // before the close.
    ioctl(m.fd, TIOCNXCL);
    ::close(m.fd);
    m.fd = -1;
    m.open = false;
}

// Drops whatever arrived since the last request, so that a late answer to it
// is never taken for the answer to the next one.
void DropStaleInput(Master& m) {
    tcflush(m.fd, TCIFLUSH);
    uint8_t scratch[256];
    while (::read(m.fd, scratch, sizeof scratch) > 0) {
    }
}

// Keeps the line quiet for the frame gap before a new request begins.
void KeepFrameGap(Master& m) {
    // With the defaults, 4 characters at 9600 baud, the gap is 4166 microseconds after the last
    // traffic. If that moment has already passed there is no delay.
    const auto start = m.quietSince + CharsTime(static_cast<size_t>(m.charSpace), m.baud);
    if (Clock::now() < start) std::this_thread::sleep_until(start);
}

bool WaitFd(int fd, short events, Clock::time_point until) {
    // A deadline already passed becomes a zero wait, because ppoll rejects a negative time.
    const auto left = std::max(until - Clock::now(), Clock::duration::zero());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    pollfd p{fd, events, 0};
    const int rc = ppoll(&p, 1, &timeout, nullptr);
    // An error or hang-up counts as not ready even if the wanted event is set too, so that Send
    // gives up on a lost port.
    return rc > 0 && (p.revents & events) && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
}

// Writes the whole frame by the deadline.
bool Send(Master& m, const std::vector<uint8_t>& frame, Clock::time_point deadline) {
    size_t sent = 0;
    // The port is non-blocking, so a write may take only part of the frame. The rest follows once
    // the driver has room again.
    while (sent < frame.size()) {
        const ssize_t n = ::write(m.fd, frame.data() + sent, frame.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        if (Clock::now() >= deadline || !WaitFd(m.fd, POLLOUT, deadline)) return false;
    }
    // A write returns when the driver has the bytes, not when they are on the wire, so the frame's
    // own duration is added. After a broadcast nothing is received to correct this estimate, and
    // the next frame gap depends on it.
    m.quietSince = Clock::now() + CharsTime(frame.size(), m.baud);
    return true;
}

// One attempt: send the request and wait for its answer.
int32_t Attempt(Master& m, const std::vector<uint8_t>& request, const Expectation& expect,
                std::vector<uint8_t>& answer) {
    // The gap comes first so that bytes arriving during it are dropped as well.
    KeepFrameGap(m);
    DropStaleInput(m);
    const auto sendStart = Clock::now();
    // For a read of 10 registers at 9600 baud: 8.3 ms for the 8 request bytes, 1000 ms timeout and
    // 26 ms for the 25 answer bytes, about 1034 ms together.
    const auto deadline = sendStart + CharsTime(request.size(), m.baud) +
                          milliseconds(m.timeoutMs) + CharsTime(expect.AnswerLength(), m.baud);
    if (!Send(m, request, deadline)) return mbASK_error;
    if (expect.address == 0) return mbASK_done;  // a broadcast has no answer

    // At 9600 baud four characters last about 4 ms, so the 20 ms minimum applies; at 1200 baud
    // they last 33 ms and win.
    const auto silence = std::max<Clock::duration>(
        kMinFrameSilence, CharsTime(static_cast<size_t>(m.charSpace), m.baud));
    std::vector<uint8_t> rx;
    Clock::time_point lastByte = sendStart;
    ScanResult scan;
    for (;;) {
        auto wakeAt = deadline;
        // A damaged or foreign-looking frame does not end the attempt at once, as the real answer
        // may follow it. Each new byte restarts the quiet period, but never beyond the deadline.
        if (scan.crcSeen || scan.mismatchSeen) wakeAt = std::min(deadline, lastByte + silence);
        if (Clock::now() >= wakeAt) break;
        pollfd p{m.fd, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(wakeAt - Clock::now()).count();
        timespec timeout{static_cast<time_t>(left / 1000000000),
                         static_cast<long>(left % 1000000000)};
        const int rc = ppoll(&p, 1, &timeout, nullptr);
        if (rc < 0) {
            if (errno == EINTR) continue;
            return mbASK_error;
        }
        if (rc == 0) continue;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return mbASK_error;
        uint8_t chunk[512];
        const ssize_t got = ::read(m.fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return mbASK_error;
        }
        if (got == 0) continue;
        lastByte = Clock::now();
        m.quietSince = lastByte;
        rx.insert(rx.end(), chunk, chunk + got);
        // A flood of noise must not grow without bound; the answer is never
        // longer than the tail kept.
        if (rx.size() > kMaxRxBuffer) rx.erase(rx.begin(), rx.end() - kMaxRxBuffer / 2);
        // The whole buffer is scanned afresh, so the flags describe only what it holds now and a
        // frame split over several reads is found once complete.
        scan = Scan(rx, expect);
        if (scan.found) {
            answer = std::move(scan.frame);
            return scan.exception ? mbANS_exception : mbASK_done;
        }
    }
    // A CRC failure takes precedence when both kinds were seen. Plain noise that never resembled
    // an answer counts as a timeout.
    if (scan.crcSeen) return mbANS_crcError;
    if (scan.mismatchSeen) return mbASK_error;
    return mbASK_timeout;
}

// Sends the request until it is answered (or answered with an exception), at
// most 1 + retries times. Runs under the master's mutex.
int32_t Transact(Master& m, std::vector<uint8_t> request, const Expectation& expect,
                 std::vector<uint8_t>& answer) {
    // Added once, before the loop, so every attempt sends identical bytes.
    AppendCrc(request);
    int32_t status = mbASK_timeout;
    // With the default of 2 retries there are up to three attempts, each with its own full
    // deadline. The status of the last one is returned.
    for (int attempt = 0; attempt <= m.retries; ++attempt) {
        status = Attempt(m, request, expect, answer);
        if (status == mbASK_done || status == mbANS_exception) break;
        if (expect.address == 0) break;  // a broadcast that could not be sent is not repeated
    }
    return status;
}

// Records the outcome for GetAskStatus and GetExceptionCode and passes the status through. The
// caller must hold the master's mutex.
int32_t Finish(Master& m, int32_t status, int32_t exceptionCode) {
    m.lastStatus = status;
    m.lastException = exceptionCode;
    return status;
}

int32_t ReadRegisters(int32_t handle, uint8_t function, int32_t address, int32_t first,
                      int32_t count, uint16_t* words) {
    Master* m = Find(handle);
    if (m == nullptr) return mbASK_timeout;
    std::lock_guard lock(m->mutex);
    if (!m->open) return Finish(*m, mbASK_timeout, 0);
    // Cleared before the arguments are checked, so even a rejected read leaves no older registers
    // behind for GetHoldRegisters.
    m->lastWords.clear();
    const auto addr = static_cast<uint8_t>(address & 0xFF);
    // Masking comes before the range check: a count of 65537 is taken as 1, while -1 becomes 65535
    // and is refused.
    const auto n = static_cast<uint16_t>(count & 0xFFFF);
    // A read cannot be broadcast.
    if (addr == 0 || n == 0 || n > kMaxReadCount) return Finish(*m, mbASK_error, 0);

    std::vector<uint8_t> request{addr, function};
    AppendWord(request, static_cast<uint16_t>(first & 0xFFFF));
    AppendWord(request, n);
    Expectation expect;
    expect.address = addr;
    expect.function = function;
    expect.count = n;
    std::vector<uint8_t> answer;
    const int32_t status = Transact(*m, std::move(request), expect, answer);
    if (status == mbANS_exception) {
        // The code follows address and function in the 5-byte exception frame. The caller's array
        // needs room for at least this one word.
        if (words != nullptr) words[0] = answer[2];
        return Finish(*m, status, answer[2]);
    }
    if (status == mbASK_done) {
        m->lastWords.resize(n);
        for (uint16_t i = 0; i < n; ++i) {
            // Data starts after address, function and byte count, high byte first: 0x01, 0x2C in
            // bytes 3 and 4 make register 0 equal to 300. Scan has already matched the byte count
            // to n, so the indexes stay inside the answer.
            m->lastWords[i] = static_cast<uint16_t>(answer[3 + 2 * i] << 8 | answer[4 + 2 * i]);
        }
        if (words != nullptr) std::copy(m->lastWords.begin(), m->lastWords.end(), words);
    }
    return Finish(*m, status, 0);
}

int32_t WriteOne(int32_t handle, int32_t address, int32_t reg, int32_t value, bool awaitAnswer) {
    Master* m = Find(handle);
    if (m == nullptr) return mbASK_timeout;
    std::lock_guard lock(m->mutex);
    if (!m->open) return Finish(*m, mbASK_timeout, 0);
    const auto addr = static_cast<uint8_t>(address & 0xFF);
    std::vector<uint8_t> request{addr, 0x06};
    AppendWord(request, static_cast<uint16_t>(reg & 0xFFFF));
    AppendWord(request, static_cast<uint16_t>(value & 0xFFFF));
    Expectation expect;
    // A broadcast awaits nothing.
    expect.address = awaitAnswer ? addr : 0;
    expect.function = 0x06;
    // A copy taken before Transact appends the CRC: the device must return all six bytes, address,
    // function, register and value.
    expect.echo = request;
    std::vector<uint8_t> answer;
    const int32_t status = Transact(*m, std::move(request), expect, answer);
    return Finish(*m, status, status == mbANS_exception ? answer[2] : 0);
}

}  // namespace

extern "C" {

int32_t OpenModBusRTUMaster(int32_t* master, const char* portName) {
    if (master == nullptr) return 0;
    *master = -1;
    const std::string path = DevicePath(portName);
    if (path.empty()) return 0;
    int slot = -1;
    {
        // The table lock covers only the claim, not the opening of the port, so a slow device does
        // not hold up opens on other slots. Until open is set, requests on this slot fail.
        std::lock_guard lock(tableMutex);
        for (int i = 0; i < kMaxMasters; ++i) {
            if (!inUse[static_cast<size_t>(i)]) {
                inUse[static_cast<size_t>(i)] = true;
                slot = i;
                break;
            }
        }
    }
    if (slot < 0) return 0;
    Master& m = masters[static_cast<size_t>(slot)];
    std::unique_lock lock(m.mutex);
    m.fd = OpenPort(path);
    if (m.fd < 0) {
        // Released before the table lock is taken, so the two locks are never held together and
        // cannot deadlock.
        lock.unlock();
        std::lock_guard table(tableMutex);
        inUse[static_cast<size_t>(slot)] = false;
        return 0;
    }
    m.open = true;
    m.baud = kDefaultBaud;
    m.timeoutMs = kDefaultTimeoutMs;
    m.retries = kDefaultRetries;
    m.charSpace = kDefaultCharSpace;
    // Traffic before the open is unknown, so the first request also waits a full frame gap.
    m.quietSince = Clock::now();
    m.lastStatus = mbASK_notExist;
    m.lastException = 0;
    m.lastWords.clear();
    *master = slot;
    return 1;
}

int32_t CloseModBusRTUMaster(int32_t* master) {
    if (master == nullptr) return 0;
    Master* m = Find(*master);
    if (m == nullptr) return 0;
    {
        // The port is closed before the slot is given back, so a new owner cannot claim it while
        // the old descriptor is in use. Taking the mutex also waits for a running request to end.
        std::lock_guard lock(m->mutex);
        if (!m->open) return 0;
        ClosePort(*m);
    }
    {
        std::lock_guard table(tableMutex);
        inUse[static_cast<size_t>(*master)] = false;
    }
    *master = -1;
    return 1;
}

void setCOMSpeed(int32_t master, int32_t baud) {
    Master* m = Find(master);
    if (m == nullptr) return;
    std::lock_guard lock(m->mutex);
    // The rate is stored only once the port has accepted it, since every gap and deadline is
    // computed from it.
    if (m->open && ApplySpeed(m->fd, baud)) m->baud = baud;
}

void SetMBTimeouts(int32_t master, int32_t timeoutMs) {
    Master* m = Find(master);
    if (m == nullptr) return;
    std::lock_guard lock(m->mutex);
    // Out-of-range values are pulled to the nearest limit: 0 becomes 1 ms.
    if (m->open) m->timeoutMs = std::clamp(timeoutMs, 1, kMaxTimeoutMs);
}

void SetMBnoRetry(int32_t master, int32_t retries) {
    Master* m = Find(master);
    if (m == nullptr) return;
    std::lock_guard lock(m->mutex);
    if (m->open) m->retries = std::clamp(retries, 0, kMaxRetries);
}

void setCharSpace(int32_t master, int32_t chars) {
    Master* m = Find(master);
    if (m == nullptr) return;
    std::lock_guard lock(m->mutex);
    if (m->open) m->charSpace = std::clamp(chars, 0, kMaxCharSpace);
}

void WriteSingleRegister(int32_t master, int32_t address, int32_t reg, int32_t value) {
    // Only a broadcast goes unanswered: a device's echo must be over before
    // the next request, or the two collide on a shared line.
    WriteOne(master, address, reg, value, (address & 0xFF) != 0);
}

int32_t AskForWaitHoldRegisters(int32_t master, int32_t address, int32_t first, int32_t count,
                                uint16_t* words) {
    // Returns before the master is touched, so GetAskStatus keeps reporting the previous request.
    if (words == nullptr) return mbASK_error;
    return ReadRegisters(master, 0x03, address, first, count, words);
}

int32_t WriteWaitSingleRegister(int32_t master, int32_t address, int32_t reg, int32_t value) {
    return WriteOne(master, address, reg, value, true);
}

int32_t WriteWaitMultiRegisters(int32_t master, int32_t address, int32_t first, int32_t count,
                                const uint16_t* words) {
    Master* m = Find(master);
    if (m == nullptr) return mbASK_timeout;
    std::lock_guard lock(m->mutex);
    if (!m->open) return Finish(*m, mbASK_timeout, 0);
    const auto addr = static_cast<uint8_t>(address & 0xFF);
    const auto n = static_cast<uint16_t>(count & 0xFFFF);
    if (words == nullptr || n == 0 || n > kMaxWriteCount) return Finish(*m, mbASK_error, 0);
    std::vector<uint8_t> request{addr, 0x10};
    AppendWord(request, static_cast<uint16_t>(first & 0xFFFF));
    AppendWord(request, n);
    // At most 2 * 123 = 246, so the byte count fits its single byte.
    request.push_back(static_cast<uint8_t>(2 * n));
    for (uint16_t i = 0; i < n; ++i) AppendWord(request, words[i]);
    Expectation expect;
    expect.address = addr;
    expect.function = 0x10;
    // The answer repeats only address, function, first register and count. The byte count and data
    // that follow in the request are not part of it.
    expect.echo.assign(request.begin(), request.begin() + 6);
    std::vector<uint8_t> answer;
    const int32_t status = Transact(*m, std::move(request), expect, answer);
    return Finish(*m, status, status == mbANS_exception ? answer[2] : 0);
}

int32_t AskForHoldRegisters(int32_t master, int32_t address, int32_t first, int32_t count) {
    return ReadRegisters(master, 0x03, address, first, count, nullptr);
}

int32_t AskForInputRegisters(int32_t master, int32_t address, int32_t first, int32_t count) {
    return ReadRegisters(master, 0x04, address, first, count, nullptr);
}

// Copies the smaller of what was read and what fits, and does not consume it, so repeated calls
// return the same words. They remain readable after a close, until the slot is opened again.
int32_t GetHoldRegisters(int32_t master, uint16_t* words, int32_t maxCount) {
    Master* m = Find(master);
    if (m == nullptr || words == nullptr || maxCount <= 0) return 0;
    std::lock_guard lock(m->mutex);
    const auto n = std::min(m->lastWords.size(), static_cast<size_t>(maxCount));
    std::copy_n(m->lastWords.begin(), n, words);
    return static_cast<int32_t>(n);
}

int32_t GetAskStatus(int32_t master) {
    Master* m = Find(master);
    if (m == nullptr) return mbASK_notExist;
    std::lock_guard lock(m->mutex);
    return m->lastStatus;
}

int32_t GetExceptionCode(int32_t master) {
    Master* m = Find(master);
    if (m == nullptr) return 0;
    std::lock_guard lock(m->mutex);
    return m->lastException;
}

int32_t GetEventID(int32_t) {
    return 0;
}

int32_t GetEvent(int32_t) {
    return 0;
}

uint32_t CRC_Count(const uint8_t* data, int32_t length) {
    // An empty input gives the CRC start value, the same result Crc16 has for zero bytes.
    if (data == nullptr || length <= 0) return 0xFFFF;
    return Crc16(data, static_cast<size_t>(length));
}

}  // extern "C"
