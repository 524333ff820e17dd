#include <gtest/gtest.h>

#include <memory>

#include "acquisition/MBMaster.h"
#include "acquisition/MBOpThr.h"
#include "acquisition/rejestra.h"
#include "acquisition/rejestraConfig.h"
#include "tests/acquisition/acq_TestModel.h"
#include "tests/bus/RtuSimulator.h"
#include "tests/support/TestSupport.h"

namespace tervane::test {
namespace {

// The commands the logger received, each with its parameters.
struct Cmd {
    std::uint16_t command;
    std::vector<std::uint16_t> params;
    bool operator==(const Cmd&) const = default;
};

class LoggerConfig : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim.Ok());
        dev1 = model.AddDevice(1);
        dev2 = model.AddDevice(2);
        TMBOpLinks links;
        links.store = std::make_unique<FakeStore>();
        thread = std::make_unique<TMBOpThr>(model.root.get(), std::move(links));
        thread->Start();
        ASSERT_EQ(thread->OpenPort(QString::fromStdString(sim.Port())), 0);
        // The thread's own logger finds none and the bus goes quiet.
        ASSERT_TRUE(WaitUntil([&] { return thread->DbStarted(); }));
        sim.AddDevice(LOGGER_MODBUS_ADDRESS, 0);
        sim.SetRegisters(LOGGER_MODBUS_ADDRESS, LOGGER_REG_COMMAND, {0, 0, 0, 0});
        sim.SetRegisters(LOGGER_MODBUS_ADDRESS, LOGGER_REG_STATUS, {0, 0});
        logger = std::make_unique<TRejestrator>(thread.get(), model.root.get(), thread->Master());
        Answering();
    }
    // On a loaded machine an answer can take longer than the model's short
    // time-out; only a silent logger is waited out, so only then is it short.
    void Silent() {
        sim.SetBehaviour(LOGGER_MODBUS_ADDRESS, {Answer::Silent});
        thread->Master()->SetMBTimeouts(model.root->ParamsCopy().Timeout);
    }
    void Answering() {
        sim.SetBehaviour(LOGGER_MODBUS_ADDRESS, {Answer::Normal});
        thread->Master()->SetMBTimeouts(10000);
        // The simulator may still be behind with the silent requests; one
        // clean answer shows it caught up.
        ASSERT_TRUE(WaitUntil([&] { return logger->ReadStatus() == 0; }, 10000));
        sim.ClearRequests();
    }
    std::vector<Cmd> Commands() {
        std::vector<Cmd> out;
        std::vector<std::uint16_t> params;
        for (const SeenRequest& r : sim.Requests()) {
            if (r.address != LOGGER_MODBUS_ADDRESS || r.function != 0x06) continue;
            if (r.reg == LOGGER_REG_COMMAND) {
                out.push_back({r.countOrValue, params});
                params.clear();
            } else {
                params.push_back(r.countOrValue);
            }
        }
        sim.ClearRequests();
        return out;
    }

    RtuSimulator sim;
    TestModel model;
    TUnitV4* dev1 = nullptr;
    TUnitV4* dev2 = nullptr;
    std::unique_ptr<TMBOpThr> thread;
    std::unique_ptr<TRejestrator> logger;
};

TEST_F(LoggerConfig, SendsOnlyTheDifferences) {
    TOutUnitV4* out = dev2->OutUnits()[0].get();
    TInUnitV4* source = dev1->InUnits()[1].get();
    out->LinkedInput = source->ID;
    out->PointReg = 210;
    source->PointValue = 100;  // programmed point: two decimals
    TRegConfigurationList list(logger.get(), model.root->Units());
    list.Apply();
    const std::vector<Cmd> first = Commands();
    const std::vector<Cmd> expected = {
        {LOGGER_CMD_ADD_REGISTER, {1, 100}},
        {LOGGER_CMD_ADD_REGISTER, {1, 101}},
        {LOGGER_CMD_ADD_REGISTER, {2, 100}},
        {LOGGER_CMD_ADD_REGISTER, {2, 101}},
        {LOGGER_CMD_ADD_MAPPING_1, {2 << 8 | 1, 101, 200}},
        {LOGGER_CMD_ADD_MAPPING_2, {2 << 8 | 0, 2, 210}},
    };
    EXPECT_EQ(first, expected);
    EXPECT_EQ(list.RecordedCount(), 4);

    list.Apply();
    EXPECT_TRUE(Commands().empty());

    // A device moved to another address: removed under the old, added under the new.
    dev1->MBaddr = 5;
    list.Apply();
    const std::vector<Cmd> moved = {
        {LOGGER_CMD_REMOVE_REGISTER, {1, 100}},
        {LOGGER_CMD_ADD_REGISTER, {5, 100}},
        {LOGGER_CMD_REMOVE_REGISTER, {1, 101}},
        {LOGGER_CMD_ADD_REGISTER, {5, 101}},
        {LOGGER_CMD_REMOVE_MAPPING_1, {2 << 8 | 1, 101, 200}},
        {LOGGER_CMD_REMOVE_MAPPING_2, {2 << 8 | 0, 2, 210}},
        {LOGGER_CMD_ADD_MAPPING_1, {2 << 8 | 5, 101, 200}},
        {LOGGER_CMD_ADD_MAPPING_2, {2 << 8 | 0, 2, 210}},
    };
    EXPECT_EQ(Commands(), moved);

    // The linked channel goes: the mapping is removed and not added again.
    out->LinkedInput = 9999;
    list.Apply();
    const std::vector<Cmd> unlinked = {
        {LOGGER_CMD_REMOVE_MAPPING_1, {2 << 8 | 5, 101, 200}},
        {LOGGER_CMD_REMOVE_MAPPING_2, {2 << 8 | 0, 2, 210}},
    };
    EXPECT_EQ(Commands(), unlinked);
}

TEST_F(LoggerConfig, AFailedCommandIsSentAgainNextTime) {
    dev2->OutUnits()[0]->LinkedInput = dev1->InUnits()[0]->ID;
    TRegConfigurationList list(logger.get(), model.root->Units());
    Silent();
    list.Apply();
    EXPECT_TRUE(Commands().empty());
    Answering();
    list.Apply();
    EXPECT_EQ(Commands().size(), 6u);  // four registers and the mapping's two parts
}

TEST_F(LoggerConfig, PeriodIsSentInMinutesOnceUntilItChanges) {
    EXPECT_EQ(logger->SetPeriod(20), 0);
    EXPECT_EQ(logger->SetPeriod(20), 0);
    EXPECT_EQ(logger->SetPeriod(5400), 0);
    const std::vector<Cmd> expected = {{LOGGER_CMD_PERIOD, {0x0001}},
                                       {LOGGER_CMD_PERIOD, {0x011E}}};
    EXPECT_EQ(Commands(), expected);
    // A failed period command is sent again.
    Silent();
    EXPECT_EQ(logger->SetPeriod(600), -1);
    Answering();
    EXPECT_EQ(logger->SetPeriod(600), 0);
    EXPECT_EQ(Commands().size(), 1u);
}

}  // namespace
}  // namespace tervane::test
