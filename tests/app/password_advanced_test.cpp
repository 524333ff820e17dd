// The advanced-mode passwords: salted PBKDF2 hashes in the machine-wide
// settings, the password dialog, and the tervane-passwd command that sets them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include "app/AdvancedPassword.h"
#include "app/PasswordForm.h"
#include "platform/Settings.h"
#include "tests/support/TestSupport.h"

using namespace tervane;

namespace {
// The iteration count travels inside each hash, so values made with this low count are checked in
// the same way as those made with the default.
constexpr int kFast = kPasswordMinIterations;  // keeps the tests quick
}  // namespace

TEST(PasswordHash, MatchesOnlyTheWholeTextInItsLetterCase) {
    const QString stored = MakePasswordHash("north gate", kFast);
    EXPECT_TRUE(PasswordMatches("north gate", stored));
    for (const char* other : {"North gate", "north gate ", "north", "northgate", "", "x"})
        EXPECT_FALSE(PasswordMatches(other, stored)) << other;
    // Letters outside ASCII must be turned into bytes in the same way when hashing and when
    // matching.
    EXPECT_TRUE(PasswordMatches("zażółć", MakePasswordHash("zażółć", kFast)));
}

TEST(PasswordHash, EachHashHasItsOwnSaltAndKeepsNoClearText) {
    const QString a = MakePasswordHash("13579", kFast);
    const QString b = MakePasswordHash("13579", kFast);
    // The salt is new for each call, so equal passwords give different stored texts. Hashes can be
    // checked with PasswordMatches but not by comparing two of them.
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.contains("13579"));
    TPasswordHash parsed;
    ASSERT_TRUE(ParsePasswordHash(a, parsed));
    EXPECT_EQ(parsed.iterations, kFast);
    EXPECT_EQ(parsed.salt.size(), 16);
    // 32 bytes is the full output of SHA-256.
    EXPECT_EQ(parsed.key.size(), 32);
    // The same structure is filled again, and without a count argument the default
    // kPasswordIterations is recorded.
    EXPECT_TRUE(ParsePasswordHash(MakePasswordHash("13579"), parsed));
    EXPECT_EQ(parsed.iterations, kPasswordIterations);
}

TEST(PasswordHash, MalformedStoredValuesNeverMatch) {
    const QString good = MakePasswordHash("pw", kFast);
    // A stored value has four fields separated by '$': scheme, iterations, salt, key. Fields 2 and
    // 3 are reused below, so an entry can spoil one field and keep the others valid. The entry
    // "pw" is the password itself, which must not be accepted as a stored value.
    const QStringList parts = good.split('$');
    const QString salt = parts[2];
    const QString key = parts[3];
    const QStringList bad = {
        "",
        "pw",
        "pbkdf2-sha1$1000$" + salt + "$" + key,
        "pbkdf2-sha256$" + salt + "$" + key,
        "pbkdf2-sha256$999$" + salt + "$" + key,
        "pbkdf2-sha256$99999999$" + salt + "$" + key,
        "pbkdf2-sha256$lots$" + salt + "$" + key,
        "pbkdf2-sha256$1000$***$" + key,
        "pbkdf2-sha256$1000$" + salt + "$" + key.left(20),
        "pbkdf2-sha256$1000$QUJD$" + key,  // 3-byte salt
        good + "$extra",
    };
    for (const QString& text : bad) {
        TPasswordHash hash;
        EXPECT_FALSE(ParsePasswordHash(text, hash)) << text.toStdString();
        // "pw" is the password the salt and key were made from, so only the damaged format can
        // cause the refusal.
        EXPECT_FALSE(PasswordMatches("pw", text)) << text.toStdString();
    }
}

TEST(PasswordHash, ConstantTimeCompare) {
    EXPECT_TRUE(ConstantTimeEqual("abc", "abc"));
    EXPECT_TRUE(ConstantTimeEqual("", ""));
    EXPECT_FALSE(ConstantTimeEqual("abc", "abd"));
    EXPECT_FALSE(ConstantTimeEqual("abc", "abcd"));
    // The explicit length 2 is needed: built from the literal alone, both arrays would end at the
    // zero byte and be equal. The comparison must go on past that byte.
    EXPECT_FALSE(ConstantTimeEqual(QByteArray("\0a", 2), QByteArray("\0b", 2)));
}

// An unconfigured slot means locked, not open, both with no machine settings at all and with
// settings that hold no usable hash.
TEST(AdvancedPassword, WithNothingConfiguredNoTextUnlocks) {
    test::TempSettings settings;
    for (const char* typed : {"", "12345", "open sesame"})
        EXPECT_FALSE(CheckAdvancedPassword(typed)) << typed;
    settings.SetMachine("lang", "en");
    settings.SetMachine(AdvancedPasswordKey(1), "");
    EXPECT_FALSE(CheckAdvancedPassword(""));
}

