#pragma once

// A simulated RTU bus for tests: a pseudo-terminal pair whose far end hosts
// devices at their bus addresses. The near end's path is opened like a serial
// port. How each device answers can be scripted per test.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tervane::test {

// CRC-16 of Modbus, written apart from the bus library's so one checks the other.
uint16_t ModbusCrc(const uint8_t* data, size_t length);
// The frame with its CRC appended, low byte first.
std::vector<uint8_t> WithCrc(std::vector<uint8_t> frame);

// A raw pseudo-terminal: the master side's descriptor and the slave's path.
// The slave stays open here too, so the master never sees a hang-up while a
// port user closes and opens it again.
class PtyPair {
  public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Ok() const { return master_ >= 0 && slave_ >= 0; }
    int Master() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }
    // Bytes written to the master that the slave side has not read yet.
    int SlaveInputQueued() const;
    // The line speed the port user set, in baud (0 when not a standard rate).
    int SlaveBaud() const;

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

// How a device answers a request.
enum class Answer {
    Normal,        // as a device does
    Silent,        // no answer at all
    BadCrc,        // the answer with its CRC spoiled
    Exception,     // an exception answer with `exceptionCode`
    Late,          // the normal answer, `delayMs` after the request
    OtherAddress,  // the normal answer, but from `otherAddress`
    Noise,         // the normal answer with `noise` before and after it
    Collision,     // several devices answer at once: a garbled frame
};

struct Behaviour {
    Answer answer = Answer::Normal;
    uint8_t exceptionCode = 0x02;
    int delayMs = 0;
    uint8_t otherAddress = 0;
    std::vector<uint8_t> noise{0x00, 0xFF, 0x55};
};

// One request frame seen on the bus (CRC valid).
struct SeenRequest {
    uint8_t address = 0;
    uint8_t function = 0;
    uint16_t reg = 0;
    uint16_t countOrValue = 0;
    std::vector<uint16_t> values;  // function 16
    std::chrono::steady_clock::time_point at;
};

// A device on the simulated bus: holding registers (input registers are the
// same), its type code in register 33; writing register 32 moves it to that
// address after its echo. Reading a register that was never set gives the
// exception 02.
class RtuSimulator {
  public:
    static constexpr uint16_t kRegNewAddress = 32;
    static constexpr uint16_t kRegTypeCode = 33;

    RtuSimulator();
    ~RtuSimulator();
    RtuSimulator(const RtuSimulator&) = delete;
    RtuSimulator& operator=(const RtuSimulator&) = delete;

    bool Ok() const { return pty_.Ok() && worker_.joinable(); }
    const std::string& Port() const { return pty_.SlavePath(); }

    void AddDevice(uint8_t address, uint16_t typeCode);
    void RemoveDevice(uint8_t address);
    bool HasDevice(uint8_t address) const;
    std::vector<uint8_t> Addresses() const;
    void SetRegister(uint8_t address, uint16_t reg, uint16_t value);
    void SetRegisters(uint8_t address, uint16_t first, const std::vector<uint16_t>& values);
    std::optional<uint16_t> Register(uint8_t address, uint16_t reg) const;

    // The standing behaviour of the device at the address (Normal at first).
    void SetBehaviour(uint8_t address, Behaviour behaviour);
    // A one-shot behaviour for the next request to the address, before the
    // standing one; several queue up in order.
    void QueueBehaviour(uint8_t address, Behaviour behaviour);

    std::vector<SeenRequest> Requests() const;
    size_t RequestCount() const;
    size_t RequestCount(uint8_t address) const;
    void ClearRequests();
    // Late answers written so far.
    int LateAnswersSent() const;
    // Writes bytes to the port as if from the bus.
    void SendRaw(const std::vector<uint8_t>& bytes);
    int PortInputQueued() const { return pty_.SlaveInputQueued(); }
    int PortBaud() const { return pty_.SlaveBaud(); }

    // Waits (with a deadline) until at least `count` requests were seen.
    bool WaitForRequests(size_t count, std::chrono::milliseconds timeout);

  private:
    struct Device {
        uint8_t address = 0;
        uint16_t typeCode = 0;
        std::map<uint16_t, uint16_t> registers;
        Behaviour standing;
        std::deque<Behaviour> queued;
    };
    struct Pending {
        std::chrono::steady_clock::time_point at;
        std::vector<uint8_t> bytes;
    };

    void Run();
    void HandleInput(std::vector<uint8_t>& rx);
    void Serve(const SeenRequest& request);
    std::vector<uint8_t> NormalAnswer(Device& device, const SeenRequest& request,
                                      std::optional<uint8_t>& moveTo);
    void Write(const std::vector<uint8_t>& bytes);
    Device* FindDevice(uint8_t address);
    const Device* FindDevice(uint8_t address) const;

    PtyPair pty_;
    int wakeFd_ = -1;
    // Guards everything below; the worker serves one request at a time under it.
    mutable std::mutex mutex_;
    std::condition_variable seen_;
    std::vector<Device> devices_;
    std::vector<SeenRequest> requests_;
    std::vector<Pending> pending_;
    int lateSent_ = 0;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace tervane::test
