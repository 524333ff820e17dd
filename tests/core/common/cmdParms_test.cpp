/*
 * Runs argument lists through the command line parser and looks at three things: the return code,
 * the parsed fields, and the flags that tell which switches were given. A table covers the single
 * switches, their value ranges and the errors, with a new parser object for each row. Separate
 * tests use one object twice and read the usage text.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "core/common/cmdParms.h"

using namespace tervane;

TEST(CommandLine, NoArgumentsGivesTheDefaults) {
    TcmdParms p;
    ASSERT_EQ(p.Parse({}), 0);
    EXPECT_EQ(p.baudRate, 9600);
    EXPECT_EQ(p.busRetries, 2);
    EXPECT_EQ(p.rNumber, 20);
    EXPECT_EQ(p.basesDir, "./bases/");
    EXPECT_FALSE(p.viewMode || p.additionalMessages || p.hiSpeedLog || p.breakMinTimeout);
    for (bool g : p.given) EXPECT_FALSE(g);
}

TEST(CommandLine, SwitchTable) {
    struct Case {
        QStringList args;
        int result;
        std::function<void(const TcmdParms&)> check;
    };
    // A relative folder is resolved against the current directory and gets a closing slash:
    // Data/Bases becomes cwd + "/Data/Bases/", with upper and lower case kept.
    const QString cwd = QDir::currentPath();
    const std::vector<Case> cases = {
        {{"-B", "19200"}, 0, [](auto& p) { EXPECT_EQ(p.baudRate, 19200); }},
        {{"-B", "1000"}, -1, [](auto& p) { EXPECT_EQ(p.baudRate, 0); }},
        {{"-B"},
         -1,
         [](auto& p) {
             // With no number after -B the rate stays at its default, whereas the refused rate
             // 1000 leaves 0. The switch still counts as given.
             EXPECT_EQ(p.baudRate, 9600);
             EXPECT_TRUE(p.given[TcmdParms::kBaud]);
         }},
        {{"-B", "-V"},
         -1,
         [](auto& p) {
             // The -V that follows -B is not carried out as a switch of its own. The parse ends
             // with -1 and both fields keep their defaults.
             EXPECT_EQ(p.baudRate, 9600);
             EXPECT_FALSE(p.viewMode);
         }},
        {{"-b", "Data/Bases"}, 0, [cwd](auto& p) { EXPECT_EQ(p.basesDir, cwd + "/Data/Bases/"); }},
        {{"-b", "/srv/Bases/"}, 0, [](auto& p) { EXPECT_EQ(p.basesDir, "/srv/Bases/"); }},
        {{"-b"},
         0,
         [](auto& p) {
             // Unlike -B, a -b without its value is no error: the default folder stays and the
             // flag is still set.
             EXPECT_EQ(p.basesDir, "./bases/");
             EXPECT_TRUE(p.given[TcmdParms::kBasesDir]);
         }},
        {{"-R", "0"}, -1, [](auto& p) { EXPECT_FALSE(p.given[TcmdParms::kRetries]); }},
        {{"-R", "11"}, -1, [](auto& p) { EXPECT_EQ(p.busRetries, 2); }},
        {{"-R", "10"},
         0,
         [](auto& p) {
             // Ten is the highest retry count taken: 11 is refused and leaves the default 2, and 0
             // is refused as well.
             EXPECT_EQ(p.busRetries, 10);
             EXPECT_TRUE(p.given[TcmdParms::kRetries]);
         }},
        {{"-r", "300"}, 0, [](auto& p) { EXPECT_EQ(p.rNumber, 300); }},
        {{"-r", "301"}, -1, [](auto& p) { EXPECT_EQ(p.rNumber, 20); }},
        {{"-V", "-m", "-HSL", "-BMT"},
         0,
         [](auto& p) {
             EXPECT_TRUE(p.viewMode && p.additionalMessages && p.hiSpeedLog && p.breakMinTimeout);
         }},
        {{"-v"}, -1, nullptr},
        {{"/V"}, -1, nullptr},
        {{"-hsl"}, -1, nullptr},
        {{"-B", "1000", "-V"},
         -1,
         [](auto& p) { EXPECT_FALSE(p.viewMode); }},  // stops at the error
        {{"-V", "-x", "-m"},
         -1,
         [](auto& p) {
             // Switches ahead of the unknown -x stay in force, those after it are not reached.
             EXPECT_TRUE(p.viewMode);
             EXPECT_FALSE(p.additionalMessages);
         }},
        {{"-B", "2400", "-B", "4800"}, 0, [](auto& p) { EXPECT_EQ(p.baudRate, 4800); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        TcmdParms p;
        EXPECT_EQ(p.Parse(c.args), c.result);
        // Rows without a check test the result alone; calling an empty std::function would throw.
        if (c.check) c.check(p);
    }
}

TEST(CommandLine, ParseStartsFromTheDefaultsEachTime) {
    TcmdParms p;
    // Both fields must leave their defaults here, or the second parse could not show that it
    // resets them.
    ASSERT_EQ(p.Parse({"-V", "-B", "110"}), 0);
    ASSERT_EQ(p.Parse({}), 0);
    EXPECT_FALSE(p.viewMode);
    EXPECT_EQ(p.baudRate, 9600);
}

TEST(CommandLine, UsageTextHasItsNineLinesDecoded) {
    TcmdParms p;
    const QStringList lines = p.usageText.split('\n');
    // Nine parts mean exactly eight line feeds, so the text must not end with one.
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], "Parametry:");
    EXPECT_EQ(lines[1], QString::fromUtf8(" -B [BaudRate] - prędkość transmisji {9600}"));
    EXPECT_EQ(lines[3], " -b [BasesDir] - katalog baz danych {.\\bases\\}");
    EXPECT_FALSE(p.usageText.contains('\r'));
}
