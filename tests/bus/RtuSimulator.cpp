/*
 * Plays the device side of a Modbus RTU bus over a pseudo-terminal. A worker thread in Run polls
 * the master side, gathers bytes and hands them to HandleInput, which cuts out requests with a
 * valid CRC, logs them and passes them to Serve. Serve picks the scripted behaviour, has
 * NormalAnswer carry out the request on the registers, and then writes the reply or parks it in
 * pending_ for Run to send later. The calls a test makes and the worker share the devices, the log
 * and the pending answers under one mutex, so a request is served whole before a test can look at
 * its effects.
 */
#include "tests/bus/RtuSimulator.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace tervane::test {

using Clock = std::chrono::steady_clock;

// Works bit by bit with the low bit first, which is why the polynomial appears in its reflected
// form 0xA001 and the register shifts right. A length of zero gives the start value 0xFFFF.
uint16_t ModbusCrc(const uint8_t* data, size_t length) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

std::vector<uint8_t> WithCrc(std::vector<uint8_t> frame) {
    const uint16_t crc = ModbusCrc(frame.data(), frame.size());
    // For the request 01 03 00 00 00 0A the CRC is 0xCDC5, so C5 goes out first and CD last. The
    // data words of a frame go the other way round, high byte first.
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

namespace {

// Frames are binary, so the terminal must neither echo, nor wait for line ends, nor translate
// bytes such as 0x0A or 0x0D.
bool MakeRaw(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return false;
    cfmakeraw(&tio);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Reads high byte first: 0x01 0x2C gives 300. The caller must make sure that at + 1 is inside the
// vector, since nothing is checked here.
uint16_t WordAt(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

void PutWord(std::vector<uint8_t>& frame, uint16_t word) {
    frame.push_back(static_cast<uint8_t>(word >> 8));
    frame.push_back(static_cast<uint8_t>(word & 0xFF));
}

std::vector<uint8_t> ExceptionFrame(uint8_t address, uint8_t function, uint8_t code) {
    // The high bit marks an exception, so a refused 0x03 comes back as 0x83.
    return WithCrc({address, static_cast<uint8_t>(function | 0x80), code});
}

// Length of the request frame starting at `at`, 0 when it cannot be one of
// ours, or SIZE_MAX when more bytes are needed to tell.
size_t RequestLength(const std::vector<uint8_t>& rx, size_t at) {
    // The function byte decides the length, so address and function must both be there.
    if (at + 2 > rx.size()) return SIZE_MAX;
    switch (rx[at + 1]) {
        case 0x03:
        case 0x04:
        case 0x06:
            // Address, function, two words and the two CRC bytes.
            return 8;
        case 0x10:
            if (at + 7 > rx.size()) return SIZE_MAX;
            // Seven bytes up to and including the byte count, then the data, then two CRC bytes.
            // Two registers make a byte count of 4 and a frame of 13 bytes.
            return 9u + rx[at + 6];
        default:
            return 0;
    }
}

}  // namespace

PtyPair::PtyPair() {
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return;
    char name[128];
    // The slave can be opened only after the master has been granted and unlocked, so these calls
    // come before the open below.
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0) {
        ::close(master_);
        master_ = -1;
        return;
    }
    slavePath_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_ < 0 || !MakeRaw(slave_) || !MakeRaw(master_)) {
        if (slave_ >= 0) ::close(slave_);
        ::close(master_);
        // Both descriptors go back to -1 so that Ok() reports the failure and the destructor
        // closes nothing a second time. slavePath_ may already be set at this point, so Ok() is
        // the test to use.
        slave_ = master_ = -1;
        return;
    }
    // The worker reads and writes the master while holding the simulator's mutex, so neither call
    // may block there. Write does its own bounded waiting instead.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

// Returns -1 on failure, which keeps it apart from 0 for an empty queue.
int PtyPair::SlaveInputQueued() const {
    int n = 0;
    if (slave_ < 0 || ioctl(slave_, FIONREAD, &n) != 0) return -1;
    return n;
}

// Line settings belong to the terminal and not to a descriptor, so a speed set through the port
// user's own descriptor shows up on slave_ too.
int PtyPair::SlaveBaud() const {
    termios tio{};
    if (slave_ < 0 || tcgetattr(slave_, &tio) != 0) return 0;
    switch (cfgetospeed(&tio)) {
        case B110:
            return 110;
        case B300:
            return 300;
        case B600:
            return 600;
        case B1200:
            return 1200;
        case B2400:
            return 2400;
        case B4800:
            return 4800;
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B57600:
            return 57600;
        case B115200:
            return 115200;
        case B230400:
            return 230400;
        default:
            return 0;
    }
}

// The thread starts last, when the terminal and the wake descriptor exist. If either fails no
// thread runs, and Ok() sees that from worker_ not being joinable.
RtuSimulator::RtuSimulator() {
    if (!pty_.Ok()) return;
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) return;
    worker_ = std::thread([this] { Run(); });
}

// The order matters: stop_ is set first, then the eventfd write ends a poll that may have no
// timeout, then the thread is joined. Only after that may wakeFd_ be closed, because Run still
// polls it until it returns.
RtuSimulator::~RtuSimulator() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
    if (worker_.joinable()) worker_.join();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

// An address already in use is accepted. Two devices at one address are how a test sets up a
// collision, see Serve.
void RtuSimulator::AddDevice(uint8_t address, uint16_t typeCode) {
    std::lock_guard lock(mutex_);
    Device device;
    device.address = address;
    device.typeCode = typeCode;
    device.registers[kRegTypeCode] = typeCode;
    device.registers[kRegNewAddress] = address;
    devices_.push_back(std::move(device));
}

// Removes every device at the address along with its queued behaviours. Late answers already in
// pending_ are still sent.
void RtuSimulator::RemoveDevice(uint8_t address) {
    std::lock_guard lock(mutex_);
    std::erase_if(devices_, [address](const Device& d) { return d.address == address; });
}

bool RtuSimulator::HasDevice(uint8_t address) const {
    std::lock_guard lock(mutex_);
    return FindDevice(address) != nullptr;
}

std::vector<uint8_t> RtuSimulator::Addresses() const {
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> result;
    for (const Device& d : devices_) result.push_back(d.address);
    return result;
}

void RtuSimulator::SetRegister(uint8_t address, uint16_t reg, uint16_t value) {
    SetRegisters(address, reg, {value});
}

// An unknown address is ignored without a sign to the caller. Register numbers wrap at 16 bits, so
// the value after register 65535 lands in register 0.
void RtuSimulator::SetRegisters(uint8_t address, uint16_t first,
                                const std::vector<uint16_t>& values) {
    std::lock_guard lock(mutex_);
    Device* device = FindDevice(address);
    if (device == nullptr) return;
    for (size_t i = 0; i < values.size(); ++i) {
        device->registers[static_cast<uint16_t>(first + i)] = values[i];
    }
}

// An empty result means either that there is no such device or that the register was never set.
std::optional<uint16_t> RtuSimulator::Register(uint8_t address, uint16_t reg) const {
    std::lock_guard lock(mutex_);
    const Device* device = FindDevice(address);
    if (device == nullptr) return std::nullopt;
    const auto it = device->registers.find(reg);
    if (it == device->registers.end()) return std::nullopt;
    return it->second;
}

void RtuSimulator::SetBehaviour(uint8_t address, Behaviour behaviour) {
    std::lock_guard lock(mutex_);
    if (Device* device = FindDevice(address)) device->standing = std::move(behaviour);
}

// Where devices share an address, the first one added gets the behaviour, and Serve reads it from
// that same one.
void RtuSimulator::QueueBehaviour(uint8_t address, Behaviour behaviour) {
    std::lock_guard lock(mutex_);
    if (Device* device = FindDevice(address)) device->queued.push_back(std::move(behaviour));
}

std::vector<SeenRequest> RtuSimulator::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t RtuSimulator::RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

size_t RtuSimulator::RequestCount(uint8_t address) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(
        std::count_if(requests_.begin(), requests_.end(),
                      [address](const SeenRequest& r) { return r.address == address; }));
}

