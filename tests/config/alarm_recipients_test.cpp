/*
 * Checks the two guards on an alarm's recipient list: Validate judges the whole text for a send
 * kind, while AcceptsKey judges one typed character. Both are needed, since "12+3" passes the key
 * filter character by character and still fails as a number. Each check builds on the send kind
 * alone and needs no installation or window.
 */
#include <gtest/gtest.h>

#include "config/AlarmRecipients.h"

namespace tervane {
namespace {

TEST(RecipientValidator, PatternsPerKind) {
    // A result of 0 accepts the text; otherwise it is the one-based position of the bad item, so
    // "+123, 45a6" gives 2 for "45a6".
    struct Case {
        TASSendKind kind;
        const char* text;
        int result;
    } cases[] = {
        {TASSendKind::SMS, "+123,456", 0},
        {TASSendKind::SMS, "+123, 45a6", 2},
        {TASSendKind::SMS, "12+3", 1},
        {TASSendKind::SMS, "", 0},
        {TASSendKind::Email, "ann@example.com", 0},
        {TASSendKind::Email, "ANN.LEE@EXAMPLE.COM, bob@mail.de", 0},
        {TASSendKind::Email, "ann@example.com,bob@", 2},
        {TASSendKind::Email, "ann@example.technology", 1},
        {TASSendKind::Email, "a b@x.org", 1},
        {TASSendKind::Email, "\"a b@x.org\"", 1},
        {TASSendKind::None, "anything at all, really", 0},
        // Kept untrimmed, a control character would be lost in the alarms document.
        {TASSendKind::SMS, "+123,\"+48 \v\"", 2},
        {TASSendKind::Email, "\"ann@example.com\x01\"", 1},
        {TASSendKind::None, "\"tab\tand\x1f\"", 1},
        // Outside quotes a control character only separates items.
        {TASSendKind::SMS, "+123\x01+456", 0},
    };
    for (const Case& c : cases) {
        TRecipientValidator validator(c.kind);
        EXPECT_EQ(validator.Validate(c.text), c.result) << c.text;
    }
}

TEST(RecipientValidator, TypingFilter) {
    // Backspace has to pass like a digit, or typed text could not be deleted.
    for (QChar c : QString("+,0123456789\b"))
        EXPECT_TRUE(TRecipientValidator::AcceptsKey(TASSendKind::SMS, c)) << int(c.unicode());
    for (QChar c : QString("a -@x"))
        EXPECT_FALSE(TRecipientValidator::AcceptsKey(TASSendKind::SMS, c)) << int(c.unicode());
    for (QChar c : QString("aZ9!#$%&'*+,-./=?@^_`{|}~\b"))
        EXPECT_TRUE(TRecipientValidator::AcceptsKey(TASSendKind::Email, c)) << int(c.unicode());
    for (QChar c : QString(" ;:\"()<>[]\\"))
        EXPECT_FALSE(TRecipientValidator::AcceptsKey(TASSendKind::Email, c)) << int(c.unicode());
    // The blank is refused for both SMS and e-mail above, so it shows that None does not filter
    // it.
    EXPECT_TRUE(TRecipientValidator::AcceptsKey(TASSendKind::None, QChar(' ')));
}

}  // namespace
}  // namespace tervane
