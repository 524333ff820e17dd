/*
 * Looks texts up in gettext catalogues and fills in their placeholders. InstallTranslation has to
 * run first: it binds the catalogue folder, selects the language and, when an application object
 * exists, hooks the catalogues into Qt's own translation. Tr then fetches a text, and FormatText
 * interprets its printf-like placeholders. The type of the value decides how it is read and the
 * placeholder only how it is shown, so a translated format may reorder values or name another
 * type.
 */
#include "platform/Translate.h"

#include <libintl.h>

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tervane {
namespace {
constexpr const char* kDomain = "default";

// Routes Qt's tr() and designer forms through the same catalogues.
class GettextTranslator : public QTranslator {
  public:
    using QTranslator::QTranslator;
    // No translation file is loaded into this object, so the base class would call it empty.
    bool isEmpty() const override { return false; }
    // Context, disambiguation and count are ignored: equal source texts share one translation.
    QString translate(const char*, const char* sourceText, const char*, int) const override {
        // To gettext the empty text is the key of the catalogue's header, which would otherwise
        // appear as a translation.
        if (sourceText == nullptr || *sourceText == '\0') return {};
        const char* text = dgettext(kDomain, sourceText);
        // dgettext returns the very pointer it was given when it finds nothing, so comparing
        // addresses is enough. The null string lets Qt ask the next translator.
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

namespace {

// Bounds what a bad width or precision in a catalogue can ask for.
constexpr int kMaxFieldWidth = 1000;

long long AsInteger(const TrArg& arg) {
    const auto& v = arg.Value();
    if (const auto* i = std::get_if<long long>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) {
        if (!std::isfinite(*d)) return 0;
        // Converting a double outside the range of long long is undefined. The limits lie just
        // inside 2^63, about 9.22e18; within them the fraction is cut, so 2.9 gives 2.
        return static_cast<long long>(std::clamp(*d, -9.2e18, 9.2e18));
    }
    return std::get<QString>(v).trimmed().toLongLong();
}

double AsReal(const TrArg& arg) {
    const auto& v = arg.Value();
    if (const auto* i = std::get_if<long long>(&v)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    return std::get<QString>(v).trimmed().toDouble();
}

QString AsText(const TrArg& arg) {
    const auto& v = arg.Value();
    if (const auto* i = std::get_if<long long>(&v)) return QString::number(*i);
    if (const auto* d = std::get_if<double>(&v)) return QString::number(*d);
    return std::get<QString>(v);
}

// Reads a run of digits at pos; -1 when there is none.
int ReadNumber(const QString& text, qsizetype& pos) {
    int value = -1;
    while (pos < text.size() && text[pos].isDigit()) {
        // Capped at every digit, so a long run cannot overflow: "12345" goes 1, 12, 123, 1000,
        // 1000. All the digits are still consumed.
        value = std::min((value < 0 ? 0 : value) * 10 + text[pos].digitValue(), kMaxFieldWidth);
        ++pos;
    }
    return value;
}

}  // namespace

// Copies plain text and replaces each placeholder with its value. With the values 5 and "mm",
// "%2$s %1$d" gives "mm 5".
QString FormatText(const QString& format, std::initializer_list<TrArg> args) {
    const std::vector<TrArg> values(args);
    QString out;
    std::size_t next = 0;  // the value of the next placeholder without a position
    qsizetype pos = 0;
    while (pos < format.size()) {
        const QChar c = format[pos];
        if (c != QLatin1Char('%')) {
            out += c;
            ++pos;
            continue;
        }
        const qsizetype start = pos++;
        if (pos < format.size() && format[pos] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++pos;
            continue;
        }
        // %[n$][flags][width][.precision][length]conversion
        std::size_t index = next;
        bool positional = false;
        {
            qsizetype p = pos;
            const int n = ReadNumber(format, p);
            // Digits are a position only when a '$' follows. Otherwise pos has not moved, and the
            // 5 of "%5d" is read again below as the width.
            if (n > 0 && p < format.size() && format[p] == QLatin1Char('$')) {
                index = std::size_t(n - 1);
                positional = true;
                pos = p + 1;
            }
        }
        QString flags;
        while (pos < format.size() && QStringLiteral("-+ #0").contains(format[pos]))
            flags += format[pos++];
        const int width = ReadNumber(format, pos);
        int precision = -1;
        if (pos < format.size() && format[pos] == QLatin1Char('.')) {
            ++pos;
            // A point without digits means precision 0, as in printf.
            precision = std::max(ReadNumber(format, pos), 0);
        }
        while (pos < format.size() && QStringLiteral("hlLqjzt").contains(format[pos])) ++pos;
        const QChar conversion = pos < format.size() ? format[pos] : QChar();
        if (conversion.isNull() || !QStringLiteral("diuoxXfFeEgGcs").contains(conversion) ||
            index >= values.size()) {
            // Unknown, or no value for it: shown as written.
            pos = conversion.isNull() ? format.size() : pos + 1;
            // next is not advanced, so an unknown placeholder uses up no value. A single '%' at
            // the end of the text also lands here and is kept.
            out += format.mid(start, pos - start);
            continue;
        }
        ++pos;
        // Positions leave the running count alone: "%2$s %s" shows the second value, then the
        // first.
        if (!positional) ++next;
        const TrArg& value = values[index];
        // The specification is rebuilt from the parsed parts. Length letters of the format are
        // dropped, and the branches below add the "ll" that matches what AsInteger returns.
        QByteArray spec = "%" + flags.toLatin1();
        if (width >= 0) spec += QByteArray::number(width);
        if (precision >= 0) spec += "." + QByteArray::number(precision);
        const char conv = conversion.toLatin1();
        switch (conv) {
            case 'd':
            case 'i':
                spec.replace('#', "");  // no alternate form for decimals
                out += QString::asprintf((spec + "ll" + conv).constData(), AsInteger(value));
                break;
            case 'u':
                spec.replace('#', "");
                out += QString::asprintf((spec + "llu").constData(),
                                         static_cast<unsigned long long>(AsInteger(value)));
                break;
            case 'o':
            case 'x':
            case 'X':
                // Read as unsigned 64-bit, so -1 in hexadecimal prints sixteen f digits.
                out += QString::asprintf((spec + "ll" + conv).constData(),
                                         static_cast<unsigned long long>(AsInteger(value)));
                break;
            case 'c': {
                const QString text = AsText(value);
                const bool number = std::holds_alternative<long long>(value.Value());
                // A whole number is a UTF-16 code, so 65 gives "A"; other values give the first
                // character of their text.
                QString one = number ? QString(QChar(char16_t(AsInteger(value)))) : text.left(1);
                out += flags.contains(QLatin1Char('-')) ? one.leftJustified(std::max(width, 0))
                                                        : one.rightJustified(std::max(width, 0));
                break;
            }
            case 's': {
                QString text = AsText(value);
                // Precision limits the length: "%.3s" turns "layer" into "lay". Cutting and
                // padding count UTF-16 units, not UTF-8 bytes; without a width, max() makes -1 a 0
                // and nothing is padded.
                if (precision >= 0) text.truncate(precision);
                out += flags.contains(QLatin1Char('-')) ? text.leftJustified(std::max(width, 0))
                                                        : text.rightJustified(std::max(width, 0));
                break;
            }
            default:
                // Only the floating-point conversions are left here, and AsReal supplies the
                // double they expect.
                out += QString::asprintf((spec + conv).constData(), AsReal(value));
                break;
        }
    }
    return out;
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
        // Needs the application object: called before it exists, this function sets up gettext
        // alone and tr() stays untranslated.
        auto* own = new GettextTranslator(app);  // owned by the application
        QCoreApplication::installTranslator(own);
        auto* qt = new QTranslator(app);
        // Qt asks the translator installed last first, so its own texts come from the qtbase file
        // and the rest fall through to the catalogues. Without such a file for the language the
        // object is deleted.
        if (qt->load(QStringLiteral("qtbase_") + code,
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(qt);
        else
            delete qt;
    }
}

}  // namespace tervane
