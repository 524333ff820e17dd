/*
 * Turns a port name into a device path: the COM number is parsed out of the name, then looked up
 * in the user's settings, with a computed path as the fallback.
 */
#include "platform/SerialPorts.h"

#include <QRegularExpression>

#include "platform/Settings.h"

namespace tervane {

QString ComPortDevicePath(int comNumber) {
    if (comNumber < 1) return {};
    const QString key = QStringLiteral("COMPorts/COM%1").arg(comNumber);
    if (SettingsKeyExists(SettingsScope::User, QStringLiteral("COMPorts"))) {
        const QString configured = OpenSettings(SettingsScope::User)->value(key).toString();
        if (!configured.isEmpty()) return configured;
    }
    return QStringLiteral("/dev/ttyS%1").arg(comNumber - 1);
}

int ComNumberFromName(const QString& name) {
    // The anchors and the limit of three digits matter: "com12" gives 12, while "COM1234" and
    // "/dev/ttyS0" give 0.
    static const QRegularExpression pattern(QStringLiteral(R"(^(?:\\\\\.\\)?COM(\d{1,3})$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(name);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QString SerialDeviceFromName(const QString& name) {
    const int number = ComNumberFromName(name);
    // "COM0" also parses to 0 and so passes through unchanged.
    return number > 0 ? ComPortDevicePath(number) : name;
}

}  // namespace tervane
