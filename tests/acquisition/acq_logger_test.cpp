/*
 * Checks how the bus thread reads out a data logger, stores its records, clears its memory and
 * sets it up again. The fixture builds a logger memory image, loads it into a simulated logger's
 * registers and then follows the state number of the logger logic and the commands seen on the
 * bus. The rule behind most tests is that the memory may be cleared only after its rows were taken
 * by the store. The thread works with the current folder, which is why each test runs in a
 * temporary one.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <memory>

#include "acquisition/MBOpThr.h"
#include "acquisition/rejestra.h"
#include "acquisition/rejestraConfig.h"
#include "core/model/MonthDB.h"
#include "tests/acquisition/acq_TestModel.h"
#include "tests/bus/RtuSimulator.h"
#include "tests/support/TestSupport.h"

namespace tervane::test {
namespace {

constexpr std::uint8_t kLogger = LOGGER_MODBUS_ADDRESS;

// A logger memory image: header entries for device 1's registers 100 and
// 101 (and one foreign entry), a record with both values valid, a stray
// block, and a record whose second value is an error.
std::vector<std::uint8_t> Image(const QDate& day) {
    // Four bytes stand before the entries, so the first tag is at offset 4. The whole image is 4 +
    // 3 * 4 + 1 + 3 * 9 = 44 bytes.
    std::vector<std::uint8_t> b{0, 0, 0, 0};
    // An entry is four bytes, the register high byte first: register 555 (0x022B) ends in 0x02,
    // 0x2B.
    auto entry = [&](std::uint8_t tag, std::uint8_t address, std::uint16_t reg) {
        b.insert(b.end(), {tag, address, std::uint8_t(reg >> 8), std::uint8_t(reg & 0xFF)});
    };
    entry(0x11, 1, 100);
    entry(0x22, 1, 555);  // not an entry: no bit, no value
    entry(0x11, 1, 101);
    b.push_back(0xFF);
    // A record is nine bytes: the mark, three bytes of packed time, the bitmap and two values. The
    // hour is split over two bytes: for 1:15 its upper bits (1 >> 2 = 0) go below the day, its
    // lower two above the minute, giving 64 + 15 = 79. Only two bits of the year are kept.
    auto record = [&](int hour, int minute, std::uint8_t bitmap, std::uint16_t v1,
                      std::uint16_t v2) {
        b.push_back('?');
        b.push_back(std::uint8_t(((day.year() & 3) << 4) | day.month()));
        b.push_back(std::uint8_t((day.day() << 3) | ((hour >> 2) & 7)));
        b.push_back(std::uint8_t(((hour & 3) << 6) | minute));
        b.insert(b.end(), {bitmap, std::uint8_t(v1 >> 8), std::uint8_t(v1), std::uint8_t(v2 >> 8),
                           std::uint8_t(v2)});
    };
    // The bitmap runs from the top bit down, one bit per recorded register: 0xC0 marks both values
    // as valid, 0x80 only the first. The foreign entry between them takes no bit.
    record(1, 15, 0xC0, 300, 400);
    b.insert(b.end(), {'x', 0, 0, 0, 0, 0, 0, 0, 0});  // passed over by one record size
    record(1, 30, 0x80, 301, 9);
    return b;
}

class DataLogger : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim.Ok());
        ASSERT_TRUE(dir.isValid());
        oldCwd = QDir::currentPath();
        // The dump buffor.bin is looked for in this folder, so the change must come before the
        // thread starts.
        QDir::setCurrent(dir.path());
        device = model.AddDevice(1);
        sim.AddDevice(1, kTypeCode);
        sim.SetRegisters(1, 100, {10, 11});
        // Yesterday, so the records lie in the past at whatever hour the test runs.
        day = QDate::currentDate().addDays(-1);
        image = Image(day);
        sim.AddDevice(kLogger, 0);
        const QDate today = QDate::currentDate();
        // The date register holds the two low year bits from bit 12, the month from bit 8 and the
        // day below: 9 March 2026 is 0x2309.
        sim.SetRegisters(
            kLogger, LOGGER_REG_DATE,
            {std::uint16_t(((today.year() & 3) << 12) | (today.month() << 8) | today.day()), 0x0A1E,
             0x0000});
        sim.SetRegister(kLogger, LOGGER_REG_VERSION, 0x0011);  // ver 1.1, 128 KiB
        SetUsed(static_cast<std::uint32_t>(image.size()));
        // 128 registers hold 256 bytes, the most an image may have here.
        std::vector<std::uint16_t> window(128, 0);
        // Two bytes share a register, the even one in the high half: bytes 4 and 5 (0x11, 1)
        // become 0x1101 in register 2.
        for (size_t i = 0; i < image.size(); ++i)
            window[i / 2] |= std::uint16_t(image[i] << ((i % 2) ? 0 : 8));
        sim.SetRegisters(kLogger, LOGGER_PAGE_WINDOW, window);
        // Fills only the gaps in the command range, so the logger has each register there; values
        // set above are kept.
        for (std::uint16_t r = LOGGER_REG_COMMAND; r <= LOGGER_REG_PAGE; ++r)
            if (!sim.Register(kLogger, r)) sim.SetRegister(kLogger, r, 0);
    }
    void TearDown() override {
        // The thread has to end before the current folder changes back. Leaving the temporary
        // folder also lets its destructor remove it.
        thread.reset();
        QDir::setCurrent(oldCwd);
    }
    void SetUsed(std::uint32_t used) {
        // The size is 32 bits wide, high word first: 44 bytes are written as 0 and 44.
        sim.SetRegisters(kLogger, LOGGER_REG_STATUS,
                         {std::uint16_t(used >> 16), std::uint16_t(used & 0xFFFF)});
    }
    void StartAndOpen() {
        auto fake = std::make_unique<FakeStore>();
        store = fake.get();
        // Set before the thread starts, so a full writer is full from the first row on.
        store->room = room;
        store->busRequests = [this] { return sim.RequestCount(); };
        TMBOpLinks links;
        links.store = std::move(fake);
        thread = std::make_unique<TMBOpThr>(model.root.get(), std::move(links));
        thread->Start();
        // Returns without waiting for the logger; each test waits for the state it needs.
        ASSERT_EQ(thread->OpenPort(QString::fromStdString(sim.Port())), 0);
    }
    int LoggerState() {
        // The bus thread changes the state, so it is read under the same lock.
        std::lock_guard guard(thread->LoggerLock());
        return thread->Logger()->State();
    }
    // Indexes of the logger commands seen, in order.
    std::vector<std::pair<size_t, std::uint16_t>> Commands() const {
        std::vector<std::pair<size_t, std::uint16_t>> out;
        // A copy, so the indexes stay true to it while the bus goes on. They count all requests,
        // not just the logger's, and so can be compared with request totals.
        const auto seen = sim.Requests();
        for (size_t i = 0; i < seen.size(); ++i)
            if (seen[i].address == kLogger && seen[i].function == 0x06 &&
                seen[i].reg == LOGGER_REG_COMMAND)
                out.emplace_back(i, seen[i].countOrValue);
        return out;
    }
    std::vector<std::uint16_t> ParamsBefore(size_t index, int count) const {
        const auto seen = sim.Requests();
        std::vector<std::uint16_t> out;
        // A command's parameters are the writes directly before it. The index must be at least
        // count, as the unsigned subtraction would wrap around.
        for (size_t i = index - count; i < index; ++i) out.push_back(seen[i].countOrValue);
        return out;
    }

    RtuSimulator sim;
    TestModel model;
    QTemporaryDir dir;
    QString oldCwd;
    TUnitV4* device = nullptr;
    QDate day;
    std::vector<std::uint8_t> image;
    bool room = true;
    FakeStore* store = nullptr;
    std::unique_ptr<TMBOpThr> thread;
};

TEST_F(DataLogger, ReadOutStoresRecordsBeforeClearingThenConfigures) {
    room = false;  // the writer is full at first: nothing may be cleared yet
    StartAndOpen();
    // State 8 is where the logic waits for room in the writer; state 16 is reached when the
    // configuration is done.
    ASSERT_TRUE(WaitUntil([&] { return LoggerState() == 8; }));
    EXPECT_FALSE(WaitUntil([&] { return LoggerState() != 8; }, 200));
    for (const auto& c : Commands()) EXPECT_NE(c.second, LOGGER_CMD_CLEAR);
    EXPECT_EQ(store->RowCount(), 0u);
    store->room = true;
    ASSERT_TRUE(WaitUntil([&] { return LoggerState() == 16; }));

    // Two records of two channels, the error flagged, in time order.
    const auto rows = store->Rows();
    std::vector<StoredRow> logged;
    // Live readings may be among the rows, so only those with the logger context are compared.
    for (const StoredRow& r : rows)
        if (r.context == CTX_LOGGER) logged.push_back(r);
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_EQ(logged[0].value, 300);
    EXPECT_EQ(logged[1].value, 400);
    EXPECT_EQ(logged[2].value, 301);
    EXPECT_EQ(logged[2].error, 0);
    EXPECT_NE(logged[3].error, 0);
    EXPECT_EQ(FromDateTime(logged[0].time), QDateTime(day, QTime(1, 15)));
    EXPECT_EQ(FromDateTime(logged[2].time), QDateTime(day, QTime(1, 30)));
    // The logger-context states are gone after the read-out.
    EXPECT_EQ(device->InUnits()[0]->FindState(CTX_LOGGER), nullptr);

    // The memory is cleared after the last row was handed over.
    const auto commands = Commands();
    // Zero stands for "no clear seen"; a real clear cannot be the first request, since detection
    // comes before it.
    size_t clearAt = 0;
    for (const auto& c : commands)
        if (c.second == LOGGER_CMD_CLEAR) clearAt = c.first;
    ASSERT_GT(clearAt, 0u);
    // An index of 40 means that 40 requests went before the clear. A row stored at a count of 41
    // or more would have come after it.
    for (const StoredRow& r : logged) EXPECT_LE(r.busRequestsBefore, clearAt);

    // Configuration: period 60 s as 1 minute, aux 20, both recorded
    // registers, then the synchronisation.
    bool period = false, aux = false, sync = false;
    int added = 0;
    for (const auto& c : commands) {
        if (c.second == LOGGER_CMD_PERIOD) period = ParamsBefore(c.first, 1)[0] == 0x0001;
        if (c.second == LOGGER_CMD_AUX_PARAM) aux = ParamsBefore(c.first, 1)[0] == 20;
        if (c.second == LOGGER_CMD_ADD_REGISTER) {
            const auto p = ParamsBefore(c.first, 2);
            EXPECT_EQ(p[0], 1);
            EXPECT_EQ(p[1], 100 + added);
            ++added;
        }
        // True only if both registers had been added by then; a synchronisation sent too early
        // gives false.
        if (c.second == LOGGER_CMD_SYNC) sync = added == 2;
    }
    EXPECT_TRUE(period);
    EXPECT_TRUE(aux);
    EXPECT_EQ(added, 2);
    EXPECT_TRUE(sync);

    // The dump holds exactly the downloaded bytes.
    QFile dump(QDir(dir.path()).filePath("buffor.bin"));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QByteArray bytes = dump.readAll();
    ASSERT_GE(bytes.size(), static_cast<qsizetype>(image.size()));
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[4]), 0x11);
    // The bus delivers whole registers, so an odd image size could bring one byte more.
    EXPECT_LE(bytes.size(), static_cast<qsizetype>(image.size()) + 1);

    // The writer starts after the logger rows; closing writes the end time.
    EXPECT_EQ(store->enabled, 1);
    // A close with a logger present is accepted with -1 as well, but the port closes only after
    // the end time was written.
    EXPECT_EQ(thread->CloseRequest(), -1);
    ASSERT_TRUE(thread->PortClosed().WaitFor(std::chrono::milliseconds(3000)));
    EXPECT_EQ(Commands().back().second, LOGGER_CMD_END_TIME);
}

TEST_F(DataLogger, AnEmptyMemoryIsStillClearedAndConfigured) {
    // Three bytes are fewer than the four that stand before the first entry, so there is nothing
    // to read and the page window must stay untouched.
    SetUsed(3);
    StartAndOpen();
    ASSERT_TRUE(WaitUntil([&] { return LoggerState() == 16; }));
    EXPECT_EQ(store->RowCount(), 0u);
    bool cleared = false;
    for (const auto& c : Commands()) cleared = cleared || c.second == LOGGER_CMD_CLEAR;
    EXPECT_TRUE(cleared);
    for (const SeenRequest& r : sim.Requests())
        EXPECT_FALSE(r.function == 0x03 && r.reg >= LOGGER_PAGE_WINDOW);
}

TEST_F(DataLogger, NoLoggerWhenTheVersionOrClockIsWrong) {
    // Each case spoils one thing: 0x1101 is a valid date (month 1, day 1), so only the version
    // fails there, and 0x0011 is the version the fixture uses.
    struct Case {
        std::uint16_t version;
        std::uint16_t date;
    } cases[] = {
        {0x0111, 0x1101}, {0x0011, 0x0D01}, {0x0011, 0x0100}};  // high byte, month 13, day 0
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        sim.SetRegister(kLogger, LOGGER_REG_VERSION, c.version);
        sim.SetRegister(kLogger, LOGGER_REG_DATE, c.date);
        StartAndOpen();
        ASSERT_TRUE(WaitUntil([&] { return LoggerState() == 19; }));
        EXPECT_EQ(thread->CloseRequest(), -1);
        ASSERT_TRUE(thread->PortClosed().WaitFor(std::chrono::milliseconds(2000)));
        // Ends the thread before the next round changes the registers and opens the port again.
        thread.reset();
    }
}

TEST_F(DataLogger, RepeatedFailuresSwitchToCommunicationErrorUntilMarkedAbsent) {
    // Detection and the prepare command succeed, then every request fails.
    for (int i = 0; i < 8; ++i) sim.QueueBehaviour(kLogger, {Answer::Normal});
    sim.SetBehaviour(kLogger, {Answer::Exception, 0x04});
    StartAndOpen();
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard guard(thread->LoggerLock());
        return thread->Logger()->CommError();
    }));
    EXPECT_EQ(LoggerState(), 3);
    EXPECT_EQ(store->RowCount(), 0u);
    for (const auto& c : Commands()) EXPECT_NE(c.second, LOGGER_CMD_CLEAR);
    // Closing is refused while in that mode, until the logger is given up.
    EXPECT_EQ(thread->CloseRequest(), 1);
    EXPECT_FALSE(thread->PortClosed().WaitFor(std::chrono::milliseconds(200)));
    {
        // The inner block releases the lock before the wait below; the bus thread needs it to go
        // on.
        std::lock_guard guard(thread->LoggerLock());
        thread->Logger()->MarkAbsent();
    }
    ASSERT_TRUE(thread->PortClosed().WaitFor(std::chrono::milliseconds(3000)));
}

TEST_F(DataLogger, AFailedStoreKeepsTheMemoryUntilItsRowsAreStoredOnce) {
    // The databases folder is taken by a plain file: nothing can be stored.
    const QString blocked = QDir(dir.path()).filePath("bases");
    {
        QFile blocker(blocked);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    TMBOpLinks links;
    // The real store takes the place of the fake one here, so the member store stays null.
    links.store = MakeDBThrStore(model.root.get(), blocked + '/');
    thread = std::make_unique<TMBOpThr>(model.root.get(), std::move(links));
    thread->Start();
    ASSERT_EQ(thread->OpenPort(QString::fromStdString(sim.Port())), 0);
    ASSERT_TRUE(WaitUntil([&] { return LoggerState() == LOGGER_STATE_KEPT; }, 10000));
    for (const auto& c : Commands()) EXPECT_NE(c.second, LOGGER_CMD_CLEAR);

    // Once the folder can be written, the next storage tick reads the memory again.
    ASSERT_TRUE(QFile::remove(blocked));
    thread->RequestSeries(true);
    ASSERT_TRUE(WaitUntil([&] { return LoggerState() == 16; }, 10000));
    int clears = 0;
    for (const auto& c : Commands()) clears += c.second == LOGGER_CMD_CLEAR;
    // The first read-out failed to store and must not have cleared; only the second one may.
    EXPECT_EQ(clears, 1);
    // The thread and its store must be gone before the test opens the database file itself.
    thread.reset();

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "probe");
    {
        // The file is chosen by the month of the records, which on the first of a month is the
        // previous one.
        db.setDatabaseName(MonthFileName(blocked + '/', ToDateTime(QDateTime(day, QTime(1, 15)))));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // The memory was read twice, so a row kept from the first attempt would show up as a count
        // of 2 for its channel and time.
        ASSERT_TRUE(
            q.exec("select IDLogDev, MesDate, count(*) from Measure where IDChannel = 1 "
                   "group by IDLogDev, MesDate"));
        int readings = 0;
        while (q.next()) {
            ++readings;
            EXPECT_EQ(q.value(2).toInt(), 1);
        }
        EXPECT_EQ(readings, 4);  // two records of two channels
    }
    // Qt wants no query or handle left on a connection when it is removed; the query ended with
    // the block, the handle is dropped here.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("probe");
}

TEST_F(DataLogger, StopEndsTheBusThreadWithinOneTimeOutWhileALoggerIsSilent) {
    // Detection and the prepare command succeed, then the logger says nothing.
    model.root->Params()->Timeout = 150;
    for (int i = 0; i < 8; ++i) sim.QueueBehaviour(kLogger, {Answer::Normal});
    sim.SetBehaviour(kLogger, {Answer::Silent});
    StartAndOpen();
    // State 3 comes after the prepare command, so the stop falls into the phase where requests go
    // unanswered.
    ASSERT_TRUE(WaitUntil([&] { return LoggerState() == 3; }));
    thread->Stop();
    // One request may be on the line: its time-out, and a margin.
    EXPECT_TRUE(thread->WaitFor(std::chrono::milliseconds(150 + 500)));
}

// The result is the latest year, not after the given one, with those two low bits: 2028 has the
// bits 0, so 3 gives 2027 and 1 goes back three years to 2025. A record older than that cannot be
// told apart.
TEST(DataLoggerDates, YearFromItsTwoLowBits) {
    EXPECT_EQ(TRejestrator::YearFromBits(3, 2028), 2027);
    EXPECT_EQ(TRejestrator::YearFromBits(0, 2028), 2028);
    EXPECT_EQ(TRejestrator::YearFromBits(1, 2028), 2025);
    EXPECT_EQ(TRejestrator::YearFromBits(2, 2026), 2026);
}

}  // namespace
}  // namespace tervane::test
