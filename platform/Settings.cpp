/*
 * Maps the two settings scopes to INI files through QSettings. OpenSettings, SettingsFileName and
 * SettingsKeyExists build the same format, scope and organization, so they agree on one file per
 * scope, and RedirectSettings moves the folders under all of them.
 */
#include "platform/Settings.h"

#include <QFileInfo>

namespace tervane {
namespace {
constexpr const char* kOrganization = "Tervane_Soft";

QSettings::Scope QtScope(SettingsScope scope) {
    return scope == SettingsScope::Machine ? QSettings::SystemScope : QSettings::UserScope;
}
}  // namespace

std::unique_ptr<QSettings> OpenSettings(SettingsScope scope, const QString& subKey) {
    auto settings =
        std::make_unique<QSettings>(QSettings::IniFormat, QtScope(scope), kOrganization);
    // The user scope would otherwise answer with machine-wide values.
    settings->setFallbacksEnabled(false);
    if (!subKey.isEmpty()) settings->beginGroup(subKey);
    return settings;
}

QString SettingsFileName(SettingsScope scope) {
    return QSettings(QSettings::IniFormat, QtScope(scope), kOrganization).fileName();
}

bool SettingsKeyExists(SettingsScope scope, const QString& subKey) {
    // Asked of the file system first, so a missing file is answered without opening the settings.
    if (!QFileInfo::exists(SettingsFileName(scope))) return false;
    if (subKey.isEmpty()) return true;
    auto settings = OpenSettings(scope);
    // childGroups() lists one level only, here the root, so subKey has to be a single group name
    // and not a path.
    return settings->childGroups().contains(subKey, Qt::CaseInsensitive);
}

QString RegistryKeyToGroup(const QString& registryKey) {
    QString key = registryKey;
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (key.startsWith(QLatin1Char('/'))) key.remove(0, 1);
    const QString root = QStringLiteral("SOFTWARE/") + QLatin1String(kOrganization);
    if (key.compare(root, Qt::CaseInsensitive) == 0) return {};
    // The slash belongs to the comparison, so "SOFTWARE/Tervane_SoftX" is not taken for the
    // program's key; the + 1 then drops it.
    if (key.startsWith(root + QLatin1Char('/'), Qt::CaseInsensitive))
        return key.mid(root.size() + 1);
    return key;
}

void RedirectSettings(const QString& machineDir, const QString& userDir) {
    // setPath() does not affect QSettings objects that already exist, so redirect before opening
    // any.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, machineDir);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, userDir);
}

}  // namespace tervane
