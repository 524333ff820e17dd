/*
 * Checks the platform layer piece by piece: worker threads, events, calls handed to the GUI
 * thread, settings, translated text, the file dialog's start folder and the ending of child
 * processes. The test bodies run on the GUI thread and use LambdaThread for the other side, so a
 * test whose worker calls back has to serve GUI events while it waits, or the worker's call is not
 * answered. Tests that write settings first redirect them to a temporary folder. The last test
 * forks real processes and watches them through /proc.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <csignal>
#include <thread>

#include "platform/Dialogs.h"
#include "platform/Events.h"
#include "platform/GuiDispatcher.h"
#include "platform/Settings.h"
#include "platform/Thread.h"
#include "platform/Translate.h"
#include "tests/support/TestSupport.h"

using namespace tervane;
using namespace std::chrono_literals;

namespace {

// Runs a lambda as the thread's body and hands it the thread itself, so that it can poll
// Terminated, which the using line makes public. The lambdas here capture locals by reference, so
// a test has to wait for the thread's end before those go.
class LambdaThread : public TThread {
  public:
    LambdaThread(std::string name, std::function<void(LambdaThread&)> body)
        : TThread(std::move(name)), body_(std::move(body)) {}
    using TThread::Terminated;

  protected:
    void Execute() override { body_(*this); }

  private:
    std::function<void(LambdaThread&)> body_;
};

// Linux keeps a thread name of at most 15 characters and a terminating zero, so 32 bytes hold it
// whole. It reads the name of the calling thread, so the thread under test has to call it.
std::string OwnThreadName() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

}  // namespace

TEST(Thread, NamesItselfCutTo15CharactersAndEndsOnTerminate) {
    std::string seen;
    LambdaThread thread("TClientHandleThread", [&](LambdaThread& self) {
        seen = OwnThreadName();
        while (!self.Terminated()) std::this_thread::sleep_for(1ms);
    });
    thread.Start();
    EXPECT_FALSE(thread.WaitFor(20ms));
    thread.Terminate();
    EXPECT_TRUE(thread.WaitFor(2000ms));
    EXPECT_EQ(seen, "TClientHandleTh");
}

TEST(Events, AutoResetWakesOnceManualResetStaysSet) {
    TEvent autoEvent(TEvent::Mode::AutoReset);
    EXPECT_FALSE(autoEvent.WaitFor(1ms));
    autoEvent.Set();
    EXPECT_TRUE(autoEvent.WaitFor(1ms));
    // The successful wait took the signal with it, so the next one times out.
    EXPECT_FALSE(autoEvent.WaitFor(1ms));

    TEvent manual(TEvent::Mode::ManualReset);
    manual.Set();
    EXPECT_TRUE(manual.WaitFor(1ms));
    EXPECT_TRUE(manual.WaitFor(1ms));
    manual.Reset();
    EXPECT_FALSE(manual.WaitFor(1ms));
}

TEST(Events, SetFromAnotherThreadWakesTheWaiter) {
    TEvent event(TEvent::Mode::AutoReset);
    std::thread setter([&] {
        // Gives the test time to be waiting already; the result is the same if Set comes first,
        // since the signal stays until a wait takes it.
        std::this_thread::sleep_for(10ms);
        event.Set();
    });
    EXPECT_TRUE(event.WaitFor(2000ms));
    setter.join();
}

// A waiter that frees the event as soon as it wakes must not pull the
// condition variable from under a setter that is still notifying.
TEST(Events, WaiterMayFreeTheEventOnceItWakes) {
    for (int i = 0; i < 2000; ++i) {
        auto* event = new TEvent(i % 2 ? TEvent::Mode::AutoReset : TEvent::Mode::ManualReset);
        std::thread setter([event] { event->Set(); });
        ASSERT_TRUE(event->WaitFor(2000ms));
        // Must stay before the join: only then can the setter still be inside Set when the event
        // goes.
        delete event;
        setter.join();
    }
}

TEST(GuiDispatcher, WorkerCallRunsOnTheGuiThreadAndGuiCallRunsDirectly) {
    QThread* gui = QCoreApplication::instance()->thread();
    QThread* ranOn = nullptr;
    RunOnGui([&] { ranOn = QThread::currentThread(); });
    EXPECT_EQ(ranOn, gui);

    std::atomic<bool> done{false};
    LambdaThread worker("worker", [&](LambdaThread&) {
        ranOn = CallOnGui([] { return QThread::currentThread(); });
        // Set last, so that a test that sees done also sees ranOn; the atomic orders the two.
        done = true;
    });
    worker.Start();
    ASSERT_TRUE(test::WaitUntil([&] { return done.load(); }));
    EXPECT_EQ(ranOn, gui);
    worker.WaitFor();
}

TEST(GuiDispatcher, WaitServingKeepsAnsweringTheWorkersCalls) {
    int served = 0;
    LambdaThread worker("worker", [&](LambdaThread&) {
        for (int i = 0; i < 3; ++i) RunOnGui([&] { ++served; });
    });
    worker.Start();
    WaitServing(worker);  // would lock if it did not serve the calls
    EXPECT_EQ(served, 3);
}

TEST(GuiDispatcher, SendMessageReachesTheTargetWithItsParameters) {
    struct Target : TMessageTarget {
        std::intptr_t HandleMessage(unsigned msg, std::intptr_t w, std::intptr_t l) override {
            return msg + w + l;
        }
    } target;
    std::intptr_t result = 0;
    LambdaThread worker("worker",
                        [&](LambdaThread&) { result = SendMessage(&target, WM_APP, 2, 3); });
    worker.Start();
    WaitServing(worker);
    EXPECT_EQ(result, static_cast<std::intptr_t>(WM_APP + 5));
    EXPECT_EQ(SendMessage(nullptr, WM_APP), 0);
}

TEST(Settings, ScopesAreSeparateAndAMissingKeyIsNotCreatedByReading) {
    test::TempSettings settings;
    EXPECT_FALSE(SettingsKeyExists(SettingsScope::User));
    EXPECT_FALSE(OpenSettings(SettingsScope::User)->contains("TCPpath"));
    // Asked again because opening and reading above must not have created the key.
    EXPECT_FALSE(SettingsKeyExists(SettingsScope::User));

    settings.SetMachine("lang", "de");
    EXPECT_TRUE(SettingsKeyExists(SettingsScope::Machine));
    // The user scope does not fall back to machine-wide values.
    EXPECT_FALSE(OpenSettings(SettingsScope::User)->contains("lang"));
    EXPECT_EQ(OpenSettings(SettingsScope::Machine)->value("lang").toString(), "de");

    auto viz = OpenSettings(SettingsScope::User, "vizMesh");
    viz->setValue("TVP_FILES/0", "a.tvp");
    viz->sync();
    EXPECT_TRUE(SettingsKeyExists(SettingsScope::User, "vizMesh"));
    EXPECT_FALSE(SettingsKeyExists(SettingsScope::User, "other"));
}

TEST(Settings, RegistryKeysMapToGroups) {
    EXPECT_EQ(RegistryKeyToGroup("SOFTWARE\\Tervane_Soft"), "");
    EXPECT_EQ(RegistryKeyToGroup("\\SOFTWARE\\Tervane_Soft\\vizMesh"), "vizMesh");
    // The fixed front part is matched without regard to case, with or without a leading backslash;
    // what is left becomes a group path, with each backslash turned into a slash.
    EXPECT_EQ(RegistryKeyToGroup("software\\tervane_soft\\a\\b"), "a/b");
}

TEST(Translate, EnglishCatalogueIsCompiledAndAnswers) {
    EXPECT_TRUE(
        QFile::exists(QStringLiteral(TERVANE_PROGRAM_DIR "/locale/en/LC_MESSAGES/default.mo")));
    EXPECT_EQ(Tr("Server connection error."), "Server connection error.");
    EXPECT_EQ(Tr(""), "");
    EXPECT_EQ(ActiveLanguage(), "en");
}

TEST(FileDialog, OpensInTheLastFolderOfItsKindElseInTheHomeFolder) {
    test::TempSettings settings;
    settings.SetUser("TCPpath", "");  // the user has a settings file
    QTemporaryDir panels;
    std::vector<QString> asked;
    QString answer;
    SetFileDialogHandler([&](const FileDialogRequest& r) {
        asked.push_back(r.directory);
        return answer;
    });
    FileDialogRequest panel;
    panel.filter = "Panels (*.tvp)";
    FileDialogRequest image;
    image.filter = "Images (*.png)";
    // The handler holds answer by reference, so each change here decides what the next dialog
    // returns.
    answer = panels.filePath("plant.tvp");
    ShowFileDialog(panel);
    answer.clear();
    ShowFileDialog(panel);  // cancelled: the folder stays
    ShowFileDialog(panel);
    ShowFileDialog(image);
    // The handler refers to locals of this test and must not outlive them.
    SetFileDialogHandler(nullptr);
    // One folder per call: home while nothing is remembered, the folder of plant.tvp, the same one
    // after the cancel, and home again for images, whose filter counts as another kind.
    EXPECT_EQ(asked, (std::vector<QString>{QDir::homePath(), panels.path(), panels.path(),
                                           QDir::homePath()}));
}

TEST(Translate, FormatTextFillsPlaceholdersAndNeverReadsMissingValues) {
    struct Case {
        const char* format;
        std::initializer_list<TrArg> args;
        const char* expected;
    };
    // Values are converted to what the placeholder asks for: %d makes 12 of the text 12, 0 of abc
    // and 3 of 3.7, and %o prints 8 as 10. A placeholder without a value stays as written, and an
    // unknown one uses none up, so in %y %s % the x still goes to %s.
    const Case cases[] = {
        {"Connected to %s", {"host:81"}, "Connected to host:81"},
        {"Data logger: ver.%d.%d (%dkB)", {2, 1, 64}, "Data logger: ver.2.1 (64kB)"},
        {"Scanning of address: %3d", {7}, "Scanning of address:   7"},
        {"%.2f|%5.1f|%g", {1.5, 2.26, 0.5}, "1.50|  2.3|0.5"},
        {"100%% done", {}, "100% done"},
        {"%-4s|%4s|%.2s", {"ab", "cd", "xyz"}, "ab  |  cd|xy"},
        {"%ld %lu %x %X %o %c", {5L, 6u, 255, 255, 8, 'A'}, "5 6 ff FF 10 A"},
        {"%2$s before %1$s", {"one", "two"}, "two before one"},
        // Values in another type than asked for.
        {"%d %d %s %s %d", {"12", "abc", 5, 2.5, 3.7}, "12 0 5 2.5 3"},
        // Placeholders without a value, unknown ones, a lone percent sign.
        {"%s and %s", {"x"}, "x and %s"},
        {"%y %s %", {"x"}, "%y x %"},
        {"%3$s", {"a"}, "%3$s"},
        {"%#d", {4}, "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatText(QString::fromUtf8(c.format), c.args).toStdString(), c.expected);
    }
    // A width no screen can hold is bounded.
    EXPECT_LE(FormatText(QStringLiteral("%999999999d"), {1}).size(), 1000);
    EXPECT_EQ(TrFormat("Connected to %s", QStringLiteral("h:1")), "Connected to h:1");
}

namespace {
// Gone, or only a zombie that nobody has reaped yet.
bool ProcessEnded(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    // The name in brackets may itself hold a bracket, so the last one counts; in 77 (sleep) Z the
    // state letter stands two places after it. No bracket at all means nothing useful was read,
    // which counts as ended.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z";
}
}  // namespace

TEST(TestChildren, DieWithTheTestProcessThatStartedThem) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // A stand-in for a test process that starts a server and then dies.
    const pid_t testProcess = ::fork();
    ASSERT_GE(testProcess, 0);
    if (testProcess == 0) {
        const pid_t self = ::getpid();
        const pid_t server = ::fork();
        if (server == 0) {
            // The death signal stays set across exec, so it also hits the sleep program.
            test::DieWithParent(self);
            ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        (void)!::write(pipeFds[1], &server, sizeof server);
        ::_exit(1);
    }
    ::close(pipeFds[1]);
    pid_t server = 0;
    ASSERT_EQ(::read(pipeFds[0], &server, sizeof server), ssize_t(sizeof server));
    ::close(pipeFds[0]);
    ::waitpid(testProcess, nullptr, 0);
    EXPECT_TRUE(test::WaitUntil([&] { return ProcessEnded(server); }, 5000));
    // Without this a failed test would leave the sleep running for up to a minute.
    if (!ProcessEnded(server)) ::kill(server, SIGKILL);
}