void RtuSimulator::ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

int RtuSimulator::LateAnswersSent() const {
    std::lock_guard lock(mutex_);
    return lateSent_;
}

// Holding the mutex keeps these bytes from being mixed into an answer the worker is writing.
void RtuSimulator::SendRaw(const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    Write(bytes);
}

// Counts all requests since the start or the last ClearRequests, not just new ones, so it returns
// at once when enough are already logged. The worker keeps the mutex until it has served what it
// read, so the answers are written or parked by the time this returns true.
bool RtuSimulator::WaitForRequests(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return seen_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

// The caller must hold mutex_, and the pointer is good only until devices_ grows or shrinks. With
// a shared address the first device added wins.
RtuSimulator::Device* RtuSimulator::FindDevice(uint8_t address) {
    for (Device& d : devices_) {
        if (d.address == address) return &d;
    }
    return nullptr;
}

const RtuSimulator::Device* RtuSimulator::FindDevice(uint8_t address) const {
    for (const Device& d : devices_) {
        if (d.address == address) return &d;
    }
    return nullptr;
}

// Needs mutex_ held. A short write goes on from where it stopped; a full terminal is given up to
// one second per wait to drain, after which the rest of the bytes is dropped.
void RtuSimulator::Write(const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(pty_.Master(), bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{pty_.Master(), POLLOUT, 0};
            if (poll(&p, 1, 1000) <= 0) return;
        } else {
            return;
        }
    }
}

