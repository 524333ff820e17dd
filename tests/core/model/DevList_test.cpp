#include <gtest/gtest.h>

#include <vector>

#include "core/model/DevListV4.h"
#include "tests/core/model/ModelTestUtil.h"

namespace tervane {
namespace {

std::vector<int> ChannelNumbers(const TUnitV4* device) {
    std::vector<int> numbers;
    for (const auto& c : device->InUnits()) numbers.push_back(c->ID);
    return numbers;
}
std::vector<int> OutputNumbers(const TUnitV4* device) {
    std::vector<int> numbers;
    for (const auto& o : device->OutUnits()) numbers.push_back(o->ID);
    return numbers;
}

TEST(DeviceList, NumbersDevicesChannelsOutputsAndAlarmOutputs) {
    auto type = test::MakeType(8, QStringLiteral("T"), 3, 2);
    TUnitListV4 list(nullptr, nullptr);
    TUnitV4* first = list.AddNewUnit(type.get(), 1);
    EXPECT_EQ(first->ID, 1);
    EXPECT_EQ(ChannelNumbers(first), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(OutputNumbers(first), (std::vector<int>{4, 5}));
    EXPECT_EQ(first->AlarmUnits()[0]->ID, 1);
    TUnitV4* second = list.AddNewUnit(type.get(), 2);
    EXPECT_EQ(second->ID, 2);
    EXPECT_EQ(ChannelNumbers(second), (std::vector<int>{6, 7, 8}));
    EXPECT_EQ(OutputNumbers(second), (std::vector<int>{9, 10}));
    EXPECT_EQ(second->AlarmUnits()[0]->ID, 2);

    list.ClearUnits();
    TUnitV4* third = list.AddNewUnit(type.get(), 3);
    EXPECT_EQ(third->ID, 3);
    EXPECT_EQ(ChannelNumbers(third), (std::vector<int>{11, 12, 13}));
    EXPECT_EQ(list.AddNewUnit(nullptr, 1), nullptr);
}

TEST(DeviceList, AGivenNumberIsNeverGivenAgain) {
    auto type = test::MakeType(1, QStringLiteral("T"), 1, 0);
    TUnitListV4 list(nullptr, nullptr);
    list.AddUnit(type.get(), 1, 10);
    EXPECT_EQ(list.AddNewUnit(type.get(), 2)->ID, 11);

    // Numbers set from elsewhere (a load) are passed by the counters.
    TUnitV4* device = list.UnitAt(0);
    device->InUnits()[0]->ID = 40;
    device->ID = 20;
    list.RaiseCounters();
    TUnitV4* next = list.AddNewUnit(type.get(), 3);
    EXPECT_EQ(next->ID, 21);
    EXPECT_EQ(next->InUnits()[0]->ID, 41);

    auto made = std::make_unique<TUnitV4>(nullptr, type.get(), 99, 4);
    TUnitV4* taken = list.AddExistingUnit(std::move(made));
    EXPECT_EQ(taken->ID, 22);
    EXPECT_EQ(taken->InUnits()[0]->ID, 42);
}

TEST(DeviceList, CountersStopAtTheTopOfTheRange) {
    auto type = test::MakeType(1, QStringLiteral("T"), 2, 0);
    TUnitListV4 list(nullptr, nullptr);
    // A device number given at the top: no new device number is left.
    ASSERT_NE(list.AddUnit(type.get(), 1, 2147483647), nullptr);
    EXPECT_EQ(list.AddNewUnit(type.get(), 2), nullptr);
    EXPECT_EQ(list.AddExistingUnit(std::make_unique<TUnitV4>(nullptr, type.get(), 9, 3)), nullptr);
    // Channel numbers near the top: a device needing more than are left is
    // refused; one given number left is given once.
    TUnitListV4 channels(nullptr, nullptr);
    TUnitV4* device = channels.AddUnit(type.get(), 1, 1);
    device->InUnits()[0]->ID = 2147483646;
    channels.RaiseCounters();
    EXPECT_EQ(channels.AddNewUnit(type.get(), 2), nullptr);
    EXPECT_EQ(channels.NewChannelNumber(), 2147483647);
    EXPECT_EQ(channels.NewChannelNumber(), 0);  // none left
    EXPECT_EQ(channels.UnitCount(), 1);
}

TEST(Groups, NoGroupIdPastTheTop) {
    TGroups groups(nullptr, std::make_shared<TUnitListV4>(nullptr, nullptr));
    groups.AddGroupWithId(QStringLiteral("top"), 2147483647);
    EXPECT_EQ(groups.AddGroup(QStringLiteral("next")), nullptr);
    EXPECT_EQ(groups.GroupCount(), 1);
}

// What a look-up by number must give: the first channel in list order with
// that number, of a device that is not deleted unless those count.
TInUnitV4* FirstWithNumber(const std::vector<TUnitV4*>& devices, int number, bool deleted) {
    for (const TUnitV4* device : devices) {
        if (device->Deleted && !deleted) continue;
        for (const auto& channel : device->InUnits())
            if (channel->ID == number) return channel.get();
    }
    return nullptr;
}

// A frame's numbers looked up together give what each looked up alone
// gives, whether the numbers are dense or far apart, shared by channels,
// or changed after the list was indexed.
TEST(DeviceList, FrameLookUpGivesTheFirstChannelOfEachNumber) {
    struct Case {
        const char* name;
        int farNumber;  // set on one channel before the first look-up; 0: none
        bool renumber;  // numbers change between two look-ups
    };
    const Case cases[] = {{"dense", 0, false},
                          {"far apart", 2000000000, false},
                          {"dense, renumbered", 0, true},
                          {"far apart, renumbered", 2000000000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto type = test::MakeType(1, QStringLiteral("T"), 3, 0);
        TUnitListV4 list(nullptr, nullptr);
        std::vector<TUnitV4*> devices;
        for (int d = 0; d < 6; ++d) devices.push_back(list.AddNewUnit(type.get(), 1 + d));
        // Number 2 on a channel of a deleted device and on a later live
        // one, number 5 on two live channels.
        devices[0]->Deleted = true;
        devices[1]->InUnits()[2]->ID = 2;
        devices[3]->InUnits()[0]->ID = 5;
        if (c.farNumber != 0) devices[4]->InUnits()[1]->ID = c.farNumber;
        std::vector<std::int32_t> numbers = {2, 5, 1, -1, 0, 9999, 7, 8, 18, 13, 5, 2};
        if (c.farNumber != 0) numbers.push_back(c.farNumber);
        std::vector<TInUnitV4*> found;
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1 && c.renumber) {
                devices[5]->InUnits()[0]->ID = 7;  // now shared with an earlier one
                devices[2]->InUnits()[1]->ID = 40;
                numbers.push_back(40);
            }
            for (bool deleted : {false, true}) {
                list.FindInUnits(numbers, found, deleted);
                ASSERT_EQ(found.size(), numbers.size());
                for (std::size_t i = 0; i < numbers.size(); ++i) {
                    TInUnitV4* expected = FirstWithNumber(devices, numbers[i], deleted);
                    EXPECT_EQ(found[i], expected)
                        << "number " << numbers[i] << " pass " << pass << " deleted " << deleted;
                    EXPECT_EQ(list.FindInUnit(numbers[i], deleted), expected)
                        << "number " << numbers[i];
                }
            }
        }
    }
}

// Devices taken out of a list (the wizard's found devices going over to the
// live list) are no longer found through it.
TEST(DeviceList, TakenDevicesAreNoLongerFound) {
    auto type = test::MakeType(1, QStringLiteral("T"), 2, 0);
    TUnitListV4 list(nullptr, nullptr);
    TUnitV4* device = list.AddNewUnit(type.get(), 5);
    const std::int32_t number = device->InUnits()[1]->ID;
    ASSERT_EQ(list.FindInUnit(number, false), device->InUnits()[1].get());
    const std::vector<std::unique_ptr<TUnitV4>> taken = list.TakeUnits();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(list.FindInUnit(number, true), nullptr);
    std::vector<TInUnitV4*> found;
    list.FindInUnits(std::vector<std::int32_t>{number}, found, true);
    EXPECT_EQ(found, (std::vector<TInUnitV4*>{nullptr}));
}

TEST(DeviceList, FindsAndWalks) {
    auto type = test::MakeType(1, QStringLiteral("T"), 2, 0);
    TUnitListV4 list(nullptr, nullptr);
    TUnitV4* a = list.AddNewUnit(type.get(), 5);
    TUnitV4* b = list.AddNewUnit(type.get(), 6);
    TUnitV4* c = list.AddNewUnit(type.get(), 5);
    b->Deleted = true;
    c->ID = a->ID;
    EXPECT_EQ(list.FindByAddress(5, false), c);
    EXPECT_EQ(list.FindByAddress(6, false), nullptr);
    EXPECT_EQ(list.FindByAddress(6, true), b);
    EXPECT_EQ(list.FindByNumber(a->ID), c);
    EXPECT_EQ(list.FindInUnit(3, false), nullptr);  // b's first channel
    EXPECT_EQ(list.FindInUnit(3, true), b->InUnits()[0].get());
    a->InUnits()[1]->Deleted = true;
    EXPECT_EQ(list.FindInUnit(2, false), a->InUnits()[1].get());

    // Numbers set after a lookup (as a definitions load does) are found
    // under the new number only; the same number on two channels gives the
    // first in list order.
    a->InUnits()[0]->ID = 70;
    c->InUnits()[1]->ID = 70;
    EXPECT_EQ(list.FindInUnit(1, false), nullptr);
    EXPECT_EQ(list.FindInUnit(70, false), a->InUnits()[0].get());
    c->InUnits()[1]->ID = 6;
    a->InUnits()[0]->ID = 1;
    EXPECT_EQ(list.FindInUnit(70, false), nullptr);
    EXPECT_EQ(list.FindInUnit(1, false), a->InUnits()[0].get());

    std::vector<int> walked;
    int unit = -1, channel = -1;
    for (TInUnitV4* ch = list.FirstInUnit(unit, channel, false, false); ch;
         ch = list.NextInUnit(unit, channel, false, false))
        walked.push_back(ch->ID);
    EXPECT_EQ(walked, (std::vector<int>{1, 5, 6}));
    int cursor = -1;
    EXPECT_EQ(list.FirstUnit(cursor, false), a);
    EXPECT_EQ(list.NextUnit(cursor, false), c);
    EXPECT_EQ(list.NextUnit(cursor, false), nullptr);
    EXPECT_EQ(list.UnitAt(3), nullptr);
}

TEST(Groups, IdsMembersAndChannelWalk) {
    auto type = test::MakeType(1, QStringLiteral("T"), 3, 0);
    auto units = std::make_shared<TUnitListV4>(nullptr, nullptr);
    TUnitV4* device = units->AddNewUnit(type.get(), 1);
    TInUnitV4* a = device->InUnits()[0].get();
    TInUnitV4* b = device->InUnits()[1].get();
    TInUnitV4* c = device->InUnits()[2].get();
    TGroups groups(nullptr, units);
    EXPECT_EQ(groups.AddGroup(QStringLiteral("one"))->ID, 1);
    groups.AddGroupWithId(QStringLiteral("seven"), 7);
    // Loaded ids are passed too, so a new group never reuses one.
    EXPECT_EQ(groups.AddGroup(QStringLiteral("next"))->ID, 8);
    EXPECT_EQ(groups.FindGroup(7)->Name, QStringLiteral("seven"));

    TGroup* group = groups.GroupAt(0);
    EXPECT_EQ(group->AddMember(nullptr), nullptr);
    group->AddMember(a);
    group->AddMember(b);
    group->AddMember(c);
    b->Deleted = true;
    c->UState = 1;
    std::vector<TInUnitV4*> seen;
    int cursor = -1;
    for (TInUnitV4* ch = group->FirstChannel(cursor, false, true); ch;
         ch = group->NextChannel(cursor, false, true))
        seen.push_back(ch);
    EXPECT_EQ(seen, (std::vector<TInUnitV4*>{a, c}));
    EXPECT_EQ(cursor, 2);  // stays on the last member
    EXPECT_EQ(group->FindMember(b), group->MemberAt(1));

    group->RemoveDeletedChannels();
    EXPECT_EQ(group->MemberCount(), 2);
    group->AddMember(a);
    group->AddMember(a);
    group->RemoveMember(a);
    ASSERT_EQ(group->MemberCount(), 1);
    EXPECT_EQ(group->MemberAt(0)->Channel(), c);
    EXPECT_EQ(group->MemberAt(0)->OrderIndex, 0);

    // Without a store nothing can be stored, and nothing says otherwise.
    EXPECT_EQ(group->Save(), -1);
    EXPECT_TRUE(group->IsNew);
    EXPECT_EQ(groups.DeleteGroup(group), -1);
    EXPECT_EQ(groups.GroupCount(), 2);
    groups.ClearGroups();
    EXPECT_EQ(groups.AddGroup(QStringLiteral("again"))->ID, 1);
}

TEST(ModelRoot, StartsEmptyWithDefaults) {
    TTypeListV4 types;
    TcmdParms cmd;
    TMainDBParamsV4 root(&types, &cmd);
    EXPECT_EQ(root.TypeList(), &types);
    EXPECT_EQ(root.BasesDir(), cmd.basesDir);
    EXPECT_EQ(root.Params()->ChartSpan, 3600);
    EXPECT_FALSE(root.Params()->Installed);
    EXPECT_EQ(root.Units()->UnitCount(), 0);
    EXPECT_EQ(root.Groups()->Units(), root.Units().get());
    EXPECT_EQ(root.InstallList()->UnitCount(), 0);
    EXPECT_EQ(root.SaveAlarmStates(QStringLiteral("<Alarms/>")), -1);  // no data source
}

}  // namespace
}  // namespace tervane
