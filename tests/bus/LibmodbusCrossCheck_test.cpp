// libmodbus as a second opinion: our master against a libmodbus slave, and a
// libmodbus master against the simulated bus, so neither side's framing only
// agrees with itself. libmodbus serves addresses up to 247 only.

#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "bus/modbus.h"
#include "tests/bus/RtuSimulator.h"

namespace tervane::test {
namespace {

// Lies within the range libmodbus can address, so both tests can use it.
constexpr int kSlave = 17;

// A libmodbus slave on the master side of a pseudo-terminal.
class LibmodbusSlave {
  public:
    // The worker starts only when context, mapping and pseudo-terminal all exist, which is why
    // Ok() can simply ask whether it is joinable. The device name is never opened: the context
    // works on the descriptor given to it below.
    LibmodbusSlave() {
        ctx_ = modbus_new_rtu("/dev/null", 115200, 'N', 8, 1);
        // Holding registers 0 to 199 only, with no coils or inputs. The exception test relies on
        // this upper end.
        mapping_ = modbus_mapping_new(0, 0, 200, 0);
        if (ctx_ == nullptr || mapping_ == nullptr || !pty_.Ok()) return;
        modbus_set_slave(ctx_, kSlave);
        modbus_set_socket(ctx_, pty_.Master());
        // With no request the receive gives up after 20 ms, so the loop gets to look at stop_ and
        // the destructor does not hang in join.
        modbus_set_indication_timeout(ctx_, 0, 20000);
        worker_ = std::thread([this] {
            uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
            while (!stop_) {
                const int rc = modbus_receive(ctx_, query);
                // Skips time-outs and errors, and requests meant for another slave, for which
                // libmodbus returns 0.
                if (rc <= 0) continue;
                // Taken only for the reply, which reads or changes the mapping. Holding it during
                // the receive would make Set and Get wait for the line.
                std::lock_guard lock(mutex_);
                modbus_reply(ctx_, query, rc, mapping_);
            }
        });
    }
    ~LibmodbusSlave() {
        // The worker uses both context and mapping, so it has to be stopped and joined before
        // either is freed.
        stop_ = true;
        if (worker_.joinable()) worker_.join();
        if (mapping_ != nullptr) modbus_mapping_free(mapping_);
        if (ctx_ != nullptr) modbus_free(ctx_);  // the descriptor belongs to the pty
    }
    bool Ok() const { return worker_.joinable(); }
    const std::string& Port() const { return pty_.SlavePath(); }
    void Set(int reg, uint16_t value) {
        std::lock_guard lock(mutex_);
        mapping_->tab_registers[reg] = value;
    }
    uint16_t Get(int reg) {
        std::lock_guard lock(mutex_);
        return mapping_->tab_registers[reg];
    }

  private:
    PtyPair pty_;
    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* mapping_ = nullptr;
    std::mutex mutex_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

TEST(LibmodbusCrossCheck, OurMasterAgreesWithALibmodbusSlave) {
    LibmodbusSlave slave;
    ASSERT_TRUE(slave.Ok());
    // Both bytes vary between neighbours, so swapped bytes or a shifted start would show: register
    // 70 holds 0x0046, register 71 holds 0x0147.
    for (int i = 0; i < 200; ++i) slave.Set(i, static_cast<uint16_t>(0x0100 * (i % 7) + i));

    int32_t master = -1;
    ASSERT_EQ(OpenModBusRTUMaster(&master, slave.Port().c_str()), 1);
    SetMBTimeouts(master, 200);
    SetMBnoRetry(master, 1);
    setCOMSpeed(master, 115200);

    // 125 is the most that one read may ask for; from 70 it ends at register 194, still inside the
    // mapping.
    for (int count : {1, 5, 125}) {
        SCOPED_TRACE(count);
        std::vector<uint16_t> words(static_cast<size_t>(count));
        ASSERT_EQ(AskForWaitHoldRegisters(master, kSlave, 70, count, words.data()), mbASK_done);
        for (int i = 0; i < count; ++i) EXPECT_EQ(words[static_cast<size_t>(i)], slave.Get(70 + i));
    }
    EXPECT_EQ(WriteWaitSingleRegister(master, kSlave, 3, 0xBEEF), mbASK_done);
    // The slave stores the value before it echoes, so it can be checked as soon as the write is
    // done.
    EXPECT_EQ(slave.Get(3), 0xBEEF);
    const uint16_t values[3] = {7, 8, 9};
    EXPECT_EQ(WriteWaitMultiRegisters(master, kSlave, 10, 3, values), mbASK_done);
    EXPECT_EQ(slave.Get(11), 8);

    // Past the mapping: libmodbus answers "illegal data address".
    uint16_t word = 0;
    // Registers 198 to 202 run past the last one, 199. The exception code comes back in the first
    // word of the caller's buffer.
    EXPECT_EQ(AskForWaitHoldRegisters(master, kSlave, 198, 5, &word), mbANS_exception);
    EXPECT_EQ(word, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
    EXPECT_EQ(CloseModBusRTUMaster(&master), 1);
}

TEST(LibmodbusCrossCheck, SimulatedBusAgreesWithALibmodbusMaster) {
    RtuSimulator sim;
    ASSERT_TRUE(sim.Ok());
    // The second argument is the type code, which is read back below through kRegTypeCode.
    sim.AddDevice(kSlave, 0x0123);
    sim.SetRegisters(kSlave, 0, {10, 20, 30});

    modbus_t* ctx = modbus_new_rtu(sim.Port().c_str(), 115200, 'N', 8, 1);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(modbus_set_slave(ctx, kSlave), 0);
    // libmodbus cannot reach the data logger's or the parking address.
    EXPECT_EQ(modbus_set_slave(ctx, 255), -1);
    // Set once more, so the requests below do not depend on what the refused call left behind.
    ASSERT_EQ(modbus_set_slave(ctx, kSlave), 0);
    // Seconds and microseconds: half a second.
    modbus_set_response_timeout(ctx, 0, 500000);
    ASSERT_EQ(modbus_connect(ctx), 0);

    uint16_t words[3] = {};
    EXPECT_EQ(modbus_read_registers(ctx, 0, 3, words), 3);
    EXPECT_EQ(words[2], 30);
    EXPECT_EQ(modbus_read_registers(ctx, RtuSimulator::kRegTypeCode, 1, words), 1);
    EXPECT_EQ(words[0], 0x0123);
    // libmodbus returns the number of registers written, here 1 and for the block below 2.
    EXPECT_EQ(modbus_write_register(ctx, 5, 0x4242), 1);
    EXPECT_EQ(sim.Register(kSlave, 5), 0x4242);
    const uint16_t values[2] = {1, 2};
    EXPECT_EQ(modbus_write_registers(ctx, 6, 2, values), 2);
    EXPECT_EQ(sim.Register(kSlave, 7), 2);
    // The simulator has no register 500 and answers with an exception, which libmodbus turns into
    // -1 and an error number in errno.
    EXPECT_EQ(modbus_read_registers(ctx, 500, 1, words), -1);
    EXPECT_EQ(errno, EMBXILADD);

    modbus_close(ctx);
    modbus_free(ctx);
}

}  // namespace
}  // namespace tervane::test
