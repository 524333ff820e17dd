/*
 * The binding loads the bus library at run time and is tested against a simulated device on a
 * serial port. One group gives it a missing or incomplete library and checks that each call fails
 * quietly and nothing reaches the bus. The other uses the real library and follows a port from
 * closed to open and closed again. The simulator counts requests, which shows what was really sent
 * and not just what a call returned.
 */
#include "acquisition/MBMaster.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <chrono>

#include "tests/bus/RtuSimulator.h"
#include "tests/support/TestSupport.h"

namespace tervane::test {
namespace {

using std::chrono::milliseconds;

QString ProgramLibrary() {
    return QDir(QStringLiteral(TERVANE_PROGRAM_DIR)).filePath("modbus.so");
}

// Nothing may reach the bus through a binding that has no usable library.
void ExpectUnusable(TMBMasterRTU& master, RtuSimulator& sim) {
    EXPECT_EQ(master.MBdllOpened(), nullptr);
    EXPECT_FALSE(master.LoadError().isEmpty());
    EXPECT_FALSE(master.Open(QString::fromStdString(sim.Port())));
    EXPECT_FALSE(master.Opened());
    master.SetMBTimeouts(50);
    master.SetCOMSpeed(9600);
    master.SetMBnoRetry(0);
    master.WriteSingleRegister(1, 40, 1);
    // The marker shows that a failed read leaves the caller's buffer alone.
    uint16_t word = 0xBEEF;
    EXPECT_EQ(master.AskForWaitHoldRegisters(1, 33, 1, &word), mbASK_timeout);
    EXPECT_EQ(master.WriteWaitSingleRegister(1, 40, 1), mbASK_timeout);
    EXPECT_EQ(word, 0xBEEF);
    // Close gives 0 when no port was open.
    EXPECT_EQ(master.Close(), 0);
    EXPECT_EQ(sim.RequestCount(), 0u);
}

TEST(MBMasterBinding, MissingLibraryLeavesTheBindingUnusable) {
    RtuSimulator sim;
    ASSERT_TRUE(sim.Ok());
    // A device that could answer is on the bus, so a request that slipped through would be seen.
    sim.AddDevice(1, 0x0101);
    // The bare file name must not lead to the library in the program folder either.
    for (const QString& path :
         {QStringLiteral("/nonexistent/modbus.so"), QStringLiteral("modbus.so")}) {
        SCOPED_TRACE(path.toStdString());
        TMBMasterRTU master(nullptr, path);
        ExpectUnusable(master, sim);
    }
}

TEST(MBMasterBinding, LibraryWithoutAUsedEntryPointCountsAsMissing) {
    RtuSimulator sim;
    ASSERT_TRUE(sim.Ok());
    // Held open here too, so its call counter can be read after the binding
    // let it go.
    void* stub = dlopen(TERVANE_MODBUS_STUB, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(stub, nullptr) << dlerror();
    // The counter lies inside the stub and may be read only until dlclose.
    const auto* calls = static_cast<const int32_t*>(dlsym(stub, "StubCalls"));
    ASSERT_NE(calls, nullptr);
    {
        // The block destroys the binding first, so calls made while it lets the library go are
        // counted too.
        TMBMasterRTU master(nullptr, QStringLiteral(TERVANE_MODBUS_STUB));
        EXPECT_TRUE(master.LoadError().contains("WriteWaitSingleRegister"));
        ExpectUnusable(master, sim);
    }
    EXPECT_EQ(*calls, 0);
    dlclose(stub);
}

class MBMasterOnBus : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim.Ok());
        sim.AddDevice(1, 0x0101);
        // Registers 100 to 106 hold 11 to 17, so a value tells which register it came from.
        sim.SetRegisters(1, 100, {11, 12, 13, 14, 15, 16, 17});
        ASSERT_NE(master.MBdllOpened(), nullptr) << master.LoadError().toStdString();
    }

    // Declared before master, so the simulated port outlives the binding that may still have it
    // open.
    RtuSimulator sim;
    TMBMasterRTU master;
};

TEST_F(MBMasterOnBus, LoadsTheLibraryBesideTheProgram) {
    // Two missing files would both give an empty path and compare equal, but SetUp has already
    // made sure that the library loaded.
    EXPECT_EQ(QFileInfo(TMBMasterRTU::DefaultLibraryPath()).canonicalFilePath(),
              QFileInfo(ProgramLibrary()).canonicalFilePath());
    EXPECT_TRUE(master.LoadError().isEmpty());
}

