/*
 * Validates a comma-separated list by matching its trimmed items against one regular expression,
 * chosen by send kind. The constructor compiles the pattern and allocates the match buffer, later
 * checks reuse both, and the destructor frees them. AcceptsKey works without the pattern and
 * filters single characters.
 */
#include "config/AlarmRecipients.h"

#include <pcre2.h>

#include "core/common/commonClass.h"

namespace tervane {

namespace {
const char* PatternOf(TASSendKind kind) {
    switch (kind) {
        case TASSendKind::SMS:
            return R"(^\+?\d+$)";
        // The part before the @ is split by single dots, so it cannot start or end with one. The
        // last domain label is two letters or a listed name; caseless matching lets [A-Z]{2}
        // accept "de".
        case TASSendKind::Email:
            return R"(^[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*@)"
                   R"((?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+)"
                   R"((?:[A-Z]{2}|com|org|net|edu|gov|mil|biz|info|mobi|name|aero|asia|jobs|museum)\b$)";
        case TASSendKind::None:
            break;
    }
    return "^.*$";
}
}  // namespace

struct TRecipientValidator::Impl {
    pcre2_code* code = nullptr;
    pcre2_match_data* match = nullptr;
};

TRecipientValidator::TRecipientValidator(TASSendKind kind) : impl_(std::make_unique<Impl>()) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    const char* pattern = PatternOf(kind);
    // UTF so that a non-ASCII recipient is read as characters, not bytes.
    impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                PCRE2_CASELESS | PCRE2_UTF, &error, &offset, nullptr);
    if (impl_->code) impl_->match = pcre2_match_data_create_from_pattern(impl_->code, nullptr);
}

TRecipientValidator::~TRecipientValidator() {
    if (impl_->match) pcre2_match_data_free(impl_->match);
    if (impl_->code) pcre2_code_free(impl_->code);
}

bool TRecipientValidator::Matches(const QString& recipient) const {
    // A pattern that failed to compile leaves both pointers null, and then no recipient matches.
    if (!impl_->code || !impl_->match) return false;
    const QByteArray utf8 = recipient.toUtf8();
    // The match writes into the shared buffer although the method is const, so two threads must
    // not use one validator at once.
    const int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(utf8.constData()),
                               PCRE2_SIZE(utf8.size()), 0, 0, impl_->match, nullptr);
    return rc >= 0;
}

int TRecipientValidator::Validate(const QString& commaText) const {
    const QStringList items = FromCommaText(commaText);
    // An item is stored as typed, so a character the alarms document (XML)
    // cannot carry makes it wrong however it matches.
    for (int i = 0; i < items.size(); ++i)
        if (HasXmlInvalidChar(items[i]) || !Matches(items[i].trimmed())) return i + 1;
    return 0;
}

bool TRecipientValidator::AcceptsKey(TASSendKind kind, QChar c) {
    const char16_t u = c.unicode();
    if (u == 8) return true;  // backspace
    switch (kind) {
        case TASSendKind::SMS:
            return u == '+' || u == ',' || (u >= '0' && u <= '9');
        case TASSendKind::Email:
            if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))
                return true;
            // The range test must come before the cast to char, which would cut U+0140 down to
            // 0x40, the @ sign. The comma is accepted as the list separator.
            return u < 128 && QByteArrayView("!#$%&'*+,-./=?@^_`{|}~").contains(char(u));
        case TASSendKind::None:
            break;
    }
    return true;
}

}  // namespace tervane
