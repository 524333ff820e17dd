/*
 * Follows register readings from the bus to a checked channel value. Register groups decide which
 * registers are read together, the block reader fetches each group in short requests and marks its
 * runs as fresh, and the channel's conversion turns the fresh runs into a value and an error code.
 * Each context, live or logger, has its own state with its own groups. A fake bus stands in for
 * the devices, and some tests skip it by filling a run or storing a reading directly.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/model/DevUnitV4.h"
#include "core/model/RegAsk.h"

namespace tervane {
namespace {

// A bus with a register image; every request is recorded.
class FakeBus : public IMBMaster {
  public:
    // A register that a test did not set reads as 0, because the map's index operator inserts a
    // zero.
    std::map<int, std::uint16_t> registers;
    // Returned for each request. The words are filled in whatever the status, so a conversion that
    // ignored the status would show a value.
    std::int32_t status = mbASK_done;
    std::vector<std::pair<int, int>> requests;  // start, count

    std::int32_t AskForWaitHoldRegisters(std::uint8_t, std::uint16_t first, std::uint16_t count,
                                         std::uint16_t* words) override {
        requests.emplace_back(first, count);
        for (int i = 0; i < count; ++i) words[i] = registers[first + i];
        return status;
    }
};

TPomRegV4 Definition(std::int32_t regType, int reg = 100) {
    TPomRegV4 d;
    d.Register = static_cast<std::uint16_t>(reg);
    d.RegType = regType;
    // The low four bits of a type code give the number of registers the value takes.
    d.RegCount = regType & 0xF;
    // With a programmed point the divisor is PointValue, not the content of a point register.
    // Divisor 1 and multiplier 1 leave the raw value as it is.
    d.IsProgPoint = true;
    d.PointValue = 1;
    d.Multiplier = 1;
    return d;
}

std::vector<std::vector<int>> GroupLayout(const TPomRegV4& d) {
    TInUnitStateV4 state(CTX_LIVE, &d);
    std::vector<std::vector<int>> layout;
    // FirstGroup and NextGroup keep their place in this variable, so it has to live across the
    // whole loop.
    int cursor = -1;
    for (TRegGroup* g = state.regGroups.FirstGroup(cursor); g;
         g = state.regGroups.NextGroup(cursor)) {
        layout.emplace_back();
        for (int i = 0; i < g->RegCount(); ++i) layout.back().push_back(g->RegAt(i)->startRegister);
    }
    return layout;
}

TEST(RegisterGroups, AdjacentRegistersShareAGroup) {
    TPomRegV4 d = Definition(REG_UINT32);
    d.IsProgPoint = false;
    const struct {
        // The value takes registers 100 and 101, so a status at 102 follows on directly and a
        // point at 103 follows that. With the status at 110, a point at 103 touches neither of
        // them and gets its own group. A status register of -1 adds no run, but a point register
        // of 0 is still read.
        int statReg, pointReg;
        std::vector<std::vector<int>> layout;
    } cases[] = {
        {102, 103, {{100, 102, 103}}},
        {110, 111, {{100}, {110, 111}}},
        {110, 103, {{100}, {110}, {103}}},
        {-1, 0, {{100}, {0}}},  // a read point always has a run
    };
    for (const auto& c : cases) {
        d.StatReg = c.statReg;
        d.PointReg = c.pointReg;
        EXPECT_EQ(GroupLayout(d), c.layout) << c.statReg << "/" << c.pointReg;
    }
}

TEST(BlockReader, SpansAreReadInRequestsOfFive) {
    const struct {
        int count;
        std::vector<std::pair<int, int>> requests;
    } cases[] = {{12, {{10, 5}, {15, 5}, {20, 2}}}, {10, {{10, 5}, {15, 5}}}, {3, {{10, 3}}}};
    for (const auto& c : cases) {
        FakeBus bus;
        for (int r = 10; r < 10 + c.count; ++r) bus.registers[r] = std::uint16_t(r);
        TRegGroup group(0);
        group.AddReg(10, 2, REG_UINT32);
        // This run lies on the last register and so stretches the span. With a count of 12 it sits
        // at 21, and the registers between it and the value are requested too, as 5 + 5 + 2.
        group.AddReg(std::uint16_t(10 + c.count - 1), 1, STATUS_REG_TAG);
        TAsk ask(&bus);
        ASSERT_EQ(ask.ReadGroup(1, &group), 0);
        EXPECT_EQ(bus.requests, c.requests);
        EXPECT_TRUE(group.RegAt(0)->fresh);
        // After reading, the words are still in bus order; the conversion comes later.
        EXPECT_EQ(group.RegAt(0)->words, (std::vector<std::uint16_t>{10, 11}));
        EXPECT_EQ(group.RegAt(1)->words[0], 10 + c.count - 1);
    }
    TAsk ask(nullptr);
    TRegGroup group(0);
    // A missing group is answered with -1, here even without a bus.
    EXPECT_EQ(ask.ReadGroup(1, nullptr), -1);
}

TEST(BlockReader, SpanBeyondTheBufferIsNotRead) {
    FakeBus bus;
    TRegGroup group(0);
    group.AddReg(10, 1, REG_UINT16);
    group.AddReg(60000, 1, STATUS_REG_TAG);
    TAsk ask(&bus);
    // The call reports 0 although nothing was read. The failure is found only in the status of
    // each run.
    ASSERT_EQ(ask.ReadGroup(1, &group), 0);
    EXPECT_TRUE(bus.requests.empty());
    EXPECT_EQ(group.RegAt(0)->askStatus, mbASK_error);
    // The runs count as fresh although no request was sent, so that a conversion sees their error
    // status and doesn't take them for unread.
    EXPECT_TRUE(group.RegAt(1)->fresh);
}

// Reads the channel's groups from the bus and converts them.
struct Reading {
    TExtended value;
    std::int32_t error;
};
Reading Poll(TInUnitV4& channel, FakeBus& bus) {
    TAsk ask(&bus);
    int cursor = -1;
    for (TRegGroup* g = channel.FirstRegGroup(cursor, CTX_LIVE); g;
         g = channel.NextRegGroup(cursor, CTX_LIVE))
        ask.ReadGroup(1, g);
    // Comes after all groups are read, because a conversion uses up the fresh marks of the runs it
    // takes.
    channel.ConvertValue(CTX_LIVE);
    return {channel.GetValue(CTX_LIVE), channel.GetError(CTX_LIVE)};
}

TEST(Conversion, RegisterTypes) {
    // The high word comes first: 1 and 2 give 1 * 65536 + 2 = 65538, and the three words 1, 0, 3
    // give 4294967296 + 3.
    const struct {
        std::int32_t regType;
        std::vector<std::uint16_t> words;
        long double value;
    } cases[] = {
        {REG_SINT16, {0xFFFE}, -2},
        {REG_UINT16, {0xFFFE}, 65534},
        {REG_SINT32, {0xFFFF, 0xFFFE}, -2},
        {REG_UINT32, {0x0001, 0x0002}, 65538},
        {REG_UINT48, {0x0001, 0x0000, 0x0003}, 4294967299.0L},
        {REG_UINT64, {0x8000, 0, 0, 1}, 1},
        {REG_SINT48, {1, 2, 3}, 0},
        {REG_SINT64, {1, 2, 3, 4}, 0},
    };
    for (const auto& c : cases) {
        const TPomRegV4 d = Definition(c.regType);
        TInUnitV4 channel(nullptr, &d);
        // The limits are set wide so that the range check adds no error of its own to these
        // values.
        channel.MAX = 1e20L;
        channel.MIN = -1e20L;
        FakeBus bus;
        for (std::size_t i = 0; i < c.words.size(); ++i) bus.registers[100 + int(i)] = c.words[i];
        const Reading r = Poll(channel, bus);
        EXPECT_EQ(r.value, c.value) << std::hex << c.regType;
        EXPECT_EQ(r.error, 0) << std::hex << c.regType;
    }
}

TEST(Conversion, ThirtyTwoBitWordsAreStoredBackSwapped) {
    const TPomRegV4 d = Definition(REG_UINT32);
    TInUnitV4 channel(nullptr, &d);
    channel.MAX = 1e9L;
    FakeBus bus;
    bus.registers = {{100, 1}, {101, 2}};
    Poll(channel, bus);
    // The conversion swaps the words inside the run itself, so they must not be taken for bus
    // order afterwards: 1 and 2 are now 2 and 1.
    EXPECT_EQ(channel.FindState(CTX_LIVE)->regGroups.FindReg(100)->words,
              (std::vector<std::uint16_t>{2, 1}));
}

TEST(Conversion, StatusesGiveErrorCodes) {
    // An exception takes its error code from the words received, a timeout means no answer, and
    // both a bus error and a checksum error count as a communication error. A pending request is
    // no error but gives no value either.
    const struct {
        std::int32_t regType;
        std::int32_t status;
        std::int32_t error;
    } cases[] = {
        {REG_UINT16, mbANS_exception, -1},  // 0xFFFF sign-extended
        {REG_SINT16, mbANS_exception, 65535},       {REG_UINT32, mbANS_exception, 65535},
        {REG_UINT16, mbASK_timeout, ERR_NO_ANSWER}, {REG_UINT16, mbASK_error, ERR_COMM},
        {REG_UINT16, mbANS_crcError, ERR_COMM},     {REG_UINT16, mbASK_pending, 0},
    };
    for (const auto& c : cases) {
        const TPomRegV4 d = Definition(c.regType);
        TInUnitV4 channel(nullptr, &d);
        channel.MAX = 1e9L;
        FakeBus bus;
        bus.registers = {{100, 0xFFFF}, {101, 0xFFFF}};
        bus.status = c.status;
        const Reading r = Poll(channel, bus);
        EXPECT_EQ(r.error, c.error) << c.status;
        if (c.status != mbASK_done) {
            EXPECT_EQ(r.value, 0);
        }
    }
}

TEST(Conversion, PointRegisterMultiplierAndLimits) {
    TPomRegV4 d = Definition(REG_UINT16);
    d.IsProgPoint = false;
    d.PointReg = 101;
    const struct {
        // The point register holds an exponent, not a divisor: 1234 with point 2 is divided by
        // 10^2 and gives 12.34.
        std::uint16_t raw, point;
        // The limits are compared with the scaled value: 1234 passes a maximum of 100 because it
        // has become 12.34. A value outside them is still returned along with its error.
        long double min, max;
        double multiplier;
        long double value;
        std::int32_t error;
        std::int32_t pointValue;
    } cases[] = {
        {1234, 2, 0, 100, 1, 12.34L, 0, 100},
        {1234, 2, 0, 0, 1, 12.34L, ERR_ABOVE_MAX, 100},  // limits left at 0
        {1234, 0, 0, 10000, 0.5, 617, 0, 1},
        {11, 0, 0, 10, 1, 11, ERR_ABOVE_MAX, 1},
        {15, 0, 20, 10, 1, 15, ERR_BELOW_MIN, 1},  // the lower limit wins
        // A point exponent from the device above 9 is held at 10^9.
        {5000, 12, 0, 100, 1, 5000 / 1e9L, 0, 1000000000},
    };
    for (const auto& c : cases) {
        d.Multiplier = c.multiplier;
        TInUnitV4 channel(nullptr, &d);
        channel.MIN = c.min;
        channel.MAX = c.max;
        FakeBus bus;
        bus.registers = {{100, c.raw}, {101, c.point}};
        const Reading r = Poll(channel, bus);
        EXPECT_NEAR(double(r.value), double(c.value), 1e-12) << c.raw << "/" << c.point;
        EXPECT_EQ(r.error, c.error) << c.raw << "/" << c.point;
        // The divisor worked out from the point register is also left in the channel, 100 for an
        // exponent of 2.
        EXPECT_EQ(channel.PointValue, c.pointValue);
    }
}

TEST(Conversion, StatusRegisterErrorLeavesValueUnscaled) {
    TPomRegV4 d = Definition(REG_UINT16);
    d.StatReg = 101;
    // Only the bits under this mask count as an error: 0x1234 & 0x00F0 gives 0x30, while 0x1204
    // gives 0 and the reading is valid.
    d.StatRegM = 0x00F0;
    d.PointValue = 10;
    d.Multiplier = 2;
    TInUnitV4 channel(nullptr, &d);
    channel.MAX = 1000;
    FakeBus bus;
    bus.registers = {{100, 50}, {101, 0x1234}};
    Reading r = Poll(channel, bus);
    EXPECT_EQ(r.error, 0x30);
    // With a status error the raw 50 is kept, without the step 50 * 2 / 10 that the valid reading
    // below goes through.
    EXPECT_EQ(r.value, 50);
    bus.registers[101] = 0x1204;  // masked away: a valid reading
    r = Poll(channel, bus);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.value, 10);  // 50 * 2 / 10
}

TEST(Conversion, UnreadRunsAndErrorStart) {
    const TPomRegV4 d = Definition(REG_UINT16);
    TInUnitV4 channel(nullptr, &d);
    TRegToAsk* run = channel.FindState(CTX_LIVE)->regGroups.FindReg(100);
    // Not read since the last conversion: no answer.
    channel.ConvertValue(CTX_LIVE);
    EXPECT_EQ(channel.GetError(CTX_LIVE), ERR_NO_ANSWER);

    // Plays the part of the reader for one run. Without the fresh mark the conversion would report
    // no answer, whatever the status says.
    auto deliver = [&](double time, std::int32_t status) {
        run->MarkFresh();
        run->time = time;
        run->askStatus = status;
        channel.ConvertValue(CTX_LIVE);
    };
    channel.MAX = 100;
    deliver(1.0, mbASK_done);
    EXPECT_EQ(channel.GetError(CTX_LIVE), 0);
    deliver(2.0, mbASK_timeout);
    // The start of an error is the time of the first reading that had it. A repeat at 3.0 keeps
    // 2.0, while a different error at 4.0 starts anew.
    EXPECT_EQ(channel.GetErrorStart(CTX_LIVE), 2.0);
    deliver(3.0, mbASK_timeout);
    EXPECT_EQ(channel.GetErrorStart(CTX_LIVE), 2.0);  // the same error goes on
    // Each conversion moves the reading before it into the previous fields.
    EXPECT_EQ(channel.GetPrevTime(CTX_LIVE), 2.0);
    deliver(4.0, mbASK_error);
    EXPECT_EQ(channel.GetErrorStart(CTX_LIVE), 4.0);
}

TEST(Conversion, LoggerContextUsesTheChannelDivisor) {
    TPomRegV4 d = Definition(REG_UINT16);
    d.IsProgPoint = false;
    d.PointReg = 101;
    TInUnitV4 channel(nullptr, &d);
    // In the logger context this divisor replaces the point register, so 1234 becomes 12.34
    // although register 101 was not read.
    channel.PointValue = 100;
    channel.MAX = 1000;
    // The live state exists from the start, the logger's has to be added before it can be used.
    TInUnitStateV4* state = channel.AddState(CTX_LOGGER);
    ASSERT_EQ(channel.FindState(CTX_LOGGER), state);
    // The logger fills only the value run; the point run stays unread.
    TRegToAsk* run = state->regGroups.FindReg(100);
    run->words[0] = 1234;
    run->askStatus = mbASK_done;
    run->MarkFresh();
    channel.ConvertValue(CTX_LOGGER);
    EXPECT_NEAR(double(channel.GetValue(CTX_LOGGER)), 12.34, 1e-12);
    EXPECT_EQ(channel.GetError(CTX_LOGGER), 0);
    // Nothing read at all: no answer rather than a valid zero.
    channel.ConvertValue(CTX_LOGGER);
    // The first conversion used up the fresh mark, so the same words don't count a second time.
    EXPECT_EQ(channel.GetError(CTX_LOGGER), ERR_NO_ANSWER);
    channel.RemoveState(CTX_LOGGER);
    EXPECT_EQ(channel.FindState(CTX_LOGGER), nullptr);
    // Without a state for the context, setting fails with -1 and reading gives 0.
    EXPECT_EQ(channel.SetMeasureId(3, CTX_LOGGER), -1);
    EXPECT_EQ(channel.GetValue(CTX_LOGGER), 0);
}

// The live state is kept at hand; removing and adding it again must leave
// no stale pointer behind (the sanitizer run sees a use after free).
TEST(ServerValues, LiveStateCanBeRemovedAndAddedAgain) {
    const TPomRegV4 d = Definition(REG_UINT16);
    TInUnitV4 channel(nullptr, &d);
    channel.MAX = 100;
    TReading current, previous;
    ASSERT_EQ(channel.StoreCheckedReading(CTX_LIVE, 2.0, 150, 0, current, previous), 0);
    EXPECT_EQ(current.error, ERR_ABOVE_MAX);  // the readings come back as checked
    EXPECT_EQ(current.errorStart, 2.0);
    // No reading came before the first one, so the previous time is still 0.
    EXPECT_EQ(previous.time, 0.0);
    channel.RemoveState(CTX_LIVE);
    EXPECT_EQ(channel.FindState(CTX_LIVE), nullptr);
    // Storing into a removed state is refused with -1 and does not create it again.
    EXPECT_EQ(channel.StoreCheckedReading(CTX_LIVE, 3.0, 5, 0), -1);
    EXPECT_EQ(channel.GetValue(CTX_LIVE), 0);
    TInUnitStateV4* state = channel.AddState(CTX_LIVE);
    EXPECT_EQ(channel.FindState(CTX_LIVE), state);
    ASSERT_EQ(channel.StoreCheckedReading(CTX_LIVE, 4.0, 7, 0), 0);
    EXPECT_EQ(channel.GetValue(CTX_LIVE), 7);
}

TEST(ServerValues, RecheckAndKeepPrevious) {
    const TPomRegV4 d = Definition(REG_UINT16);
    TInUnitV4 channel(nullptr, &d);
    channel.MIN = 0;
    channel.MAX = 10;
    const struct {
        double value;
        // A status other than 0 takes precedence over the limits: 50 with status 7 keeps error 7
        // although it is above 10.
        std::int32_t status, error;
    } cases[] = {{5, 0, 0}, {11, 0, ERR_ABOVE_MAX}, {-1, 0, ERR_BELOW_MIN}, {50, 7, 7}};
    double time = 1;
    for (const auto& c : cases) {
        channel.StoreReading(CTX_LIVE, time, c.value, c.status);
        // StoreReading takes the value and status as they come; the limit errors expected here are
        // looked for after this call.
        channel.RecheckLimits(CTX_LIVE);
        EXPECT_EQ(channel.GetError(CTX_LIVE), c.error) << c.value;
        EXPECT_EQ(channel.GetValue(CTX_LIVE), c.value);  // no scaling
        if (c.error != 0) {
            // Each failing row has a different error from the row before, so the start moves to
            // its own time.
            EXPECT_EQ(channel.GetErrorStart(CTX_LIVE), time);
        }
        channel.KeepPrevious(CTX_LIVE);
        EXPECT_EQ(channel.GetPrevError(CTX_LIVE), c.error);
        time += 1;
    }
}

}  // namespace
}  // namespace tervane
