/*
 * Drives the bus thread over a simulated RTU line and checks the traffic, the rows handed to the
 * store and the results callers see. The fixture puts two devices on the simulator and the same
 * two in the model, starts the thread with a fake store, then opens the simulator's port. The
 * tests only place requests; the thread serves them in its own time, so results are awaited with
 * WaitUntil or a Done event before they are compared. The list of seen requests is cleared before
 * counting, because looking for a data logger also causes traffic.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "acquisition/MBOpThr.h"
#include "acquisition/rejestra.h"
#include "core/common/statusLog.h"
#include "tests/acquisition/acq_TestModel.h"
#include "tests/bus/RtuSimulator.h"
#include "tests/support/TestSupport.h"

namespace tervane::test {
namespace {

// The member order matters: thread is declared last and so destroyed first, while the simulator,
// the model and the counter that its callbacks use still exist.
class BusThread : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim.Ok());
        dev1 = model.AddDevice(1);
        dev2 = model.AddDevice(2);
        sim.AddDevice(1, kTypeCode);
        sim.SetRegisters(1, 100, {1234, 77});
        sim.AddDevice(2, kTypeCode);
        sim.SetRegisters(2, 100, {5, 6});
        // The output register starts at zero, so a later 1234 can only come from a write.
        sim.SetRegister(2, 200, 0);
    }

    void StartThread() {
        auto fake = std::make_unique<FakeStore>();
        // Taken before the move, which leaves fake null. The store now belongs to the links given
        // to the thread, so this pointer must not be used after the thread is destroyed.
        store = fake.get();
        store->busRequests = [this] { return sim.RequestCount(); };
        TMBOpLinks links;
        links.newValue = [this](TInUnitV4*) { ++newValues; };
        links.store = std::move(fake);
        thread = std::make_unique<TMBOpThr>(model.root.get(), std::move(links));
        thread->Start();
    }

    void Open() {
        ASSERT_EQ(thread->OpenPort(QString::fromStdString(sim.Port())), 0);
        // No data logger on this bus: detection gives up, writing starts.
        ASSERT_TRUE(WaitUntil([&] { return store->enabled == 1; }));
        ASSERT_TRUE(thread->Logger()->NoLogger());
    }

    RtuSimulator sim;
    TestModel model;
    TUnitV4* dev1 = nullptr;
    TUnitV4* dev2 = nullptr;
    FakeStore* store = nullptr;
    std::atomic<int> newValues{0};
    std::unique_ptr<TMBOpThr> thread;
};

// Device 1 gives two readings and device 2 one failed reading, hence 2 + 1 = 3 rows: an input that
// does not answer is stored too, with its error set.
TEST_F(BusThread, ASavedSeriesPollsEveryUsableInputAndStoresIt) {
    dev2->InUnits()[1]->UState = 1;  // disabled: neither polled nor stored
    sim.SetBehaviour(2, {Answer::Silent});
    StartThread();
    Open();
    sim.ClearRequests();
    thread->RequestSeries(true);
    ASSERT_TRUE(WaitUntil([&] { return store->RowCount() == 3; }));
    // One request per input, even for the neighbouring registers 100 and 101; the silent device is
    // asked once and not again within the series.
    EXPECT_EQ(sim.RequestCount(1), 2u);
    EXPECT_EQ(sim.RequestCount(2), 1u);
    EXPECT_EQ(newValues, 3);
    TInUnitV4* a = dev1->InUnits()[0].get();
    EXPECT_EQ(a->GetValue(CTX_LIVE), 1234);
    EXPECT_EQ(a->GetError(CTX_LIVE), 0);
    EXPECT_EQ(dev1->InUnits()[1]->GetValue(CTX_LIVE), 77);
    EXPECT_NE(dev2->InUnits()[0]->GetError(CTX_LIVE), 0);  // no answer
    for (const StoredRow& row : store->Rows()) {
        EXPECT_EQ(row.context, CTX_LIVE);
        EXPECT_NE(row.input, dev2->InUnits()[1].get());
    }
    // A display series polls but stores nothing.
    thread->RequestSeries(false);
    // Three more callbacks on top of the first three: the failed input is reported as well.
    ASSERT_TRUE(WaitUntil([&] { return newValues == 6; }));
    EXPECT_EQ(store->RowCount(), 3u);
}

// Four inputs per series and two series make 8 new values. The first series runs without saving;
// the two requests made meanwhile (true, then false) merge into one saving series, hence 4 rows
// and not 8.
TEST_F(BusThread, RequestsDuringASeriesQueueOneMoreWithTheSaveFlagsJoined) {
    model.root->Params()->Timeout = 1000;  // late, but never too late on a busy machine
    sim.SetBehaviour(1, {Answer::Late, 0x02, 25});
    StartThread();
    Open();
    sim.ClearRequests();
    thread->RequestSeries(false);
    // The first series must be on the line before the next requests are made, otherwise all three
    // could merge into a single series.
    ASSERT_TRUE(sim.WaitForRequests(1, std::chrono::milliseconds(2000)));
    thread->RequestSeries(true);
    thread->RequestSeries(false);
    ASSERT_TRUE(WaitUntil([&] { return newValues == 8; }));
    ASSERT_TRUE(WaitUntil([&] { return store->RowCount() == 4; }));
    // Only two series ran.
    EXPECT_FALSE(WaitUntil([&] { return newValues > 8; }, 300));
    EXPECT_EQ(sim.RequestCount(), 8u);
}

TEST_F(BusThread, OutputsCopyTheirSourceChannel) {
    TOutUnitV4* out = dev2->OutUnits()[0].get();
    // The link holds the input's ID, not a pointer, and may lead to another device: here an output
    // of device 2 follows an input of device 1.
    out->LinkedInput = dev1->InUnits()[0]->ID;
    StartThread();
    Open();
    thread->RequestOutputSeries();
    ASSERT_TRUE(WaitUntil([&] { return sim.Register(2, 200) == 1234; }));
    // A source that cannot be read zeroes the output.
    sim.SetBehaviour(1, {Answer::Silent});
    thread->RequestOutputSeries();
    ASSERT_TRUE(WaitUntil([&] { return sim.Register(2, 200) == 0; }));
}

TEST_F(BusThread, DetectionAndReAddressing) {
    // Device 255 also answers the logger probe. A busy machine must not make
    // that answer late: it would be taken as the answer to the next request.
    model.root->Params()->Timeout = 1000;
    sim.AddDevice(255, 0x0202);
    const auto doneWithin =
        std::chrono::milliseconds(15000);  // a time-out or two, on a busy machine
    StartThread();
    Open();
    TDevDetect& detect = thread->Detect();
    ASSERT_EQ(detect.Request(255), 0);
    ASSERT_TRUE(detect.Done().WaitFor(doneWithin));
    EXPECT_EQ(detect.Result(), mbASK_done);
    EXPECT_EQ(detect.Value(), 0x0202);
    ASSERT_EQ(detect.Request(9), 0);
    ASSERT_TRUE(detect.Done().WaitFor(doneWithin));
    EXPECT_EQ(detect.Result(), mbASK_timeout);

    // The order of the cases counts: the first two must leave the device at 255 alone, since the
    // last one moves it to 3.
    TDevReAddress& move = thread->ReAddress();
    struct Case {
        std::uint8_t from, to;
        int result;
    } cases[] = {
        {255, 2, -3},  // taken: nothing written
        {7, 3, -1},    // nobody at the old address
        {255, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.to));
        sim.ClearRequests();
        ASSERT_EQ(move.Request(c.from, c.to, false), 0);
        ASSERT_TRUE(move.Done().WaitFor(doneWithin));
        EXPECT_EQ(move.Result(), c.result);
        if (c.result != 0) {
            // Function 0x06 is the Modbus write of a single register; a refused move may read but
            // must not write.
            for (const SeenRequest& r : sim.Requests()) EXPECT_NE(r.function, 0x06);
        }
    }
    EXPECT_TRUE(sim.HasDevice(3));
    EXPECT_FALSE(sim.HasDevice(255));

    // Reset: a forced broadcast parks every device at 254.
    ASSERT_EQ(move.Request(0, 254, true), 0);
    ASSERT_TRUE(move.Done().WaitFor(doneWithin));
    EXPECT_EQ(move.Result(), 3);
    for (std::uint8_t a : sim.Addresses()) EXPECT_EQ(a, 254);
}

TEST_F(BusThread, ClosingWithoutALoggerClosesAtOnceAndLaterRequestsFail) {
    StartThread();
    EXPECT_EQ(thread->CloseRequest(), 0);  // not open
    Open();
    // CloseRequest gives 0 when there is no open port and -1 when the closing goes ahead.
    EXPECT_EQ(thread->CloseRequest(), -1);
    ASSERT_TRUE(thread->PortClosed().WaitFor(std::chrono::milliseconds(2000)));
    EXPECT_FALSE(thread->PortOpen());
    sim.ClearRequests();
    thread->RequestSeries(true);
    TDevDetect& detect = thread->Detect();
    // The request is accepted with 0 although the port is closed; it just never reports done.
    ASSERT_EQ(detect.Request(1), 0);
    // Nothing serves requests while the port is closed.
    EXPECT_FALSE(detect.Done().WaitFor(std::chrono::milliseconds(150)));
    EXPECT_EQ(sim.RequestCount(), 0u);
    thread->Stop();
    EXPECT_TRUE(thread->WaitFor(std::chrono::milliseconds(2000)));
    EXPECT_EQ(store->closed, 1);
}

}  // namespace
}  // namespace tervane::test

namespace tervane::test {
namespace {

TEST_F(BusThread, AStoredRateTheLineCannotRunIsRefusedWithAStatusLine) {
    StartThread();
    // The status log is one instance shared by the whole process, so lines left by earlier tests
    // must go first.
    TStatusLog::Instance().Clear();
    thread->SetCOMSpeed(14400);  // no port yet: nothing is set, nothing told
    EXPECT_TRUE(TStatusLog::Instance().Lines().isEmpty());
    Open();
    // Moves the port to a known speed the line can run, so that the refusal of 14400 has a value
    // to leave unchanged.
    thread->SetCOMSpeed(300);
    EXPECT_EQ(sim.PortBaud(), 300);
    TStatusLog::Instance().Clear();
    thread->SetCOMSpeed(14400);
    EXPECT_EQ(sim.PortBaud(), 300);
    bool told = false;
    for (const alarmRec& line : TStatusLog::Instance().Lines())
        told = told || line.text == "Baud rate 14400 is not supported; the port keeps its speed.";
    EXPECT_TRUE(told);
}

// With empty links the thread must provide a store itself; no port is needed to see that it starts
// and stops.
TEST(BusThreadWriter, WithoutAStoreTheMonthlyWriterRunsAndStopsWithTheThread) {
    TestModel model;
    auto thread = std::make_unique<TMBOpThr>(model.root.get(), TMBOpLinks{});
    thread->Start();
    ASSERT_NE(thread->Store(), nullptr);
    thread->Stop();
    EXPECT_TRUE(thread->WaitFor(std::chrono::milliseconds(3000)));
    thread.reset();
}

}  // namespace
}  // namespace tervane::test
