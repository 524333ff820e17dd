// The devices page's data-logger label as the running program drives it: the
// real logic object with its measurement log and bus threads, a data logger
// on a simulated bus, and the main window's own links to them.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <atomic>

#include "acquisition/MBOpThr.h"
#include "acquisition/rejestra.h"
#include "app/LogicThr_TCPclient.h"
#include "app/LogicWiring.h"
#include "app/Main_Form.h"
#include "config/DevConfFrame.h"
#include "core/common/WindowMessages.h"
#include "core/common/statusLog.h"
#include "tests/bus/RtuSimulator.h"
#include "tests/support/TestSupport.h"

using namespace tervane;
using test::WaitUntil;

namespace {

// Sends the logic thread's messages to the real main window; connects to
// the first address given.
class FormUi : public TLogicUi {
  public:
    explicit FormUi(TMainForm& form) : form_(form) {}
    void SendToMain(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) override {
        SendMessage(&form_, msg, wParam, lParam);
    }
    bool AskServerAddress(QString& address) override {
        address = QStringLiteral("server");
        return true;
    }
    void EndGuiLoop(int) override { ended = true; }
    std::atomic<bool> ended{false};

  private:
    TMainForm& form_;
};

class ConnectedClient : public ITcpClient {
  public:
    int Connect(const QString&, int) override { return 0; }
    void StartLink() override {}
    bool Connected() const override { return true; }
};

// A data logger at its bus address with the given version word and an
// empty memory.
void AddLogger(test::RtuSimulator& sim, std::uint16_t version) {
    const std::uint8_t logger = LOGGER_MODBUS_ADDRESS;
    sim.AddDevice(logger, 0);
    const QDate today = QDate::currentDate();
    sim.SetRegisters(
        logger, LOGGER_REG_DATE,
        {std::uint16_t(((today.year() & 3) << 12) | (today.month() << 8) | today.day()), 0x0A1E,
         0x0000});
    sim.SetRegister(logger, LOGGER_REG_VERSION, version);
    sim.SetRegisters(logger, LOGGER_REG_STATUS, {0, 0});
    sim.SetRegisters(logger, LOGGER_PAGE_WINDOW, std::vector<std::uint16_t>(128, 0));
    for (std::uint16_t r = LOGGER_REG_COMMAND; r <= LOGGER_REG_PAGE; ++r)
        if (!sim.Register(logger, r)) sim.SetRegister(logger, r, 0);
}

class LoggerLabel : public ::testing::Test {
  protected:
    void SetUp() override {
        TStatusLog::Instance().Clear();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(measureBus.Ok() && logicBus.Ok());
        oldCwd = QDir::currentPath();
        // The logger's read-out leaves its dump in the working folder.
        QDir::setCurrent(dir.path());
        TLogicParts parts = MakeLogicParts(&form, nullptr);
        parts.makeClient = [](TLogicObj&) { return std::make_unique<ConnectedClient>(); };
        parts.makeReportThread = nullptr;
        logic = std::make_unique<TLogicObj>(QStringList{"-b", dir.path()}, ui, parts);
        logic->idleSleepMs = 20;
        SetLogicObj(logic.get());
        logic->Start();
        ASSERT_TRUE(WaitUntil([&] { return logic->State() == LS_CONNECTED_IDLE; }, 10000));
        ASSERT_NE(logic->MeasureLog(), nullptr);
    }
    void TearDown() override {
        if (logic) {
            logic->RequestClose();
            EXPECT_TRUE(WaitUntil([&] { return ui.ended.load(); }, 10000));
            logic.reset();
        }
        SetLogicObj(nullptr);
        QDir::setCurrent(oldCwd);
        TStatusLog::Instance().Clear();
    }
    QLabel* Label() { return form.DevConfFr->RegistratorLabel; }

    test::TempSettings settings;
    test::MessageBoxAnswers boxes;
    QTemporaryDir dir;
    QString oldCwd;
    test::RtuSimulator measureBus, logicBus;
    TMainForm form{QStringList{}};
    FormUi ui{form};
    std::unique_ptr<TLogicObj> logic;
};

}  // namespace

// The measurement log's bus thread finds a logger: its version reaches the
// label. Once the logic object has a bus thread of its own, that one's logger
// is shown, whichever logger sent the notice.
TEST_F(LoggerLabel, ShowsTheLoggerOfTheLogicBusThreadElseOfTheMeasurementLog) {
    Label()->setText(QStringLiteral("as designed"));
    AddLogger(measureBus, 0x0011);  // ver 1.1, 128 KiB
    TMBOpThr* measureThread = logic->MeasureLog()->BusThread();
    ASSERT_NE(measureThread, nullptr);
    ASSERT_EQ(measureThread->OpenPort(QString::fromStdString(measureBus.Port())), 0);
    EXPECT_TRUE(WaitUntil([&] { return Label()->text() == "Data logger: ver.1.1 (128kB)"; }, 10000))
        << Label()->text().toStdString();

    logic->SetState(LS_START_MODBUS);
    ASSERT_TRUE(WaitUntil([&] { return logic->BusThread() != nullptr; }, 10000));
    // Its port is not open, so its logger found nothing yet.
    SendMessage(&form, UM_LOGGER_INFO, 0, 0);
    EXPECT_EQ(Label()->text(), "Data logger: NONE");

    AddLogger(logicBus, 0x0022);  // ver 1.2, 256 KiB
    ASSERT_EQ(logic->BusThread()->OpenPort(QString::fromStdString(logicBus.Port())), 0);
    EXPECT_TRUE(WaitUntil([&] { return Label()->text() == "Data logger: ver.1.2 (256kB)"; }, 10000))
        << Label()->text().toStdString();
}

// A bus without a logger: the detection's notice shows "NONE".
TEST_F(LoggerLabel, BusWithoutALoggerShowsNone) {
    Label()->setText(QStringLiteral("as designed"));
    TMBOpThr* measureThread = logic->MeasureLog()->BusThread();
    ASSERT_NE(measureThread, nullptr);
    ASSERT_EQ(measureThread->OpenPort(QString::fromStdString(measureBus.Port())), 0);
    EXPECT_TRUE(WaitUntil([&] { return Label()->text() == "Data logger: NONE"; }, 10000))
        << Label()->text().toStdString();
}