void RtuSimulator::Run() {
    // Kept across rounds because a request may arrive split over several reads. Only the worker
    // touches it.
    std::vector<uint8_t> rx;
    for (;;) {
        // Stays at -1, an endless wait, as long as no late answer is pending.
        int timeoutMs = -1;
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
            const auto now = Clock::now();
            for (const Pending& p : pending_) {
                // Rounded up, so 2.3 ms left becomes 3. Rounding down would wake the loop early
                // and let it spin with a timeout of 0 until the answer falls due.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(p.at - now).count();
                const int ms = static_cast<int>(std::max<int64_t>(0, left));
                timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
            }
        }
        pollfd fds[2] = {{pty_.Master(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(fds, 2, timeoutMs) < 0 && errno != EINTR) return;
        if (fds[1].revents & POLLIN) {
            // Reading resets the eventfd counter; otherwise the next poll would return at once.
            uint64_t value;
            [[maybe_unused]] ssize_t n = ::read(wakeFd_, &value, sizeof value);
        }
        std::lock_guard lock(mutex_);
        if (stop_) return;
        const auto now = Clock::now();
        // Late answers that are due go out before new input is served, so an old answer can
        // precede the reply to a newer request.
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->at <= now) {
                Write(it->bytes);
                ++lateSent_;
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
        if (fds[0].revents & POLLIN) {
            uint8_t chunk[512];
            const ssize_t n = ::read(pty_.Master(), chunk, sizeof chunk);
            if (n > 0) {
                rx.insert(rx.end(), chunk, chunk + n);
                HandleInput(rx);
            }
        }
    }
}

// Takes every complete request out of the received bytes; bytes that start
// no valid request are dropped, as a device on a real line does.
void RtuSimulator::HandleInput(std::vector<uint8_t>& rx) {
    // Starts over from the front after each request found, because the erase shifts all offsets.
    for (;;) {
        bool found = false;
        bool waiting = false;
        for (size_t i = 0; i < rx.size(); ++i) {
            const size_t length = RequestLength(rx, i);
            if (length == 0) continue;
            if (length == SIZE_MAX || i + length > rx.size()) {
                // The bytes here might be an unfinished request or just noise that looks like one,
                // so the search goes on: a complete request further along still wins.
                waiting = true;
                continue;
            }
            const uint16_t crc = ModbusCrc(rx.data() + i, length - 2);
            if (rx[i + length - 2] != (crc & 0xFF) || rx[i + length - 1] != (crc >> 8)) continue;
            std::vector<uint8_t> frame(rx.begin() + static_cast<long>(i),
                                       rx.begin() + static_cast<long>(i + length));
            // Drops the request together with whatever stood in front of it.
            rx.erase(rx.begin(), rx.begin() + static_cast<long>(i + length));
            SeenRequest request;
            request.address = frame[0];
            request.function = frame[1];
            request.reg = WordAt(frame, 2);
            request.countOrValue = WordAt(frame, 4);
            if (request.function == 0x10) {
                // Data begins at offset 7 and ends before the CRC. In a 13-byte frame k = 0 and k
                // = 1 pass (8 and 10 are below 11) and k = 2 stops, giving two values.
                for (size_t k = 0; 7 + 2 * k + 1 < frame.size() - 2; ++k) {
                    request.values.push_back(WordAt(frame, 7 + 2 * k));
                }
            }
            request.at = Clock::now();
            // Logged before serving, whether or not a device lives at the address.
            requests_.push_back(request);
            seen_.notify_all();
            Serve(request);
            found = true;
            break;
        }
        if (!found) {
            // No offset can still grow into a request, so nothing is worth keeping.
            if (!waiting) rx.clear();
            // Bounds the buffer when noise keeps looking like a beginning: of 600 bytes the oldest
            // 344 go.
            if (rx.size() > 512) rx.erase(rx.begin(), rx.end() - 256);
            return;
        }
    }
}

// Carries out the request and builds the reply, but leaves the address alone. A wanted move is
// handed back in moveTo, so the echo still carries the old address and the caller moves the device
// afterwards.
std::vector<uint8_t> RtuSimulator::NormalAnswer(Device& device, const SeenRequest& request,
                                                std::optional<uint8_t>& moveTo) {
    const uint8_t address = device.address;
    switch (request.function) {
        case 0x03:
        case 0x04: {
            const uint16_t count = request.countOrValue;
            // The byte count must fit in one byte; 125 registers make 250.
            if (count == 0 || count > 125) return ExceptionFrame(address, request.function, 0x03);
            std::vector<uint8_t> frame{address, request.function, static_cast<uint8_t>(2 * count)};
            for (uint16_t i = 0; i < count; ++i) {
                const auto it = device.registers.find(static_cast<uint16_t>(request.reg + i));
                // One unset register turns the whole read into an exception, and the part built so
                // far is thrown away.
                if (it == device.registers.end())
                    return ExceptionFrame(address, request.function, 0x02);
                PutWord(frame, it->second);
            }
            return WithCrc(std::move(frame));
        }
        case 0x06: {
            if (request.reg == kRegNewAddress) {
                // Address 0 means broadcast and cannot belong to a device. A refused value is
                // neither stored nor passed on in moveTo.
                if (request.countOrValue < 1 || request.countOrValue > 255) {
                    return ExceptionFrame(address, 0x06, 0x03);
                }
                moveTo = static_cast<uint8_t>(request.countOrValue);
            }
            device.registers[request.reg] = request.countOrValue;
            std::vector<uint8_t> frame{address, 0x06};
            PutWord(frame, request.reg);
            PutWord(frame, request.countOrValue);
            return WithCrc(std::move(frame));
        }
        case 0x10: {
            // Checked before the first store, so a refused write changes no register.
            if (request.values.empty() || request.values.size() != request.countOrValue) {
                return ExceptionFrame(address, 0x10, 0x03);
            }
            for (size_t i = 0; i < request.values.size(); ++i) {
                device.registers[static_cast<uint16_t>(request.reg + i)] = request.values[i];
            }
            std::vector<uint8_t> frame{address, 0x10};
            PutWord(frame, request.reg);
            PutWord(frame, request.countOrValue);
            return WithCrc(std::move(frame));
        }
        // RequestLength lets only the four functions above through, so requests from the line do
        // not get here.
        default:
            return ExceptionFrame(address, request.function, 0x01);
    }
}

// Runs on the worker with mutex_ held by Run.
void RtuSimulator::Serve(const SeenRequest& request) {
    if (request.address == 0) {
        // Broadcast: every device obeys a write, none answers.
        if (request.function != 0x06 && request.function != 0x10) return;
        // Scripted behaviours play no part here, and queued ones stay queued for the next
        // addressed request.
        for (Device& device : devices_) {
            std::optional<uint8_t> moveTo;
            NormalAnswer(device, request, moveTo);
            if (moveTo) device.address = *moveTo;
        }
        return;
    }
    std::vector<Device*> targets;
    for (Device& d : devices_) {
        if (d.address == request.address) targets.push_back(&d);
    }
    if (targets.empty()) return;
    Device& device = *targets.front();
    // A copy, since the queue entry is popped and the answer kind may be replaced below.
    Behaviour behaviour = device.standing;
    if (!device.queued.empty()) {
        behaviour = device.queued.front();
        device.queued.pop_front();
    }
    // A shared address overrides even a scripted Silent, and a queued behaviour is used up all the
    // same.
    if (targets.size() > 1) behaviour.answer = Answer::Collision;

    switch (behaviour.answer) {
        // Silent and Exception leave before NormalAnswer runs, so a write answered this way
        // changes no register and moves no device.
        case Answer::Silent:
            return;
        case Answer::Exception:
            Write(ExceptionFrame(device.address, request.function, behaviour.exceptionCode));
            return;
        default:
            break;
    }
    std::optional<uint8_t> moveTo;
    std::vector<uint8_t> answer;
    // Every device at the address carries out the request, though only the first one's reply is
    // kept for sending. The pointers stay good because devices_ keeps its size here.
    for (Device* target : targets) {
        std::optional<uint8_t> move;
        auto own = NormalAnswer(*target, request, move);
        if (target == &device) {
            answer = std::move(own);
            moveTo = move;
        } else if (move) {
            target->address = *move;
        }
    }
    switch (behaviour.answer) {
        case Answer::BadCrc:
            // XOR with a non-zero value always changes the byte, so the CRC can never match by
            // chance.
            answer.back() ^= 0x5A;
            break;
        case Answer::Collision:
            // The header survives, the rest is garbled.
            for (size_t i = 3; i < answer.size(); i += 2) answer[i] ^= 0x81;
            break;
        case Answer::OtherAddress:
            // The old CRC is cut off and computed anew, so the frame is valid and only its sender
            // is wrong.
            answer.resize(answer.size() - 2);
            answer[0] = behaviour.otherAddress;
            answer = WithCrc(std::move(answer));
            break;
        case Answer::Noise: {
            std::vector<uint8_t> framed = behaviour.noise;
            framed.insert(framed.end(), answer.begin(), answer.end());
            framed.insert(framed.end(), behaviour.noise.begin(), behaviour.noise.end());
            answer = std::move(framed);
            break;
        }
        default:
            break;
    }
    if (behaviour.answer == Answer::Late) {
        // No wake-up is needed: this runs inside Run, which works out its next timeout from
        // pending_ on the following round.
        pending_.push_back({Clock::now() + std::chrono::milliseconds(behaviour.delayMs), answer});
    } else {
        Write(answer);
    }
    // Comes after the answer has been written or parked. With a late answer the device has thus
    // already moved when its echo goes out.
    if (moveTo) device.address = *moveTo;
}

}  // namespace tervane::test
