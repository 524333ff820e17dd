#pragma once

#include <QString>
#include <memory>

#include "config/AlarmStActionsU.h"

namespace tervane {

// Checks recipient lists of a schedule entry against the pattern of its
// kind (SMS: phone numbers, e-mail: addresses; none: anything),
// case-insensitively. The patterns are compiled once per validator.
class TRecipientValidator {
  public:
    explicit TRecipientValidator(TASSendKind kind);
    ~TRecipientValidator();
    TRecipientValidator(const TRecipientValidator&) = delete;
    TRecipientValidator& operator=(const TRecipientValidator&) = delete;

    bool Matches(const QString& recipient) const;
    // 0 when every item of the comma list matches (also for no item), else
    // the 1-based number of the first that does not.
    int Validate(const QString& commaText) const;
    // Whether a typed character is accepted by the recipients box.
    static bool AcceptsKey(TASSendKind kind, QChar c);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tervane
