// Sets, clears and lists the two advanced-mode passwords of an installation.
// They are kept as salted PBKDF2 hashes in the machine-wide settings, which
// only an administrator can write; the password itself is read from standard
// input (without echo from a terminal) so that it never shows in a process
// list or a shell history.
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/AdvancedPassword.h"
#include "platform/Settings.h"

using namespace tervane;

namespace {

constexpr const char* kUsage =
    "usage: tervane-passwd [--settings-dir DIR] set 1|2\n"
    "       tervane-passwd [--settings-dir DIR] clear 1|2\n"
    "       tervane-passwd [--settings-dir DIR] status\n"
    "Sets or clears advanced-mode password 1 or 2 in the machine-wide settings\n"
    "(the new password is read from standard input), or tells which are set.\n"
    "--settings-dir DIR uses DIR instead of the system settings folder.\n";

// Returns the exit code 1, so a caller can report and leave in a single return statement.
int Fail(const QString& text) {
    std::fprintf(stderr, "tervane-passwd: %s\n", text.toLocal8Bit().constData());
    return 1;
}

// One line of standard input; from a terminal with the echo off.
bool ReadSecret(const char* prompt, QString& secret) {
    // With piped input there is no prompt and the terminal settings are not touched. The prompt
    // goes to stderr, which keeps it out of redirected output.
    const bool terminal = isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        // Clears the echo alone; line editing such as backspace keeps working.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH discards input typed before this point, so keys pressed ahead of the prompt do
        // not become part of the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    // A last line without a newline still counts; at end of input with nothing to read the result
    // is false. It is kept in ok so that the terminal is restored on both paths.
    const bool ok = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The user's Enter was not echoed, so the cursor is moved to a new line here.
        std::fputc('\n', stderr);
    }
    // Lines piped from a file with Windows line ends keep their carriage return, which would
    // otherwise become part of the password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    secret = QString::fromStdString(line);
    return ok;
}

// Accepts whole numbers from 1 to kAdvancedPasswordSlots. On text that is no number slot becomes
// 0, so it must be used only after a true return.
bool ParseSlot(const char* text, int& slot) {
    const QString value = QString::fromLocal8Bit(text);
    bool ok = false;
    slot = value.toInt(&ok);
    return ok && slot >= 1 && slot <= kAdvancedPasswordSlots;
}

// Writes the hash for a slot, or removes the entry when hash is null. The result is an exit code,
// 0 on success.
int Store(int slot, const QString* hash) {
    const QString fileName = SettingsFileName(SettingsScope::Machine);
    // On a fresh installation the folder may be absent, so it is created before the settings are
    // opened.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    auto settings = OpenSettings(SettingsScope::Machine);
    if (!settings->isWritable())
        return Fail(QStringLiteral("cannot write %1 (an administrator's task)").arg(fileName));
    if (hash != nullptr)
        settings->setValue(AdvancedPasswordKey(slot), *hash);
    else
        settings->remove(AdvancedPasswordKey(slot));
    // setValue and remove may act in memory only; sync forces the write, so the status that
    // follows covers it.
    settings->sync();
    if (settings->status() != QSettings::NoError)
        return Fail(QStringLiteral("writing %1 failed").arg(fileName));
    // Whoever may write this file may unlock every terminal of the machine.
    QFile file(fileName);
    // Takes away write access for group and others and leaves the remaining permissions alone. It
    // comes after sync because the first password may be what creates the file.
    file.setPermissions(file.permissions() & ~(QFileDevice::WriteOther | QFileDevice::WriteGroup));
    return 0;
}

// Nothing is stored until all checks have passed. The second entry is asked for only at a
// terminal, where typing is invisible; a pipe supplies a single line.
int Set(int slot) {
    QString password;
    if (!ReadSecret("New password: ", password)) return Fail(QStringLiteral("no password given"));
    if (password.isEmpty()) return Fail(QStringLiteral("the password must not be empty"));
    if (isatty(STDIN_FILENO) != 0) {
        QString again;
        if (!ReadSecret("Repeat it: ", again) || again != password)
            return Fail(QStringLiteral("the two entries differ; nothing changed"));
    }
    const QString hash = MakePasswordHash(password);
    // Store has already printed its message, so a non-zero result is simply passed on as the exit
    // code.
    if (const int result = Store(slot, &hash); result != 0) return result;
    std::printf("Advanced-mode password %d set.\n", slot);
    return 0;
}

// Prints the settings file's path and then one state per slot. An entry that exists but does not
// parse is told apart from a missing one; the hash itself is not printed.
int Status() {
    std::printf("%s\n", SettingsFileName(SettingsScope::Machine).toLocal8Bit().constData());
    for (int slot = 1; slot <= kAdvancedPasswordSlots; ++slot) {
        const QString stored = StoredAdvancedPasswordHash(slot);
        TPasswordHash hash;
        const char* state = stored.isEmpty()                  ? "not set"
                            : ParsePasswordHash(stored, hash) ? "set"
                                                              : "unreadable (never matches)";
        std::printf("password %d: %s\n", slot, state);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int at = 1;
    // The option is recognised only as the first argument and only with a value after it. It has
    // to take effect before a command runs, since the commands look up the settings file.
    if (at + 1 < argc && std::string(argv[at]) == "--settings-dir") {
        RedirectSettings(QString::fromLocal8Bit(argv[at + 1]),
                         QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        at += 2;
    }
    // Counts the arguments left after the option. For "--settings-dir DIR set 1" argc is 5, at is
    // 3 and rest is 2.
    const int rest = argc - at;
    const std::string command = rest > 0 ? argv[at] : "";
    int slot = 0;
    if (command == "status" && rest == 1) return Status();
    if (command == "set" && rest == 2 && ParseSlot(argv[at + 1], slot)) return Set(slot);
    if (command == "clear" && rest == 2 && ParseSlot(argv[at + 1], slot)) {
        if (const int result = Store(slot, nullptr); result != 0) return result;
        std::printf("Advanced-mode password %d cleared.\n", slot);
        return 0;
    }
    // Reached by an unknown command, a wrong number of arguments or an invalid slot.
    std::fputs(kUsage, stderr);
    return 2;
}
