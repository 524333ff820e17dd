/*
 * Runs the whole terminal inside the test process against a demo server in a child process, and
 * checks that it connects, fills its table and ends with code 0. A repeating timer plays the user:
 * inside the program's own event loop it answers the connect dialog, polls the main window until
 * enough values have arrived, then asks it to close. A one-shot timer asks for the same close
 * after 30 s, so that a run that gets stuck can still end. The timers only set flags and counters,
 * which are checked once the blocking run has returned.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include "app/Main_Form.h"
#include "app/Startup.h"
#include "app/netPathForm.h"
#include "core/common/statusLog.h"
#include "tests/support/TestSupport.h"
#include "views/currFrame.h"
#include "views/groupTreeFrame.h"

using namespace tervane;

namespace {

// Owns the server process for the length of a test. A failed start shows only as an empty address,
// so check that before using it.
class DemoServer {
  public:
    // Port 0 lets the system pick a free port, so the address must be read from the first line the
    // server prints. Each wait is limited to 5 s.
    explicit DemoServer(const QString& historyDir) {
        test::StartChild(process, QStringLiteral(TERVANE_DEMO_SERVER),
                         {QStringLiteral("--port"), QStringLiteral("0"),
                          QStringLiteral("--history"), historyDir});
        if (!process.waitForStarted(5000) || !process.waitForReadyRead(5000)) return;
        const QString line = QString::fromUtf8(process.readLine()).trimmed();
        // The prefix is 10 characters long, so mid(10) keeps just what follows it: "listening X"
        // gives "X".
        if (line.startsWith(QStringLiteral("listening "))) address = line.mid(10);
    }
    ~DemoServer() {
        // kill() does not wait for the process to end, and a QProcess should not be destroyed
        // while its child runs.
        process.kill();
        process.waitForFinished(5000);
    }
    QProcess process;
    QString address;
};

bool LogHas(const QString& text) {
    for (const alarmRec& line : TStatusLog::Instance().Lines())
        if (line.text.contains(text)) return true;
    return false;
}

// Rows of the current-values table whose value cell holds a number.
int RowsWithValues(TCurrentFrame* frame) {
    // The table is recognised by its shape: the first view whose model has 6 columns and at least
    // one row is counted, and the search stops there. A result of 0 can mean no such table yet, or
    // a table without numbers.
    for (QAbstractItemView* view : frame->findChildren<QAbstractItemView*>()) {
        QAbstractItemModel* model = view->model();
        if (model == nullptr || model->columnCount() != 6 || model->rowCount() == 0) continue;
        int numbers = 0;
        for (int row = 0; row < model->rowCount(); ++row) {
            bool ok = false;
            model->data(model->index(row, 2)).toString().toDouble(&ok);
            numbers += ok ? 1 : 0;
        }
        return numbers;
    }
    return 0;
}

}  // namespace

// The whole terminal, as a user starts it, against the demo server: Connect,
// log on, definitions, live values in the table; then the window is closed.
TEST(TerminalAgainstDemoServer, ConnectsShowsLiveValuesAndClosesInOrder) {
    test::TempSettings settings;
    test::MessageBoxAnswers boxes;
    // The log is shared by the whole process, so a "Logged on" left by an earlier test would
    // satisfy LogHas too soon.
    TStatusLog::Instance().Clear();
    // The server also writes two hours of history into the databases folder
    // the terminal reads its chart from.
    QTemporaryDir bases;
    // Declared after the folder, so it is destroyed first: the server is stopped before the folder
    // it writes to is removed.
    DemoServer server(bases.path());
    ASSERT_FALSE(server.address.isEmpty());

    int rowsSeen = 0;
    int shots = 0;
    bool connectPressed = false, closeAsked = false;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<TserverPathForm*>(QApplication::activeModalWidget())) {
            // A second dialog would mean the connection failed.
            if (connectPressed) {
                dialog->reject();
                return;
            }
            dialog->pathCB->setCurrentText(server.address);
            // Set before accept(), so a dialog that appears later is taken as a failed connection
            // and rejected.
            connectPressed = true;
            dialog->accept();
            return;
        }
        TMainForm* main = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TMainForm*>(w)) main = form;
        // The timer keeps ticking after the close request, and this stops it from asking twice.
        if (main == nullptr || closeAsked) return;
        auto* frame = main->findChild<TCurrentFrame*>();
        if (frame == nullptr) return;
        rowsSeen = RowsWithValues(frame);
        if (rowsSeen >= 10 && LogHas("Logged on")) {
            const QByteArray dir = qgetenv("TERVANE_SCREENSHOT_DIR");
            if (!dir.isEmpty()) {
                main->grab().save(QDir(QString::fromUtf8(dir)).filePath("demo.png"));
                // The first tick here opens the chart, the ticks up to the 59th return, and the
                // 60th goes on: at 20 ms a tick the chart gets at least about 1.2 s.
                if (shots++ == 0) {
                    frame->CurrPageControl->setCurrentIndex(1);
                    // Pick the first group, as a user would.
                    if (auto* tree = frame->findChild<TgroupTreeFr*>()) {
                        QTreeView* view = tree->TreeV();
                        view->setCurrentIndex(view->model()->index(0, 0));
                    }
                    return;  // let the chart load its history first
                }
                if (shots < 60) return;
                main->grab().save(QDir(QString::fromUtf8(dir)).filePath("demo-chart.png"));
                for (int page = 1; page < main->MainPageControl->count(); ++page) {
                    main->MainPageControl->setCurrentIndex(page);
                    // Lets pending layout and paint events of the new page run before it is
                    // grabbed.
                    QCoreApplication::processEvents();
                    main->grab().save(QDir(QString::fromUtf8(dir))
                                          .filePath(QStringLiteral("demo-page%1.png").arg(page)));
                }
            }
            closeAsked = true;
            main->close();  // refused by the window; the logic thread ends the loop
        }
    });
    // Leaves closeAsked false, so a timeout fails the check below, which also reports the last row
    // count.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TMainForm*>(w)) form->close();
    });
    driver.start();
    giveUp.start(30000);

    // Blocks until the terminal ends. The timers started above fire only while its event loop
    // runs, and their lambdas use locals of this test by reference.
    const int code = RunWindowsAndLogic({QStringLiteral("-b"), bases.path()});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(connectPressed);
    EXPECT_TRUE(closeAsked) << "live values never filled the table; rows with values: " << rowsSeen;
    EXPECT_TRUE(LogHas("Logged on"));
    EXPECT_EQ(boxes.Count(), 0);
    TStatusLog::Instance().Clear();
}