TEST_F(MBMasterOnBus, RequestsReachTheBusOnlyWhileOpen) {
    uint16_t words[5] = {};
    EXPECT_EQ(master.AskForWaitHoldRegisters(1, 100, 5, words), mbASK_timeout);
    EXPECT_EQ(sim.RequestCount(), 0u);

    ASSERT_TRUE(master.Open(QString::fromStdString(sim.Port())));
    EXPECT_TRUE(master.Opened());
    // A second Open reports success without switching ports; the requests below still reach the
    // simulator.
    EXPECT_TRUE(master.Open(QStringLiteral("/nonexistent/tty")));  // already open
    master.SetMBTimeouts(60);
    master.SetMBnoRetry(1);
    master.SetCOMSpeed(19200);
    EXPECT_EQ(sim.PortBaud(), 19200);

    // Reading five registers from 102 gives 13 to 17, the end of the block set up above.
    EXPECT_EQ(master.AskForWaitHoldRegisters(1, 102, 5, words), mbASK_done);
    EXPECT_EQ(words[0], 13);
    EXPECT_EQ(words[4], 17);
    EXPECT_EQ(master.WriteWaitSingleRegister(1, 40, 0x0A0B), mbASK_done);
    EXPECT_EQ(sim.Register(1, 40), 0x0A0B);
    // No device has address 7, so the request is sent, repeated once and then given up.
    EXPECT_EQ(master.AskForWaitHoldRegisters(7, 33, 1, words), mbASK_timeout);
    EXPECT_EQ(sim.RequestCount(7), 2u);  // one repetition
    master.WriteSingleRegister(0, 41, 5);
    // Address 0 is the Modbus broadcast, which no device answers, so the test waits for the
    // request itself. It is the fifth: one read, one write, two tries for device 7 and this one.
    ASSERT_TRUE(sim.WaitForRequests(5, milliseconds(2000)));
    EXPECT_EQ(sim.Register(1, 41), 5);

    EXPECT_EQ(master.Close(), 1);
    EXPECT_FALSE(master.Opened());
    EXPECT_EQ(master.Close(), 0);
    EXPECT_EQ(master.AskForWaitHoldRegisters(1, 100, 1, words), mbASK_timeout);
    EXPECT_EQ(master.WriteWaitSingleRegister(1, 40, 1), mbASK_timeout);
    // The count is still five, so the two calls after Close sent nothing.
    EXPECT_EQ(sim.RequestCount(), 5u);
}

TEST_F(MBMasterOnBus, ComPortNamesMapThroughTheUserSettings) {
    TempSettings settings;
    settings.SetUser(QStringLiteral("COMPorts/COM7"), QString::fromStdString(sim.Port()));
    ASSERT_TRUE(master.Open(QStringLiteral("\\\\.\\COM7")));
    uint16_t code = 0;
    // Register 33 holds the type code given to AddDevice, which shows that COM7 led to the
    // simulated port.
    EXPECT_EQ(master.AskForWaitHoldRegisters(1, 33, 1, &code), mbASK_done);
    EXPECT_EQ(code, 0x0101);
    EXPECT_EQ(master.Close(), 1);

    // A configured name that is no device path opens nothing.
    settings.SetUser(QStringLiteral("COMPorts/COM8"), QStringLiteral("ttyUSB0"));
    EXPECT_FALSE(master.Open(QStringLiteral("\\\\.\\COM8")));
    EXPECT_FALSE(master.Opened());
}

TEST(MBMasterPorts, AskStatusNamesInUpperCase) {
    const char* names[] = {"MBASK_NOTEXIST", "MBASK_PENDING",  "MBASK_PROCESSING", "MBASK_RETRY",
                           "MBASK_DONE",     "MBASK_TIMEOUT",  "MBASK_ERROR",      "MBANS_CRCERROR",
                           "MBANS_OK",       "MBANS_EXCEPTION"};
    // The position of a name in the list is its code; -1 and 10 below lie just outside the range.
    for (int code = 0; code <= 9; ++code)
        EXPECT_EQ(AskStatusName(code), QLatin1String(names[code]));
    EXPECT_EQ(AskStatusName(-1), QStringLiteral("MBSTAT_UNKNOWN"));
    EXPECT_EQ(AskStatusName(10), QStringLiteral("MBSTAT_UNKNOWN"));
}

}  // namespace
}  // namespace tervane::test
