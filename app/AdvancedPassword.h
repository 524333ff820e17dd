#pragma once

#include <QByteArray>
#include <QString>

namespace tervane {

// The two advanced-mode passwords are machine-wide settings holding salted
// PBKDF2-HMAC-SHA256 hashes, "pbkdf2-sha256$<iterations>$<salt>$<key>" with
// salt and key in base64. With neither set, no text unlocks advanced mode.
inline constexpr int kAdvancedPasswordSlots = 2;
inline constexpr int kPasswordIterations = 100000;
inline constexpr int kPasswordMinIterations = 1000;
inline constexpr int kPasswordMaxIterations = 10000000;

// The settings value name of slot 1 or 2.
QString AdvancedPasswordKey(int slot);

struct TPasswordHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

// A new hash of the text with a fresh random salt.
QString MakePasswordHash(const QString& password, int iterations = kPasswordIterations);
// False for anything that is not a well-formed hash within the limits.
bool ParsePasswordHash(const QString& text, TPasswordHash& hash);
// Equal length and content, in time that does not depend on where they differ.
bool ConstantTimeEqual(const QByteArray& a, const QByteArray& b);
bool PasswordMatches(const QString& password, const QString& storedHash);

// The stored hash of a slot, empty when none is set.
QString StoredAdvancedPasswordHash(int slot);
// True when the typed text is one of the configured passwords.
bool CheckAdvancedPassword(const QString& typed);

}  // namespace tervane
