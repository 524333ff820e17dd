/*
 * Runs the installation worker together with a real bus thread on a simulated line, with a fake
 * wizard in place of the dialog. New devices appear at address 255, are moved to the next free
 * address and gather in the install list; Next copies them to the live list, while Back or an
 * early Finish drops them. The tests steer the worker through its Request methods and follow it by
 * State, FoundCount and the lists. The bus thread has to exist before the worker, which sends its
 * traffic through it, but the port may stay closed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "acquisition/InstallLogic.h"
#include "acquisition/MBOpThr.h"
#include "tests/acquisition/acq_TestModel.h"
#include "tests/bus/RtuSimulator.h"
#include "tests/support/TestSupport.h"

namespace tervane::test {
namespace {

// Remembers what the worker showed.
class FakeWizard : public IInstallWizard {
  public:
    // Atomic, as the worker can call the wizard from its own thread while the test reads these.
    // The text below cannot be atomic and has the mutex instead.
    std::atomic<int> steps{0}, hidden{0}, modalOk{0}, started{0};
    // Both start as true, so a false value proves that SetButtons was called.
    std::atomic<bool> resetVisible{true}, nextEnabled{true};
    QString logger;
    std::mutex mutex;

    void StartWizard(TInstallLogic*, bool) override { ++started; }
    void InstallStep() override { ++steps; }
    void HideWizard() override { ++hidden; }
    void SetButtons(bool reset, bool next) override {
        resetVisible = reset;
        nextEnabled = next;
    }
    void ShowLoggerLabel(const QString& text) override {
        std::lock_guard guard(mutex);
        logger = text;
    }
    void SetModalOk() override { ++modalOk; }
    std::int32_t SelectedPort() const override { return 1; }
    std::int32_t SelectedBaudRate() const override { return 9600; }
};

// The worker holds plain pointers to the model's root, the bus thread and the wizard. Declared
// last, it is destroyed first, then the bus thread, and only then the objects they both use.
class Installation : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim.Ok());
        TMBOpLinks links;
        links.store = std::make_unique<FakeStore>();
        bus = std::make_unique<TMBOpThr>(model.root.get(), std::move(links));
        bus->Start();
    }
    // Kept apart from SetUp because some tests need a port that was never opened.
    void Open() {
        ASSERT_EQ(bus->OpenPort(QString::fromStdString(sim.Port())), 0);
        ASSERT_TRUE(WaitUntil([&] { return bus->DbStarted(); }));
    }
    void StartWorker() {
        TInstallLinks links;
        links.wizard = &wizard;
        worker = std::make_unique<TInstallLogic>(model.root.get(), false, bus.get(), links);
        worker->StartThread();
        worker->RequestStart();
        worker->Start();
    }
    // Devices found but not yet installed live in this list, separate from the live one in
    // Units().
    TUnitListV4* Found() const { return model.root->InstallList(); }

    RtuSimulator sim;
    TestModel model;
    FakeWizard wizard;
    std::unique_ptr<TMBOpThr> bus;
    std::unique_ptr<TInstallLogic> worker;
};

// Address 1 is taken by a live device, so the first newcomer gets 2 and the second gets 3.
TEST_F(Installation, NewDevicesAt255GetTheNextFreeAddresses) {
    model.AddDevice(1);
    sim.AddDevice(1, kTypeCode);
    Open();
    StartWorker();
    // Both threads carry their class names.
    EXPECT_EQ(bus->Name(), "TMBOpThr");
    EXPECT_EQ(worker->Name(), "TInstallLogic");
    // Checked without waiting: StartWizard has already been called when StartWorker returns.
    EXPECT_EQ(wizard.started, 1);
    EXPECT_FALSE(wizard.resetVisible);
    ASSERT_TRUE(WaitUntil([&] { return worker->State() == TInstallLogic::IS_ASSIGN; }));
    EXPECT_TRUE(WaitUntil([&] {
        std::lock_guard guard(wizard.mutex);
        return !wizard.logger.isEmpty();  // "Data logger: NONE"
    }));
    sim.AddDevice(255, kTypeCode);
    ASSERT_TRUE(WaitUntil([&] { return worker->FoundCount() == 1; }));
    EXPECT_TRUE(sim.HasDevice(2));
    // Address 255 is free again, since the first device now answers at 2; newcomers must therefore
    // be connected one after another.
    sim.AddDevice(255, kTypeCode);
    ASSERT_TRUE(WaitUntil([&] { return worker->FoundCount() == 2; }));
    EXPECT_TRUE(sim.HasDevice(3));
    ASSERT_EQ(Found()->UnitCount(), 2);
    EXPECT_EQ(Found()->UnitAt(0)->MBaddr, 2u);
    EXPECT_EQ(Found()->UnitAt(1)->MBaddr, 3u);
    EXPECT_EQ(Found()->UnitAt(0)->Type(), model.Type());

    // Settings edited in the wizard go along.
    TUnitV4* edited = Found()->UnitAt(1);
    edited->InUnits()[0]->PointValue = 1000;
    edited->InUnits()[0]->Alarms().AddAlarm(3, 41);
    // The output follows an input of its own device. After the installation the link must name the
    // input of the installed device, whichever ID that input has there.
    edited->OutUnits()[0]->LinkedInput = edited->InUnits()[1]->ID;
    edited->OutUnits()[0]->Name = QStringLiteral("Valve");

    // Next: the found devices join the live list before the end page shows;
    // Close then ends the worker.
    worker->RequestNext();
    ASSERT_TRUE(WaitUntil([&] { return worker->State() == TInstallLogic::IS_END_PAGE; }));
    // Checked here and again after Finish: the one live device plus two found ones make 3, and
    // finishing must not add them a second time.
    EXPECT_EQ(model.root->Units()->UnitCount(), 3);
    // The terminal's store has no database: the end page says so.
    const QStringList problems = worker->SaveProblems();
    EXPECT_TRUE(problems.contains("The installed devices could not be saved."))
        << problems.join('|').toStdString();
    worker->RequestFinish();
    ASSERT_TRUE(worker->WaitFor(std::chrono::milliseconds(3000)));
    EXPECT_EQ(model.root->Units()->UnitCount(), 3);
    // Index 2 is the edited device: the live one comes first, then the found ones in the order
    // they were found.
    const TUnitV4* installed = model.root->Units()->UnitAt(2);
    EXPECT_EQ(installed->MBaddr, 3u);
    EXPECT_EQ(installed->InUnits()[0]->PointValue, 1000);
    EXPECT_EQ(installed->InUnits()[0]->Alarms().AllAlarmIds(), std::set<std::int32_t>{41});
    EXPECT_EQ(installed->OutUnits()[0]->LinkedInput, installed->InUnits()[1]->ID);
    EXPECT_EQ(installed->OutUnits()[0]->Name, QStringLiteral("Valve"));
    EXPECT_TRUE(model.root->Params()->Installed);
    EXPECT_EQ(Found()->UnitCount(), 0);
    EXPECT_EQ(wizard.modalOk, 0);  // nothing could be stored
    EXPECT_GE(wizard.hidden, 1);
}

TEST_F(Installation, AFoundDeviceWithoutNumbersLeftStaysWithTheWizardAndIsReported) {
    Open();
    StartWorker();
    sim.AddDevice(255, kTypeCode);
    ASSERT_TRUE(WaitUntil([&] { return worker->FoundCount() == 1; }));
    // A plain pointer that does not keep the device alive. Reading through it further down only
    // works if the worker leaves the device in place when it cannot be added.
    const TUnitV4* shown = Found()->UnitAt(0);  // as the wizard's tree holds it
    // Meanwhile the live list's device numbers were used up.
    ASSERT_NE(model.root->Units()->AddUnit(model.Type(), 9, 2147483647), nullptr);
    worker->RequestNext();
    ASSERT_TRUE(WaitUntil([&] { return worker->State() == TInstallLogic::IS_END_PAGE; }));
    EXPECT_EQ(model.root->Units()->UnitCount(), 1);
    EXPECT_TRUE(worker->SaveProblems().contains(
        "Not every found device could be added to the installed devices."));
    // Read before RequestFinish, because finishing empties the list of found devices.
    EXPECT_EQ(shown->MBaddr, 1u);
    EXPECT_EQ(shown->InUnits().size(), 2u);
    worker->RequestFinish();
    ASSERT_TRUE(worker->WaitFor(std::chrono::milliseconds(3000)));
}

TEST_F(Installation, BackEmptiesTheListButNotWhatTheWizardStillShows) {
    Open();
    StartWorker();
    sim.AddDevice(255, kTypeCode);
    ASSERT_TRUE(WaitUntil([&] { return worker->FoundCount() == 1; }));
    // The list is emptied below while this pointer is still in use, so an emptied list must not
    // destroy its devices at once.
    const TUnitV4* shown = Found()->UnitAt(0);  // as the wizard's tree holds it
    worker->RequestPrevious();
    ASSERT_TRUE(WaitUntil(
        [&] { return worker->State() == TInstallLogic::IS_BACK && Found()->UnitCount() == 0; }));
    EXPECT_EQ(shown->MBaddr, 1u);
    EXPECT_EQ(shown->InUnits().size(), 2u);
}

TEST_F(Installation, ADeviceAlreadyAtTheNextAddressIsAdoptedAndScanFindsOthers) {
    // 1 answers but is not installed: the move to 1 is refused, 1 is adopted.
    sim.AddDevice(1, kTypeCode);
    sim.AddDevice(255, kTypeCode);
    Open();
    StartWorker();
    // At least one, not exactly one: once 1 is adopted, the device at 255 may already have been
    // moved on as well.
    ASSERT_TRUE(WaitUntil([&] { return worker->FoundCount() >= 1; }));
    EXPECT_EQ(Found()->UnitAt(0)->MBaddr, 1u);
    sim.RemoveDevice(255);

    sim.AddDevice(6, kTypeCode);
    worker->RequestScan();
    ASSERT_TRUE(WaitUntil([&] { return worker->State() == TInstallLogic::IS_SCAN; }));
    // Reaching 7 means that address 6 has been passed. The long limit allows for the time-outs of
    // the silent addresses before it.
    ASSERT_TRUE(WaitUntil([&] { return worker->ScanAddress() >= 7; }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return Found()->FindByAddress(6, false) != nullptr; }));
    // Breaking the scan goes back to waiting at 255.
    worker->RequestScan();
    ASSERT_TRUE(WaitUntil([&] { return worker->State() == TInstallLogic::IS_ASSIGN; }));
    // Close before the end page drops the found devices.
    worker->RequestFinish();
    ASSERT_TRUE(worker->WaitFor(std::chrono::milliseconds(3000)));
    EXPECT_EQ(model.root->Units()->UnitCount(), 0);
    EXPECT_EQ(Found()->UnitCount(), 0);
    EXPECT_EQ(wizard.modalOk, 0);
}

// Addresses used in either list are skipped: 1 and 2 are live and 3 is only found, so the search
// from 0 gives 4. It begins above its argument, so 5 gives 6. With everything up to 254 in use the
// answer is still 254, so that value does not prove the address is free.
TEST_F(Installation, NextFreeAddressSkipsUsedAndEndsAt254) {
    StartWorker();
    model.AddDevice(1);
    model.AddDevice(2);
    model.root->InstallList()->AddUnitByCode(kTypeCode, 3);
    EXPECT_EQ(worker->NextFreeAddress(0), 4);
    EXPECT_EQ(worker->NextFreeAddress(5), 6);
    for (int a = 4; a <= 254; ++a) model.AddDevice(static_cast<std::uint8_t>(a));
    EXPECT_EQ(worker->NextFreeAddress(0), 254);
}

TEST_F(Installation, ResetForgetsTheLiveDevicesOnlyWhenConfirmed) {
    model.AddDevice(1);
    sim.AddDevice(1, kTypeCode);
    sim.AddDevice(9, kTypeCode);
    Open();
    StartWorker();
    MessageBoxAnswers answers;
    answers.Answer(MsgResult::No);
    worker->ConfirmResetAddresses();
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_EQ(answers.Asked()[0].buttons, MsgButtons::YesNo);
    // Something that must not happen can only be watched for a while; 300 ms is that while.
    EXPECT_FALSE(WaitUntil([&] { return model.root->Units()->UnitCount() == 0; }, 300));

    // What a view holds of the list stays whole.
    const std::shared_ptr<TUnitListV4> shown = model.root->Units();
    answers.Answer(MsgResult::Yes);
    worker->ConfirmResetAddresses();
    ASSERT_TRUE(WaitUntil([&] { return model.root->Units()->UnitCount() == 0; }));
    EXPECT_EQ(shown->UnitCount(), 1);
    // Device 9 was never in the live list but moves too, because the reset reaches every device on
    // the line.
    ASSERT_TRUE(WaitUntil([&] {
        for (std::uint8_t a : sim.Addresses())
            if (a != 254) return false;
        return true;
    }));
}

// Without a port no request is served, so the worker must not wait for an answer forever, neither
// on its way to IS_ASSIGN nor when told to finish.
TEST_F(Installation, AWorkerOnAClosedPortStillEnds) {
    StartWorker();  // the port is never opened: nothing answers
    ASSERT_TRUE(WaitUntil([&] { return worker->State() == TInstallLogic::IS_ASSIGN; }));
    worker->RequestFinish();
    EXPECT_TRUE(worker->WaitFor(std::chrono::milliseconds(2000)));
    EXPECT_GE(wizard.hidden, 1);
}

}  // namespace
}  // namespace tervane::test
