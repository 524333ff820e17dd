#pragma once

#include <QString>
#include <initializer_list>
#include <type_traits>
#include <variant>

namespace tervane {

// The translation function: an English message id in, the active language's
// text out. Every user-visible text passes through it.
QString Tr(const char* msgid);
inline QString Tr(const QString& msgid) {
    return Tr(msgid.toUtf8().constData());
}
// Marks a text for the catalogue where it is translated later.
#define TrNoop(text) text

// One value for a placeholder of a translated text.
class TrArg {
  public:
    template <typename T>
    requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)TrArg(T value)
        : value_(static_cast<long long>(value)) {}
    TrArg(double value) : value_(value) {}
    TrArg(const QString& value) : value_(value) {}
    TrArg(const char* value) : value_(QString::fromUtf8(value)) {}
    const std::variant<long long, double, QString>& Value() const { return value_; }

  private:
    std::variant<long long, double, QString> value_;
};

// Fills the printf-style placeholders of a text ("%s", "%d", "%3d", "%.2f",
// "%%", and "%2$s" for a translation that reorders them). Each placeholder
// takes its value in the type it asks for; one without a value, or one this
// does not know, stays as it is written, so a faulty translation shows
// wrong text but never reads what is not there.
QString FormatText(const QString& format, std::initializer_list<TrArg> args);

// The translated text of a printf-style message id, filled with the values.
template <typename... Args>
QString TrFormat(const char* msgid, const Args&... args) {
    return FormatText(Tr(msgid), {TrArg(args)...});
}

// Binds the "default" domain to <programDir>/locale and activates the
// language; installs a translator so Qt's own tr() answers from the same
// catalogues. Call after the application object exists.
void InstallTranslation(const QString& programDir, const QString& language);
QString ActiveLanguage();

}  // namespace tervane
