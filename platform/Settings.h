#pragma once

#include <QSettings>
#include <QString>
#include <memory>

namespace tervane {

// The two scopes of the program's settings key "SOFTWARE\Tervane_Soft":
// machine-wide values (language, firm name, password hashes; read-only for
// the program) and the user's own values. A sub-key is a group.
enum class SettingsScope { Machine, User };

// Opens the scope, positioned at the sub-key when one is given. QSettings
// creates what it writes, so callers that must not create a missing key ask
// SettingsKeyExists first.
std::unique_ptr<QSettings> OpenSettings(SettingsScope scope, const QString& subKey = {});
bool SettingsKeyExists(SettingsScope scope, const QString& subKey = {});
QString SettingsFileName(SettingsScope scope);
// "SOFTWARE\\Tervane_Soft\\vizMesh" -> "vizMesh": a registry key path as a group of
// the scope's file (the program's own key is the file's root).
QString RegistryKeyToGroup(const QString& registryKey);

// Points both scopes at folders of the caller's (tests, the demo).
void RedirectSettings(const QString& machineDir, const QString& userDir);

}  // namespace tervane
