/*
 * Tests the Modbus RTU master over a simulated serial bus. A large table pairs scripted bus
 * behaviour with the status, data, number of requests and waiting time that one call must give.
 * The fixture tests then cover what needs several calls in order, such as late answers,
 * broadcasts, readdressing, closed handles and line speed. Each test opens the simulator's port,
 * sets time-out, retries and speed, and then compares the master's result with what the simulator
 * recorded.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bus/modbus.h"
#include "tests/bus/RtuSimulator.h"
#include "tests/support/TestSupport.h"

namespace tervane::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Kept short because the silent cases use it up on every attempt: 60 ms x 3 attempts = 180 ms.
constexpr int kTimeoutMs = 60;
// Repeats after the first attempt, so a request that never succeeds is seen 1 + 2 = 3 times.
constexpr int kRetries = 2;

milliseconds Since(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

TEST(ModbusCrc, CheckValuesAgree) {
    const std::string check = "123456789";
    const auto* bytes = reinterpret_cast<const uint8_t*>(check.data());
    // 0x4B37 is the well-known check value of CRC-16/MODBUS for these nine digits. Both functions
    // are held to it, so they cannot agree on a common mistake.
    EXPECT_EQ(CRC_Count(bytes, static_cast<int32_t>(check.size())), 0x4B37u);
    EXPECT_EQ(ModbusCrc(bytes, check.size()), 0x4B37u);
    // A read of 10 registers at address 1 ends in C5 CD on the line.
    EXPECT_EQ(WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}),
              (std::vector<uint8_t>{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD}));
}

class BusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim.Ok());
        ASSERT_EQ(OpenModBusRTUMaster(&master, sim.Port().c_str()), 1);
        SetMBTimeouts(master, kTimeoutMs);
        SetMBnoRetry(master, kRetries);
        setCOMSpeed(master, 115200);
    }
    void TearDown() override {
        // Closing sets the handle to -1, so a test that has already closed its master is not
        // closed a second time.
        if (master >= 0) CloseModBusRTUMaster(&master);
    }

    RtuSimulator sim;
    int32_t master = -1;
};

enum class Op { Read, WriteWait, WriteMulti };

// One row of the table. The script prepares the bus after the port is open, then a single call is
// made. In requestsSeen, 3 means that all attempts were used, 1 that the first answer settled it,
// and 0 that the call was refused before anything was sent.
struct Case {
    const char* name;
    std::function<void(RtuSimulator&)> script;
    Op op;
    uint8_t address;
    uint16_t reg;
    // The number of registers for Read and WriteMulti, but the value itself for WriteWait.
    uint16_t countOrValue;
    int32_t status;
    size_t requestsSeen;
    // A read that ends in an exception has the exception code here. An empty list on a write
    // leaves the registers unchecked.
    std::vector<uint16_t> words;  // read: the words expected; write: the registers after
};

// Device 1 holds 100..104 = 1..5; others are added by the cases.
void Basic(RtuSimulator& sim) {
    // The second argument is the code that the device reports in register 33, as the
    // identification case reads it.
    sim.AddDevice(1, 0x0155);
    sim.SetRegisters(1, 100, {1, 2, 3, 4, 5});
}

// Sets only the kind of answer; the other fields keep their defaults, and a case changes those it
// needs.
Behaviour With(Answer answer) {
    Behaviour b;
    b.answer = answer;
    return b;
}

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"good answer", Basic, Op::Read, 1, 100, 5, mbASK_done, 1, {1, 2, 3, 4, 5}},
        {"identification code", Basic, Op::Read, 1, 33, 1, mbASK_done, 1, {0x0155}},
        {"silence repeats 1 + retries times",
         [](RtuSimulator& s) {
             Basic(s);
             // Applies to every request from now on, so the repeats stay unanswered too.
             s.SetBehaviour(1, With(Answer::Silent));
         },
         Op::Read,
         1,
         100,
         1,
         mbASK_timeout,
         1 + kRetries,
         {}},
        {"no device at the address", Basic, Op::Read, 2, 100, 1, mbASK_timeout, 1 + kRetries, {}},
        {"bad CRC",
         [](RtuSimulator& s) {
             Basic(s);
             // A damaged answer is repeated like silence, but the final status tells the two
             // apart.
             s.SetBehaviour(1, With(Answer::BadCrc));
         },
         Op::Read,
         1,
         100,
         2,
         mbANS_crcError,
         1 + kRetries,
         {}},
        {"exception code in word 0",
         [](RtuSimulator& s) {
             Basic(s);
             Behaviour b = With(Answer::Exception);
             // An exception is a complete and valid answer, so it ends the call at once: one
             // request and no repeats.
             b.exceptionCode = 0x04;
             s.SetBehaviour(1, b);
         },
         Op::Read,
         1,
         100,
         3,
         mbANS_exception,
         1,
         {0x04}},
        {"unknown register gives exception 02",
         Basic,
         Op::Read,
         1,
         200,
         1,
         mbANS_exception,
         1,
         {0x02}},
        {"answer from another address is not taken",
         [](RtuSimulator& s) {
             Basic(s);
             Behaviour b = With(Answer::OtherAddress);
             // The frame is well formed but comes from device 6. Taking it would hand the caller
             // another device's data, so the call goes on waiting and ends as a time-out.
             b.otherAddress = 6;
             s.SetBehaviour(1, b);
         },
         Op::Read,
         1,
         100,
         1,
         mbASK_timeout,
         1 + kRetries,
         {}},
        {"noise before and after the answer",
         [](RtuSimulator& s) {
             Basic(s);
             Behaviour b = With(Answer::Noise);
             // Noise that begins like an answer of ours, so the first
             // candidate fails its CRC and the real frame must be found.
             b.noise = {0x01, 0x03, 0x02, 0x00, 0xFF};
             s.SetBehaviour(1, b);
         },
         Op::Read,
         1,
         100,
         1,
         mbASK_done,
         1,
         {1}},
        {"one silent attempt, then an answer",
         [](RtuSimulator& s) {
             Basic(s);
             // Queued for one request only, unlike SetBehaviour. The first attempt stays silent
             // and the repeat is answered, which makes two requests.
             s.QueueBehaviour(1, With(Answer::Silent));
         },
         Op::Read,
         1,
         101,
         2,
         mbASK_done,
         2,
         {2, 3}},
        {"two devices answering at once",
         [](RtuSimulator& s) {
             Basic(s);
             // A second device at the same address. Both answer at once and spoil each other's
             // frame, so the master sees a CRC error, not a time-out.
             s.AddDevice(1, 0x0166);
         },
         Op::Read,
         1,
         33,
         1,
         mbANS_crcError,
         1 + kRetries,
         {}},
        {"address 254",
         [](RtuSimulator& s) { s.AddDevice(254, 0x0177); },
         Op::Read,
         254,
         33,
         1,
         mbASK_done,
         1,
         {0x0177}},
        {"address 255",
         [](RtuSimulator& s) {
             s.AddDevice(255, 0x0188);
             // Fills 0x8008 and 0x8009, which shows that register numbers with the top bit set
             // survive the trip.
             s.SetRegisters(255, 0x8008, {0x0001, 0x2345});
         },
         Op::Read,
         255,
         0x8008,
         2,
         mbASK_done,
         1,
         {0x0001, 0x2345}},
        {"125 registers",
         [](RtuSimulator& s) {
             s.AddDevice(9, 1);
             std::vector<uint16_t> values(125);
             // Each register holds a value of its own: number 124 gets 0xA000 + 0x7C = 0xA07C,
             // which the case expects.
             for (uint16_t i = 0; i < 125; ++i) values[i] = static_cast<uint16_t>(0xA000 + i);
             s.SetRegisters(9, 0, values);
         },
         Op::Read,
         9,
         124,
         1,
         mbASK_done,
         1,
         {0xA07C}},
        {"126 registers are refused unsent", Basic, Op::Read, 1, 0, 126, mbASK_error, 0, {}},
        {"a read cannot be broadcast", Basic, Op::Read, 0, 100, 1, mbASK_error, 0, {}},
        {"write echo", Basic, Op::WriteWait, 1, 40, 0x1234, mbASK_done, 1, {0x1234}},
        {"write echo at address 255",
         [](RtuSimulator& s) { s.AddDevice(255, 0x0188); },
         Op::WriteWait,
         255,
         0x8000,
         0x0600,
         mbASK_done,
         1,
         {0x0600}},
        {"write answered with an exception",
         [](RtuSimulator& s) {
             Basic(s);
             Behaviour b = With(Answer::Exception);
             b.exceptionCode = 0x03;
             s.SetBehaviour(1, b);
         },
         Op::WriteWait,
         1,
         40,
         7,
         mbANS_exception,
         1,
         {}},
        {"write with a bad echo CRC",
         [](RtuSimulator& s) {
             Basic(s);
             // Only the echo is damaged. The device has carried out the write, so the register
             // holds 7 although the call reports an error; a failed write does not mean an
             // unchanged device.
             s.SetBehaviour(1, With(Answer::BadCrc));
         },
         Op::WriteWait,
         1,
         40,
         7,
         mbANS_crcError,
         1 + kRetries,
         {7}},
        {"multi-register write", Basic, Op::WriteMulti, 1, 50, 3, mbASK_done, 1, {10, 11, 12}},
    };
    return cases;
}

TEST(ModbusBus, AnswersGiveTheirStatus) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Each case gets its own bus and handle, so neither scripted answers nor request counts
        // carry over from the case before.
        RtuSimulator bus;
        ASSERT_TRUE(bus.Ok());
        int32_t handle = -1;
        ASSERT_EQ(OpenModBusRTUMaster(&handle, bus.Port().c_str()), 1);
        SetMBTimeouts(handle, kTimeoutMs);
        SetMBnoRetry(handle, kRetries);
        setCOMSpeed(handle, 115200);
        c.script(bus);

        const auto start = Clock::now();
        int32_t status = -1;
        // The filler makes words that the call never wrote stand out from real data.
        std::vector<uint16_t> words(c.op == Op::Read ? c.countOrValue : 0, 0xDEAD);
        if (words.empty() && c.op == Op::Read) words.resize(1, 0xDEAD);
        switch (c.op) {
            case Op::Read:
                status =
                    AskForWaitHoldRegisters(handle, c.address, c.reg, c.countOrValue, words.data());
                break;
            case Op::WriteWait:
                status = WriteWaitSingleRegister(handle, c.address, c.reg, c.countOrValue);
                break;
            case Op::WriteMulti:
                status = WriteWaitMultiRegisters(handle, c.address, c.reg, c.countOrValue,
                                                 c.words.data());
                break;
        }
        const auto elapsed = Since(start);
        EXPECT_EQ(status, c.status);
        // The handle has to remember the same status that the call returned.
        EXPECT_EQ(GetAskStatus(handle), c.status);
        EXPECT_EQ(bus.RequestCount(), c.requestsSeen);

        if (c.op == Op::Read && c.status == mbASK_done) {
            if (c.words.size() == words.size()) {
                EXPECT_EQ(words, c.words);
            } else {
                EXPECT_EQ(words.back(), c.words.back());
            }
        }
        // A read delivers the exception code in its first word. A write has no buffer to return it
        // in, so there the handle is the only source.
        if (c.status == mbANS_exception) {
            if (c.op == Op::Read) {
                EXPECT_EQ(words[0], c.words[0]);
            }
            EXPECT_GT(GetExceptionCode(handle), 0);
        }
        if (c.op != Op::Read) {
            // Checked even when the call failed. For the multi-register write this covers
            // registers 50 to 52, which must hold 10, 11 and 12.
            for (size_t i = 0; i < c.words.size(); ++i) {
                EXPECT_EQ(bus.Register(c.address, static_cast<uint16_t>(c.reg + i)), c.words[i]);
            }
        }
        // Every wait is bounded by the time-out of each attempt, plus a margin.
        EXPECT_LT(elapsed.count(), kTimeoutMs * (1 + kRetries) + 400);
        // The lower limit of 180 ms proves that each attempt waited its full time. Requests that
        // were never sent have nothing to wait for and are left out.
        if (c.status == mbASK_timeout && c.requestsSeen > 0) {
            EXPECT_GE(elapsed.count(), kTimeoutMs * (1 + kRetries));
        }
        EXPECT_EQ(CloseModBusRTUMaster(&handle), 1);
    }
}

TEST_F(BusTest, LateAnswerIsNeverTakenForTheNextRequest) {
    Basic(sim);
    // Without repeats there is exactly one request for the late answer to belong to.
    SetMBnoRetry(master, 0);
    Behaviour late = With(Answer::Late);
    // 120 ms against a time-out of 60 ms, so the call has given up well before the answer arrives.
    late.delayMs = kTimeoutMs * 2;
    sim.QueueBehaviour(1, late);
    sim.SetRegister(1, 100, 0x1111);

    uint16_t word = 0;
    EXPECT_EQ(AskForWaitHoldRegisters(master, 1, 100, 1, &word), mbASK_timeout);
    sim.SetRegister(1, 100, 0x2222);
    // The late answer (7 bytes, same address, function and count) has
    // reached the port before the next request goes out.
    ASSERT_TRUE(
        WaitUntil([&] { return sim.LateAnswersSent() == 1 && sim.PortInputQueued() >= 7; }));

    // The old frame fits this request in address, function and count, so its content cannot give
    // it away. The bytes already waiting in the port must not be read as the answer.
    EXPECT_EQ(AskForWaitHoldRegisters(master, 1, 100, 1, &word), mbASK_done);
    // 0x1111 here would mean that the first request's answer had been taken.
    EXPECT_EQ(word, 0x2222);
    EXPECT_EQ(sim.RequestCount(), 2u);
}

TEST_F(BusTest, AnswerWithinTheTimeoutIsAwaited) {
    Basic(sim);
    SetMBTimeouts(master, 5000);  // room for a busy machine
    Behaviour late = With(Answer::Late);
    // Longer than the fixture's usual 60 ms, so the answer is caught only because the time-out set
    // above is in force. The single request shows that nothing was repeated meanwhile.
    late.delayMs = 200;
    sim.QueueBehaviour(1, late);
    uint16_t words[2] = {};
    EXPECT_EQ(AskForWaitHoldRegisters(master, 1, 103, 2, words), mbASK_done);
    EXPECT_EQ(words[0], 4);
    EXPECT_EQ(words[1], 5);
    EXPECT_EQ(sim.RequestCount(), 1u);
}

TEST_F(BusTest, BroadcastWaitsForNoAnswer) {
    for (uint8_t address : {3, 4, 5}) sim.AddDevice(address, 0x0100);
    // Made long on purpose: a call that waited for an answer would need at least 1000 ms and miss
    // the 500 ms limit below.
    SetMBTimeouts(master, 1000);

    auto start = Clock::now();
    WriteSingleRegister(master, 0, 40, 7);
    // The call returns without an echo, perhaps before the bus has seen the frame, so the
    // registers may be read only after this wait.
    ASSERT_TRUE(sim.WaitForRequests(1, milliseconds(2000)));
    EXPECT_LT(Since(start).count(), 500);
    for (uint8_t address : {3, 4, 5}) EXPECT_EQ(sim.Register(address, 40), 7);

    start = Clock::now();
    // The waiting form reports success for a broadcast as well, although no device confirms it.
    EXPECT_EQ(WriteWaitSingleRegister(master, 0, 41, 8), mbASK_done);
    EXPECT_LT(Since(start).count(), 500);
    ASSERT_TRUE(sim.WaitForRequests(2, milliseconds(2000)));
    EXPECT_EQ(sim.Requests()[1].address, 0);

    // Every device parks at 254; the broadcast itself is never repeated.
    WriteSingleRegister(master, 0, RtuSimulator::kRegNewAddress, 254);
    // The list has one entry for each device, so three devices sharing an address appear as three
    // equal entries.
    ASSERT_TRUE(WaitUntil([&] { return sim.Addresses() == std::vector<uint8_t>{254, 254, 254}; }));
    EXPECT_EQ(sim.RequestCount(), 3u);
}

TEST_F(BusTest, ReaddressingMovesTheDeviceAfterItsEcho) {
    sim.AddDevice(255, 0x0142);
    // The echo still carries the old address, 255; if the device moved before answering, this call
    // would time out.
    EXPECT_EQ(WriteWaitSingleRegister(master, 255, RtuSimulator::kRegNewAddress, 17), mbASK_done);
    EXPECT_FALSE(sim.HasDevice(255));
    uint16_t code = 0;
    EXPECT_EQ(AskForWaitHoldRegisters(master, 17, RtuSimulator::kRegTypeCode, 1, &code),
              mbASK_done);
    // The same type code under address 17 shows that this is the device that was moved.
    EXPECT_EQ(code, 0x0142);
}

TEST_F(BusTest, AWriteWithoutResultToOneDeviceWaitsForItsEcho) {
    Basic(sim);
    // The echo comes long after a call that did not wait would have returned,
    // and well inside the time-out even when the machine is busy.
    SetMBTimeouts(master, 5000);
    sim.QueueBehaviour(1, {Answer::Late, 0x02, 200});
    WriteSingleRegister(master, 1, 40, 9);
    EXPECT_EQ(sim.LateAnswersSent(), 1);  // the echo was in before the call returned
    EXPECT_EQ(sim.RequestCount(), 1u);
    uint16_t word = 0;
    // The queued delay was used up by the write, so this read gets an ordinary answer.
    EXPECT_EQ(AskForWaitHoldRegisters(master, 1, 40, 1, &word), mbASK_done);
    EXPECT_EQ(word, 9);
}

TEST_F(BusTest, RequestsOnAClosedMasterFailAtOnce) {
    Basic(sim);
    // Closing overwrites master with -1, so the old number is kept to try out a stale handle.
    int32_t handle = master;
    ASSERT_EQ(CloseModBusRTUMaster(&master), 1);
    EXPECT_EQ(master, -1);
    // A handle that is already closed is refused with 0.
    EXPECT_EQ(CloseModBusRTUMaster(&handle), 0);

    const auto start = Clock::now();
    uint16_t word = 0xBEEF;
    EXPECT_EQ(AskForWaitHoldRegisters(handle, 1, 100, 1, &word), mbASK_timeout);
    EXPECT_EQ(WriteWaitSingleRegister(handle, 1, 40, 1), mbASK_timeout);
    WriteSingleRegister(handle, 1, 40, 1);
    // Numbers that were never handed out behave like a closed handle.
    EXPECT_EQ(AskForWaitHoldRegisters(-1, 1, 100, 1, &word), mbASK_timeout);
    EXPECT_EQ(AskForWaitHoldRegisters(99, 1, 100, 1, &word), mbASK_timeout);
    // All five calls together take less than a single time-out, so none of them waited for the
    // line.
    EXPECT_LT(Since(start).count(), kTimeoutMs);
    EXPECT_EQ(word, 0xBEEF);

    // Nothing reached the bus; a fresh open works again.
    ASSERT_EQ(OpenModBusRTUMaster(&master, sim.Port().c_str()), 1);
    SetMBTimeouts(master, kTimeoutMs);
    EXPECT_EQ(AskForWaitHoldRegisters(master, 1, 100, 1, &word), mbASK_done);
    // Counts only the read after reopening; the calls on dead handles sent nothing.
    EXPECT_EQ(sim.RequestCount(), 1u);
}

TEST_F(BusTest, LineSpeedIsSetOnThePort) {
    // Every rate the command line takes.
    for (int baud : {110, 300, 1200, 2400, 4800, 9600, 38400, 57600, 115200, 19200}) {
        setCOMSpeed(master, baud);
        EXPECT_EQ(sim.PortBaud(), baud);
    }
    setCOMSpeed(master, 12345);  // no such rate: unchanged
    EXPECT_EQ(sim.PortBaud(), 19200);
}

TEST_F(BusTest, LegacyReadEntryPointsKeepTheirOutcome) {
    Basic(sim);
    // These entry points work in two steps: the request keeps its words in the master, and
    // GetHoldRegisters copies them out.
    EXPECT_EQ(AskForHoldRegisters(master, 1, 100, 3), mbASK_done);
    uint16_t words[5] = {};
    // The buffer has room for 5 words, but the return value is the 3 that were read.
    EXPECT_EQ(GetHoldRegisters(master, words, 5), 3);
    EXPECT_EQ(words[2], 3);
    // Sent with function 0x04. The simulator answers from the same registers, so number 104 gives
    // 5.
    EXPECT_EQ(AskForInputRegisters(master, 1, 104, 1), mbASK_done);
    EXPECT_EQ(GetHoldRegisters(master, words, 5), 1);
    EXPECT_EQ(words[0], 5);
    EXPECT_EQ(AskForHoldRegisters(master, 1, 300, 1), mbANS_exception);
    EXPECT_EQ(GetExceptionCode(master), 2);
    EXPECT_EQ(GetEventID(master), 0);
    EXPECT_EQ(GetEvent(master), 0);
    setCharSpace(master, 8);
    // The three requests went out as 0x03, 0x04 and 0x03, so the last one is the failed read of
    // register 300.
    EXPECT_EQ(sim.Requests().back().function, 0x03);
    EXPECT_EQ(sim.Requests()[1].function, 0x04);
}

TEST(ModbusOpen, RefusesWhatIsNoSerialPort) {
    QTemporaryDir dir;
    const std::string file = (dir.path() + "/plain").toStdString();
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // Mixes malformed and missing names with /dev/null and a plain file. Those two exist, so being
    // able to open a path is not enough: it must be a serial port.
    for (const char* name : {"", "\\\\.\\COM0", "\\\\.\\COMX", "COM", "ttyS0", "../dev/null",
                             "/dev/null", "/nonexistent/tty", file.c_str()}) {
        SCOPED_TRACE(name);
        // Starts at a value other than -1, to prove that a failed open overwrites the handle.
        int32_t handle = 7;
        EXPECT_EQ(OpenModBusRTUMaster(&handle, name), 0);
        EXPECT_EQ(handle, -1);
    }
    // A null handle pointer is refused like a bad name, and so is a null name below.
    EXPECT_EQ(OpenModBusRTUMaster(nullptr, "/dev/null"), 0);
    int32_t handle = 0;
    EXPECT_EQ(OpenModBusRTUMaster(&handle, nullptr), 0);
}

}  // namespace
}  // namespace tervane::test
