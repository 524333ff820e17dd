/*
 * Checks one device built from a register type: its names, its alarm outputs, the walks over its
 * inputs and outputs, deletion, error texts, and the way a reading leads to alarms. Most tests
 * build a TUnitV4 directly with no parent and then change its channels to set up a case. The alarm
 * tests put FakeAlarms where the model expects its alarm definitions, so alarm states are set by
 * hand and the calls made on them can be read back. Readings are stored first and RaiseAlarms is
 * called after, since it works from what the channel holds.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "core/model/DevListV4.h"
#include "tests/core/model/ModelTestUtil.h"
#include "tests/support/TestSupport.h"

namespace tervane {
namespace {

// Alarm definitions as the configuration layer keeps them.
class FakeAlarms : public IAlarmStates {
  public:
    // Presence of the key means the alarm exists, the value whether it is enabled, so an alarm can
    // exist and still be disabled.
    std::map<int, bool> enabled;  // id -> Enabled
    std::set<int> activeUnconfirmed;
    std::vector<int> triggered;
    std::vector<std::pair<int, TInUnitV4*>> reasons;

    bool AlarmExists(std::int32_t id) const override { return enabled.count(id) != 0; }
    bool AlarmEnabled(std::int32_t id) const override {
        auto it = enabled.find(id);
        return it != enabled.end() && it->second;
    }
    bool IsActiveUnconfirmed(std::int32_t id) const override {
        return activeUnconfirmed.count(id) != 0;
    }
    // Only records the call: activeUnconfirmed stays as it was, so a triggered alarm does not
    // become active unless the test says so.
    void MarkTriggered(std::int32_t id) override { triggered.push_back(id); }
    void AddReason(std::int32_t id, TInUnitV4* channel) override {
        reasons.emplace_back(id, channel);
    }
};

TEST(Device, NamesFollowTypeAndNumber) {
    auto type = test::MakeType(5, QStringLiteral("TH-1"), 2, 2);
    type->InRegs()[0]->Name = QStringLiteral("Temp");
    // An output register without a name makes the output fall back to the type's name, here "TH-1
    // (7)". With no device either, there is nothing to fall back to and "[unknown]" is used.
    type->OutRegs()[1]->Name.clear();
    TUnitV4 device(nullptr, type.get(), 7, 3);
    EXPECT_EQ(device.Name, QStringLiteral("TH-1 (7)"));
    EXPECT_EQ(device.InUnits()[0]->Name, QStringLiteral("Temp (7)"));
    EXPECT_EQ(device.OutUnits()[0]->Name, QStringLiteral("Out1 (7)"));
    EXPECT_EQ(device.OutUnits()[1]->Name, QStringLiteral("TH-1 (7)"));
    EXPECT_EQ(TOutUnitV4(nullptr, type->OutRegs()[1].get()).Name, QStringLiteral("[unknown]"));
    EXPECT_EQ(TInUnitV4(nullptr, type->InRegs()[0].get()).Name, QStringLiteral("Temp"));
    // Type id 5 gives no alarm outputs, while ids 68 and 8 in the next test give eight and one.
    EXPECT_TRUE(device.AlarmUnits().empty());
}

TEST(Device, AlarmOutputsByTypeId) {
    test::InstallTestTranslation();
    auto siren = test::MakeType(68, QStringLiteral("TH-1"), 0, 0);
    TUnitV4 eight(nullptr, siren.get(), 7, 1);
    ASSERT_EQ(eight.AlarmUnits().size(), 8u);
    // Names and registers count from 1 but the vector from 0: n = 8 is element 7, named "TH-1 (7)
    // - 8" with register 8. A single output has no such suffix.
    for (int n = 1; n <= 8; ++n) {
        const TAlarmUnitV4& unit = *eight.AlarmUnits()[std::size_t(n - 1)];
        EXPECT_EQ(unit.Name, QStringLiteral("TH-1 (7) - %1").arg(n));
        EXPECT_EQ(unit.OutputRegister, n);
        ASSERT_EQ(unit.ValueList.size(), 2);
        EXPECT_EQ(unit.ValueList[1].value, 1);
    }
    auto led = test::MakeType(8, QStringLiteral("TH-1"), 0, 0);
    TUnitV4 one(nullptr, led.get(), 7, 1);
    ASSERT_EQ(one.AlarmUnits().size(), 1u);
    const TAlarmUnitV4& unit = *one.AlarmUnits()[0];
    EXPECT_EQ(unit.Name, QStringLiteral("TH-1 (7)"));
    EXPECT_EQ(unit.OutputRegister, 1);
    ASSERT_EQ(unit.ValueList.size(), 7);
    EXPECT_EQ(unit.ValueList[6].value, 255);
    EXPECT_EQ(unit.ValueList[6].text, QStringLiteral("continous"));
}

TEST(Device, WalksFilterDeletedAndDisabled) {
    auto type = test::MakeType(1, QStringLiteral("T"), 4, 2);
    TUnitV4 device(nullptr, type.get(), 1, 1);
    // Input 2 is now disabled and input 3 deleted, leaving 1 and 4 plain, so each filter changes
    // the walk by exactly one channel.
    device.InUnits()[1]->UState = 1;
    device.InUnits()[2]->Deleted = true;
    device.OutUnits()[0]->Deleted = true;
    auto walk = [&](bool deleted, bool disabled) {
        std::vector<int> seen;
        // The cursor carries the position between calls and starts before the first element.
        int cursor = -1;
        for (TInUnitV4* c = device.FirstInUnit(cursor, deleted, disabled); c;
             c = device.NextInUnit(cursor, deleted, disabled))
            seen.push_back(c->IDReg);
        return seen;
    };
    EXPECT_EQ(walk(false, false), (std::vector<int>{1, 4}));
    EXPECT_EQ(walk(false, true), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(walk(true, true), (std::vector<int>{1, 2, 3, 4}));
    int cursor = -1;
    EXPECT_EQ(device.FirstOutUnit(cursor, false), device.OutUnits()[1].get());
    EXPECT_EQ(device.NextOutUnit(cursor, false), nullptr);
    // A cursor beyond the last channel must end the walk with null instead of being used as an
    // index.
    cursor = 99;
    EXPECT_EQ(device.NextInUnit(cursor, true, true), nullptr);

    // An input gives 1 and an output 2. A deleted channel gives -1, as does an object that is no
    // channel, such as the device itself.
    EXPECT_EQ(device.ChannelKind(device.InUnits()[1].get()), 1);  // disabled counts
    EXPECT_EQ(device.ChannelKind(device.InUnits()[2].get()), -1);
    EXPECT_EQ(device.ChannelKind(device.OutUnits()[1].get()), 2);
    EXPECT_EQ(device.ChannelKind(&device), -1);
    EXPECT_EQ(device.FindInUnitByIDReg(3), device.InUnits()[2].get());  // deleted included
    EXPECT_EQ(device.FindInUnitByRegister(101), device.InUnits()[1].get());
    EXPECT_EQ(device.FindOutUnitByIDReg(9), nullptr);
}

TEST(Device, MarkDeletedKeepsFirstDeletionTime) {
    auto type = test::MakeType(1, QStringLiteral("T"), 2, 1);
    TUnitV4 device(nullptr, type.get(), 1, 1);
    device.MarkDeleted();
    EXPECT_TRUE(device.Deleted);
    EXPECT_GT(device.DelDate, 0);
    // A value no clock would give, so a second MarkDeleted that wrote the time again would show.
    device.DelDate = 5.0;
    device.MarkDeleted();
    EXPECT_EQ(device.DelDate, 5.0);
    EXPECT_TRUE(device.InUnits()[1]->Deleted);
    EXPECT_TRUE(device.OutUnits()[0]->Deleted);
}

TEST(Channel, ErrorTexts) {
    test::InstallTestTranslation();
    auto type = test::MakeType(1, QStringLiteral("T"), 1, 0);
    auto e = std::make_unique<TErrorV4>();
    // Code 7 has a text only through the type's error list, whereas codes such as -4 and 255 get
    // theirs without being added here.
    e->ErrCode = 7;
    e->Desc = QStringLiteral("Sensor break");
    type->AddError(std::move(e));
    TUnitV4 device(nullptr, type.get(), 1, 1);
    const TInUnitV4& channel = *device.InUnits()[0];
    EXPECT_EQ(channel.GetErrorText(-1), QStringLiteral("???"));
    EXPECT_EQ(channel.GetErrorText(-4), QStringLiteral("! > MAX"));
    EXPECT_EQ(channel.GetErrorText(7), QStringLiteral("Sensor break"));
    EXPECT_EQ(channel.GetErrorText(-2), QStringLiteral("Unknown error"));
    EXPECT_EQ(channel.GetErrorText(0), QStringLiteral("End of error"));
    EXPECT_EQ(channel.GetErrorText(255), QStringLiteral("No answer"));
    EXPECT_EQ(TInUnitV4(nullptr, type->InRegs()[0].get()).GetErrorText(-1), QString());
}

TEST(AlarmTable, AddClearAndCollect) {
    TAlarmMaker table;
    EXPECT_EQ(table.AddAlarm(5, 2), 0);
    // The same pair a second time is refused with -1, so an alarm is not listed twice under one
    // key.
    EXPECT_EQ(table.AddAlarm(5, 2), -1);
    EXPECT_EQ(table.AddAlarm(6, 3), 0);
    EXPECT_EQ(table.AllAlarmIds(), (std::set<int>{2, 3}));
    table.ClearAlarms();
    // Clearing empties the alarm lists but keeps the keys 5 and 6, hence two entries and no ids.
    EXPECT_EQ(table.Table().size(), 2u);
    EXPECT_TRUE(table.AllAlarmIds().empty());
}

TEST(Alarms, RaiseAndComputeOutput) {
    auto type = test::MakeType(8, QStringLiteral("T"), 1, 0);
    TMainDBParamsV4 root(nullptr, nullptr);
    auto alarms = std::make_unique<FakeAlarms>();
    // Ownership moves into root on the next line; this plain pointer stays valid only while root
    // keeps the object.
    FakeAlarms* fake = alarms.get();
    root.SetAlarmStates(std::move(alarms));
    TUnitV4 device(nullptr, type.get(), 1, 1);
    TInUnitV4& channel = *device.InUnits()[0];
    // Two alarms are tied to error -1 and one to error 5, so a reading with error -1 must trigger
    // 10 and 11 but not 12.
    channel.Alarms().AddAlarm(-1, 10);
    channel.Alarms().AddAlarm(-1, 11);
    channel.Alarms().AddAlarm(5, 12);

    channel.StoreReading(CTX_LIVE, 1.0, 0, -1);
    channel.RaiseAlarms(&root);
    EXPECT_EQ(fake->triggered, (std::vector<int>{10, 11}));
    ASSERT_EQ(fake->reasons.size(), 2u);
    EXPECT_EQ(fake->reasons[0].second, &channel);

    fake->triggered.clear();
    fake->reasons.clear();
    channel.StoreReading(CTX_LIVE, 1.0, 0, 0);  // the error ended
    channel.RaiseAlarms(&root);
    EXPECT_TRUE(fake->triggered.empty());
    // The end of an error triggers nothing, yet three reasons are recorded, against two when the
    // error began.
    EXPECT_EQ(fake->reasons.size(), 3u);

    TAlarmUnitV4& out = *device.AlarmUnits()[0];
    // Maps an alarm id to the value the output should take while that alarm counts.
    out.Assignments = {{1, 32}, {2, 128}, {3, 255}};
    fake->enabled = {{1, true}, {2, true}, {3, false}};
    EXPECT_EQ(out.ComputeOutput(fake), 0);
    fake->activeUnconfirmed = {1, 3};  // 3 is not enabled
    EXPECT_EQ(out.ComputeOutput(fake), 32);
    EXPECT_EQ(out.NewValue, 32);
    fake->activeUnconfirmed = {1, 2};
    // With 1 and 2 both active the result is 128, neither 32 nor the two combined (160).
    EXPECT_EQ(out.ComputeOutput(fake), 128);
}

TEST(Alarms, PurgeDropsReferencesToMissingAlarms) {
    auto type = test::MakeType(8, QStringLiteral("T"), 1, 0);
    TUnitListV4 list(nullptr, nullptr);
    TUnitV4* device = list.AddNewUnit(type.get(), 1);
    TInUnitV4& channel = *device->InUnits()[0];
    channel.Alarms().AddAlarm(1, 10);
    channel.Alarms().AddAlarm(1, 11);
    device->AlarmUnits()[0]->Assignments = {{10, 1}, {11, 2}, {12, 3}};
    FakeAlarms alarms;
    // Alarm 11 alone exists, so 10 must go from the channel's table, and 10 and 12 from the
    // output's assignments, while the entries for 11 stay untouched.
    alarms.enabled = {{11, true}};
    list.PurgeAlarmRefs(&alarms);
    EXPECT_EQ(channel.Alarms().Table().at(1), (std::vector<int>{11}));
    EXPECT_EQ(device->AlarmUnits()[0]->Assignments, (std::map<int, std::int64_t>{{11, 2}}));
}

}  // namespace
}  // namespace tervane
