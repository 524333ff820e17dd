/*
 * Turns the list of switches into public fields, with flags in given for switches that were met.
 * Parse goes back to the defaults and walks the list once; a switch that needs a value takes the
 * next argument and moves the index past it. The walk ends at the first error, so fields set
 * before that point keep their new values although the result is -1. Letter case matters, as -B
 * and -b, or -R and -r, are different switches.
 */
#include "core/common/cmdParms.h"

#include <QDir>

#include "core/common/commonClass.h"

namespace tervane {
namespace {
QString UsageText() {
    const QStringList lines = {
        QStringLiteral("Parametry:"),
        QStringLiteral(" -B [BaudRate] - prędkość transmisji {9600}"),
        QStringLiteral("       BaudRate: 110,300,1200,2400,4800,9600,19200,38400,57600,115200"),
        QStringLiteral(" -b [BasesDir] - katalog baz danych {.\\bases\\}"),
        QStringLiteral(" -V - tryb podgladu (aplikacja nie robi pomiarów) {False}"),
        QStringLiteral(" -R [1..10] - liczba powtórzeń zapytań ModBus {2}"),
        QStringLiteral(" -m - dodatkowe komunikaty"),
        QStringLiteral(
            " -HSL - HiSpeedLog: zdjęcie dolnego limitu na interwał rejestracji pomiarów "
            "{False}"),
        QStringLiteral(" -BMT - BreakMinTimeout: zdjęcie dolnego limitu Modbus Timeout (150ms) "
                       "{False}"),
    };
    return lines.join(QLatin1Char('\n'));
}

bool IsBaudRate(std::int32_t rate) {
    for (int r : {110, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        if (r == rate) return true;
    return false;
}
}  // namespace

TcmdParms::TcmdParms() : usageText(UsageText()) {
    SetDefaults();
}

void TcmdParms::SetDefaults() {
    given.fill(false);
    baudRate = 9600;
    viewMode = false;
    busRetries = 2;
    // Stays relative to the working folder, unlike a folder given with -b, which CanonicalFolder
    // makes absolute.
    basesDir = DefaultBasesDir();
    additionalMessages = false;
    hiSpeedLog = false;
    breakMinTimeout = false;
    rNumber = 20;
}

QString TcmdParms::CanonicalFolder(const QString& folder) {
    QString path = folder;
    // Has to come first, since cleanPath on this platform takes a backslash for part of a name.
    // From /opt/app, "..\data" becomes /opt/data, and the slash that cleanPath does not leave is
    // added at the end.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    path = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}

int TcmdParms::Parse(const QStringList& arguments) {
    SetDefaults();
    const int count = static_cast<int>(arguments.size());
    // Past the end this gives an empty text, which ParseInt32 refuses, so a number missing after
    // its switch is an error.
    auto valueAt = [&](int i) { return i < count ? arguments[i] : QString(); };
    // The field and its flag change only after both checks pass: with -R 11, busRetries stays as
    // it was.
    auto rangedInt = [&](int& i, std::int32_t low, std::int32_t high, std::int32_t& field,
                         Given flag) {
        std::int32_t number = 0;
        if (!ParseInt32(valueAt(++i), number) || number < low || number > high) return false;
        field = number;
        given[flag] = true;
        return true;
    };
    for (int i = 0; i < count; ++i) {
        const QString& arg = arguments[i];
        bool ok = true;
        if (arg == QLatin1String("-B")) {
            // Set before the value is checked, so it is also true after a bad rate. A number
            // outside the list leaves baudRate at 0, while text that is no number leaves the rate
            // as it was.
            given[kBaud] = true;
            std::int32_t number = 0;
            if (!ParseInt32(valueAt(++i), number)) {
                ok = false;
            } else if (!IsBaudRate(number)) {
                baudRate = 0;
                ok = false;
            } else {
                baudRate = number;
            }
        } else if (arg == QLatin1String("-b")) {
            given[kBasesDir] = true;
            // A final -b without a folder is accepted and changes nothing but the flag. Otherwise
            // the next argument is taken as the folder, even when it looks like a switch.
            if (i + 1 < count) basesDir = CanonicalFolder(arguments[++i]);
        } else if (arg == QLatin1String("-V")) {
            given[kView] = true;
            viewMode = true;
        } else if (arg == QLatin1String("-R")) {
            ok = rangedInt(i, 1, 10, busRetries, kRetries);
        } else if (arg == QLatin1String("-m")) {
            given[kMessages] = true;
            additionalMessages = true;
        } else if (arg == QLatin1String("-HSL")) {
            given[kHiSpeedLog] = true;
            hiSpeedLog = true;
        } else if (arg == QLatin1String("-r")) {
            ok = rangedInt(i, 1, 300, rNumber, kR);
        } else if (arg == QLatin1String("-BMT")) {
            given[kBreakMinTimeout] = true;
            breakMinTimeout = true;
        } else {
            ok = false;
        }
        if (!ok) return -1;
    }
    return 0;
}

}  // namespace tervane
