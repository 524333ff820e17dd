#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace tervane {

// The command-line switches, parsed once at the start of the logic thread.
class TcmdParms {
  public:
    enum Given { kBaud, kBasesDir, kView, kRetries, kMessages, kHiSpeedLog, kR, kBreakMinTimeout };

    TcmdParms();
    // 0 when every argument (without the program's name) was accepted, -1 at
    // the first error; each call starts from the defaults.
    int Parse(const QStringList& arguments);

    std::array<bool, 8> given{};
    std::int32_t baudRate = 9600;
    bool viewMode = false;
    std::int32_t busRetries = 2;
    QString basesDir;
    bool additionalMessages = false;
    bool hiSpeedLog = false;
    bool breakMinTimeout = false;
    std::int32_t rNumber = 20;
    const QString usageText;

    static QString DefaultBasesDir() { return QStringLiteral("./bases/"); }
    // Absolute against the working folder, case kept, ending with '/'.
    static QString CanonicalFolder(const QString& folder);

  private:
    void SetDefaults();
};

}  // namespace tervane
