#include "tests/support/TestSupport.h"

#include <sys/prctl.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QThread>
#include <csignal>

#include "platform/Settings.h"
#include "platform/Translate.h"

namespace tervane::test {

void InstallTestTranslation() {
    InstallTranslation(QStringLiteral(TERVANE_PROGRAM_DIR), "en");
}

void DieWithParent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have gone before the request was made.
    if (::getppid() != parent) ::_exit(1);
}

void StartChild(QProcess& process, const QString& program, const QStringList& arguments) {
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] { DieWithParent(parent); });
    process.start(program, arguments);
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

TempSettings::TempSettings() {
    machine_ = dir.filePath(QStringLiteral("machine"));
    user_ = dir.filePath(QStringLiteral("user"));
    RedirectSettings(machine_, user_);
}

TempSettings::~TempSettings() {
    // Point away from the folder that is about to go.
    RedirectSettings(QStringLiteral("/nonexistent/machine"), QStringLiteral("/nonexistent/user"));
}

void TempSettings::SetMachine(const QString& key, const QVariant& value) {
    auto settings = OpenSettings(SettingsScope::Machine);
    settings->setValue(key, value);
    settings->sync();
}

void TempSettings::SetUser(const QString& key, const QVariant& value) {
    auto settings = OpenSettings(SettingsScope::User);
    settings->setValue(key, value);
    settings->sync();
}

MessageBoxAnswers::MessageBoxAnswers() {
    SetMessageBoxHandler([this](const MessageBoxRequest& request) {
        std::lock_guard lock(mutex_);
        asked_.push_back(request);
        if (answers_.empty()) return request.defaultButton;
        const MsgResult result = answers_.front();
        answers_.pop_front();
        return result;
    });
}

MessageBoxAnswers::~MessageBoxAnswers() {
    SetMessageBoxHandler({});
}

void MessageBoxAnswers::Answer(MsgResult result) {
    std::lock_guard lock(mutex_);
    answers_.push_back(result);
}

std::vector<MessageBoxRequest> MessageBoxAnswers::Asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
}

int MessageBoxAnswers::Count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(asked_.size());
}

namespace {

// A joined thread may stay listed a moment while the kernel finishes its exit
// (longer on a loaded machine); it is flagged as exiting before a join returns.
bool Exiting(const QString& statPath) {
    constexpr unsigned long kPfExiting = 0x4;
    QFile stat(statPath);
    if (!stat.open(QIODevice::ReadOnly)) return true;  // gone meanwhile
    const QByteArray text = stat.readAll();
    // The fields after the name (which may hold anything up to its last ')'):
    // state ppid pgrp session tty_nr tpgid flags ...
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 1).simplified().split(' ');
    bool ok = false;
    const unsigned long flags = fields.size() > 6 ? fields[6].toULong(&ok) : 0;
    return !ok || (flags & kPfExiting) != 0;
}

}  // namespace

int ThreadsNamed(const QString& name) {
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        // A thread that ended meanwhile has no file left.
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed() == name &&
            !Exiting(tasks.filePath(task + QStringLiteral("/stat"))))
            ++count;
    }
    return count;
}

}  // namespace tervane::test
