#pragma once

#include <gtest/gtest.h>

#include <QLocale>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/Dialogs.h"

namespace tervane::test {

void InstallTestTranslation();

// Starts a helper program (a demo server, an X server) for one test. The child
// is killed when the test process ends, however it ends, so a test that dies
// leaves nothing running.
void StartChild(QProcess& process, const QString& program, const QStringList& arguments);
// In a child process just forked from pid parent: die with it.
void DieWithParent(pid_t parent);

// Serves GUI events until the condition holds; false after the deadline.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// How many threads of this process carry the name (as the system shows it);
// threads already on their way out (such as one just joined) do not count.
int ThreadsNamed(const QString& name);

// Points both settings scopes at a fresh temporary folder for one test.
class TempSettings {
  public:
    TempSettings();
    ~TempSettings();
    QString MachineDir() const { return machine_; }
    QString UserDir() const { return user_; }
    // Writes a value to a scope's file (creating the key).
    void SetMachine(const QString& key, const QVariant& value);
    void SetUser(const QString& key, const QVariant& value);
    QTemporaryDir dir;

  private:
    QString machine_;
    QString user_;
};

// Answers message boxes in order and remembers what was asked.
class MessageBoxAnswers {
  public:
    MessageBoxAnswers();
    ~MessageBoxAnswers();
    void Answer(MsgResult result);
    std::vector<MessageBoxRequest> Asked() const;
    int Count() const;

  private:
    mutable std::mutex mutex_;
    std::deque<MsgResult> answers_;
    std::vector<MessageBoxRequest> asked_;
};

// A test fixture that pins the number formats to the "C" locale.
class CLocaleTest : public testing::Test {
  protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(saved_); }

  private:
    QLocale saved_;
};

}  // namespace tervane::test
