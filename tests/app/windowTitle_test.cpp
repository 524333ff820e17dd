/*
 * Starts the built terminal on a private X server and reads its window captions back from that
 * server, so the tests see the complete title as a window manager would, with anything the toolkit
 * adds. The server comes up with the fixture, and the test is skipped if it or the X tools are
 * unavailable. Start launches the program, then WaitForWindows polls by prefix, and the tests
 * compare the full names it returns.
 */
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include "core/common/versionInfo.h"
#include "tests/support/TestSupport.h"

namespace {

// A private X server for one test; its display number comes back on stdout.
class XServer {
  public:
    // Every failure leaves display_ empty, which SetUp turns into a skipped test. With -displayfd
    // the server picks a free display itself, so parallel runs do not fight over a fixed number.
    XServer() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) return;
        tervane::test::StartChild(process_, xvfb,
                                  {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                   QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!process_.waitForStarted(5000)) return;
        QDeadlineTimer deadline(10000);
        QByteArray out;
        // Xvfb may take longer than one wait to print its display number.
        while (!out.contains('\n') && !deadline.hasExpired() &&
               process_.state() == QProcess::Running) {
            process_.waitForReadyRead(200);
            out += process_.readAllStandardOutput();
        }
        // The newline shows that the number is complete. Output of "99" and a newline becomes
        // ":99".
        if (out.contains('\n')) display_ = QStringLiteral(":") + QString::fromLatin1(out).trimmed();
    }
    // The server is asked to end first, so it can clean up after itself, and is killed only after
    // 5 seconds. The second wait collects a killed process before the QProcess is destroyed.
    ~XServer() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    QString Display() const { return display_; }

  private:
    QProcess process_;
    QString display_;
};

// Returns whatever the tool printed within 5 seconds. A tool that fails to start gives an empty
// string, in which the callers simply find no match.
QString RunTool(const QString& display, const QString& tool, const QStringList& args) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(env);
    process.start(tool, args);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The names of all windows as the X server holds them (_NET_WM_NAME, UTF-8).
QStringList WindowNames(const QString& display) {
    // Takes the id from an indented line such as 0x1c00003 "Name". The quote is part of the
    // pattern, so windows without a name are passed over.
    static const QRegularExpression idLine(QStringLiteral("^\\s+(0x[0-9a-f]+) \""));
    // The group is greedy up to the last quote, so a quote inside a caption does not cut it short.
    static const QRegularExpression nameLine(QStringLiteral("^_NET_WM_NAME = \"(.*)\"\\s*$"));
    QStringList names;
    const QString tree = RunTool(display, QStringLiteral("xwininfo"), {"-root", "-tree"});
    for (const QString& line : tree.split(QLatin1Char('\n'))) {
        const auto id = idLine.match(line);
        if (!id.hasMatch()) continue;
        const QString prop = RunTool(display, QStringLiteral("xprop"),
                                     {"-id", id.captured(1), "-notype", "_NET_WM_NAME"});
        const auto name = nameLine.match(prop.trimmed());
        // A window that closed after the tree was read yields no name line and is left out.
        if (name.hasMatch()) names << name.captured(1);
    }
    return names;
}

// The terminal as a user starts it, on its own display and settings folders.
class TerminalOnX : public ::testing::Test {
  protected:
    void SetUp() override {
        if (server_.Display().isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
            GTEST_SKIP() << "no Xvfb, xprop or xwininfo here";
    }
    void TearDown() override {
        // This also runs after a skip; killing a QProcess that was never started does nothing.
        terminal_.kill();
        terminal_.waitForFinished(5000);
    }
    void Start(const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), server_.Display());
        // Overrides a platform set for the other tests, such as an offscreen one, under which no
        // window would reach the X server.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Both configuration folders lie in the temporary home, so settings found through them do
        // not come from the account that runs the tests.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("user")));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), home_.filePath(QStringLiteral("machine")));
        terminal_.setProcessEnvironment(env);
        terminal_.setWorkingDirectory(home_.path());
        tervane::test::StartChild(terminal_, QStringLiteral(TERVANE_TERMINAL), args);
        ASSERT_TRUE(terminal_.waitForStarted(5000));
    }
    // Waits until a window whose name starts with each prefix exists; returns
    // the full names found for them.
    QStringList WaitForWindows(const QStringList& prefixes) {
        QDeadlineTimer deadline(20000);
        for (;;) {
            const QStringList names = WindowNames(server_.Display());
            // Rebuilt on each poll, with at most one name per prefix and in the order of the
            // prefixes. When all are found, found[0] therefore belongs to prefixes[0]; after 20
            // seconds the list may be shorter.
            QStringList found;
            for (const QString& prefix : prefixes)
                for (const QString& name : names)
                    if (name.startsWith(prefix)) {
                        found << name;
                        break;
                    }
            if (found.size() == prefixes.size() || deadline.hasExpired()) return found;
            QThread::msleep(50);
        }
    }

    // Members are destroyed in reverse order, so the program is gone before its folder and its
    // display.
    XServer server_;
    QTemporaryDir home_;
    QProcess terminal_;
};

}  // namespace

TEST_F(TerminalOnX, MainWindowAndServerDialogShowTheirCaptionsAndNothingMore) {
    Start({QStringLiteral("-V"), QStringLiteral("-m")});
    const QString mainCaption =
        QStringLiteral("Tervane Soft Terminal ") + tervane::ShortVersionText() + " [ -V -m]";
    // The full caption serves only as a prefix here. A title with something appended is still
    // found, and then fails the exact comparison below.
    const QStringList found = WaitForWindows({QStringLiteral("Logging on"), mainCaption});
    ASSERT_EQ(found.size(), 2) << found.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(found[0].toStdString(), "Logging on ...");
    EXPECT_EQ(found[1].toStdString(), mainCaption.toStdString());
}

TEST_F(TerminalOnX, UsageBoxShowsItsCaptionAndNothingMore) {
    // A switch that start-up rejects, so the usage box is the one window to wait for.
    Start({QStringLiteral("-B"), QStringLiteral("1000")});
    const QStringList found = WaitForWindows({QStringLiteral("Improper command line")});
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].toStdString(), "Improper command line parameters");
}
