#pragma once

#include <QString>

namespace tervane {

// The translation function: an English message id in, the active language's
// text out. Every user-visible text passes through it.
QString Tr(const char* msgid);
inline QString Tr(const QString& msgid) {
    return Tr(msgid.toUtf8().constData());
}
// Marks a text for the catalogue where it is translated later.
#define TrNoop(text) text

// Binds the "default" domain to <programDir>/locale and activates the
// language; installs a translator so Qt's own tr() answers from the same
// catalogues. Call after the application object exists.
void InstallTranslation(const QString& programDir, const QString& language);
QString ActiveLanguage();

}  // namespace tervane