TEST(AdvancedPassword, EitherConfiguredPasswordUnlocks) {
    test::TempSettings settings;
    settings.SetMachine(AdvancedPasswordKey(1), MakePasswordHash("north gate", kFast));
    settings.SetMachine(AdvancedPasswordKey(2), MakePasswordHash("24680", kFast));
    EXPECT_TRUE(CheckAdvancedPassword("north gate"));
    EXPECT_TRUE(CheckAdvancedPassword("24680"));
    EXPECT_FALSE(CheckAdvancedPassword("24681"));
    EXPECT_FALSE(CheckAdvancedPassword(""));
    // The user's own settings are not where the passwords live.
    settings.SetUser(AdvancedPasswordKey(1), MakePasswordHash("mine", kFast));
    // The hash sits under the same key name but in the user's scope, so a user cannot add a
    // password by editing their own settings.
    EXPECT_FALSE(CheckAdvancedPassword("mine"));
}

TEST(PasswordDialog, CheckPasswordAnswersCancelValidOrWrong) {
    test::TempSettings settings;
    settings.SetMachine(AdvancedPasswordKey(2), MakePasswordHash("24680", kFast));
    TPasswordDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Authorization");
    EXPECT_EQ(dialog.Password->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog.OKBtn->isDefault());

    auto answer = [&](const QString& text, bool ok) {
        // CheckPassword() does not return until the dialog is answered, so the answer is queued
        // first. The zero timer fires once the dialog's event loop runs, then types the text and
        // clicks.
        QTimer::singleShot(0, [&, text, ok] {
            dialog.Password->setText(text);
            (ok ? dialog.OKBtn : dialog.CancelBtn)->click();
        });
        return dialog.CheckPassword();
    };
    EXPECT_EQ(answer("24680", true), 0);
    EXPECT_EQ(answer("2468", true), 1);
    // Cancel gives -1 even with the right password typed in.
    EXPECT_EQ(answer("24680", false), -1);
    // The typed text does not stay in the dialog.
    EXPECT_TRUE(dialog.Password->text().isEmpty());
    EXPECT_FALSE(dialog.isVisible());
}

TEST(PasswordTool, SetsAndClearsTheHashesInTheMachineSettings) {
    const QString tool = QStringLiteral(TERVANE_PROGRAM_DIR "/tervane-passwd");
    if (!QFileInfo(tool).isExecutable()) GTEST_SKIP() << "tervane-passwd is not built";
    test::TempSettings settings;
    auto run = [&](const QStringList& arguments, const QByteArray& input,
                   QByteArray* out = nullptr) {
        QProcess process;
        // The tool runs as a separate process and is pointed at the temporary machine directory,
        // so it writes where the checks in this process read.
        process.start(tool, QStringList{"--settings-dir", settings.MachineDir()} + arguments);
        process.write(input);
        // Closing the channel gives the tool an end of input, so a run with no text ends instead
        // of waiting for more.
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(30000));
        if (out != nullptr) *out = process.readAllStandardOutput() + process.readAllStandardError();
        return process.exitCode();
    };

    EXPECT_EQ(run({"set", "1"}, "river bank\n"), 0);
    // A Windows line ending is removed as a whole; a leftover "\r" would become part of the
    // password and the check of "97531" would fail.
    EXPECT_EQ(run({"set", "2"}, "97531\r\n"), 0);
    EXPECT_TRUE(CheckAdvancedPassword("river bank"));
    EXPECT_TRUE(CheckAdvancedPassword("97531"));
    const QString stored = StoredAdvancedPasswordHash(1);
    EXPECT_FALSE(stored.contains("river"));
    const QFileInfo file(SettingsFileName(SettingsScope::Machine));
    EXPECT_FALSE(file.permissions() & QFileDevice::WriteOther);

    QByteArray output;
    EXPECT_EQ(run({"status"}, {}, &output), 0);
    EXPECT_TRUE(output.contains("password 1: set")) << output.constData();
    EXPECT_FALSE(output.contains("river"));

    // Refused: an empty password, no input, a wrong slot; nothing changes.
    EXPECT_NE(run({"set", "1"}, "\n"), 0);
    EXPECT_NE(run({"set", "1"}, ""), 0);
    // A bad or absent slot number is a usage error with exit code 2, while for a refused password
    // any code but 0 will do.
    EXPECT_EQ(run({"set", "3"}, "x\n"), 2);
    EXPECT_EQ(run({"set"}, "x\n"), 2);
    // Comparing the whole hash is strict: with a new salt each time, even storing the same
    // password again would change it.
    EXPECT_EQ(StoredAdvancedPasswordHash(1), stored);

    // Clearing one slot must leave the other working.
    EXPECT_EQ(run({"clear", "1"}, {}), 0);
    EXPECT_FALSE(CheckAdvancedPassword("river bank"));
    EXPECT_TRUE(CheckAdvancedPassword("97531"));
}
