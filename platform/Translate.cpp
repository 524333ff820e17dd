#include "platform/Translate.h"

#include <libintl.h>

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <clocale>
#include <cstdlib>

namespace tervane {
namespace {
constexpr const char* kDomain = "default";

// Routes Qt's tr() and designer forms through the same catalogues.
class GettextTranslator : public QTranslator {
  public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char*, const char* sourceText, const char*, int) const override {
        if (sourceText == nullptr || *sourceText == '\0') return {};
        const char* text = dgettext(kDomain, sourceText);
        return text == sourceText ? QString() : QString::fromUtf8(text);
    }
};

QString& LanguageCode() {
    static QString code = QStringLiteral("en");
    return code;
}
}  // namespace

QString Tr(const char* msgid) {
    if (msgid == nullptr || *msgid == '\0') return {};
    return QString::fromUtf8(dgettext(kDomain, msgid));
}

QString ActiveLanguage() {
    return LanguageCode();
}

void InstallTranslation(const QString& programDir, const QString& language) {
    const QString code = language.isEmpty() ? QStringLiteral("en") : language;
    LanguageCode() = code;
    const QByteArray localeDir = QDir(programDir).filePath(QStringLiteral("locale")).toLocal8Bit();
    bindtextdomain(kDomain, localeDir.constData());
    bind_textdomain_codeset(kDomain, "UTF-8");
    // Under the plain "C" locale gettext ignores LANGUAGE; numbers stay "C".
    setlocale(LC_MESSAGES, "C.UTF-8");
    setlocale(LC_NUMERIC, "C");
    setenv("LANGUAGE", code.toLocal8Bit().constData(), 1);

    if (auto* app = QCoreApplication::instance()) {
        auto* own = new GettextTranslator(app);  // owned by the application
        QCoreApplication::installTranslator(own);
        auto* qt = new QTranslator(app);
        if (qt->load(QStringLiteral("qtbase_") + code,
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(qt);
        else
            delete qt;
    }
}

}  // namespace tervane
