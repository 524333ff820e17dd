/*
 * Turns an advanced-mode password into a salted hash string and checks typed text against the
 * stored ones. A check reads each slot's string from the machine settings, splits it into
 * iteration count, salt and key, derives a key from the typed text with that same salt and count,
 * and compares the two keys. Nothing is kept between calls.
 */
#include "app/AdvancedPassword.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include "platform/Settings.h"

namespace tervane {
namespace {
constexpr const char* kScheme = "pbkdf2-sha256";
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

QByteArray DeriveKey(const QString& password, const QByteArray& salt, int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              iterations, kKeyBytes);
}

bool DecodeBase64(const QString& text, QByteArray& out) {
    const auto result =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return false;
    out = *result;
    return true;
}
}  // namespace

QString AdvancedPasswordKey(int slot) {
    return QStringLiteral("AdvancedPassword%1").arg(slot);
}

QString MakePasswordHash(const QString& password, int iterations) {
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray key = DeriveKey(password, salt, iterations);
    // Base64 of the 16 salt bytes takes 24 characters and of the 32 key bytes 44, so the default
    // count gives "pbkdf2-sha256$100000$", 24 characters, "$" and 44 more.
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(kScheme))
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

bool ParsePasswordHash(const QString& text, TPasswordHash& hash) {
    const QStringList parts = text.trimmed().split(QLatin1Char('$'));
    // The base64 alphabet has no '$', so a well-formed hash splits into exactly four parts.
    if (parts.size() != 4 || parts[0] != QLatin1String(kScheme)) return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // The derivation runs the stored count in full, so the upper limit bounds how long one check
    // can take.
    if (!ok || iterations < kPasswordMinIterations || iterations > kPasswordMaxIterations)
        return false;
    QByteArray salt;
    QByteArray key;
    if (!DecodeBase64(parts[2], salt) || !DecodeBase64(parts[3], key)) return false;
    if (salt.size() < 8 || key.size() != kKeyBytes) return false;
    // The caller's struct is filled only after every check has passed; a rejected text leaves it
    // untouched.
    hash.iterations = iterations;
    hash.salt = salt;
    hash.key = key;
    return true;
}

bool ConstantTimeEqual(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Differences are collected with OR and the loop has no early exit: 0x41 against 0x43 sets bit
    // 0x02, which stays set to the end.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return diff == 0;
}

bool PasswordMatches(const QString& password, const QString& storedHash) {
    TPasswordHash hash;
    if (password.isEmpty() || !ParsePasswordHash(storedHash, hash)) return false;
    return ConstantTimeEqual(DeriveKey(password, hash.salt, hash.iterations), hash.key);
}

QString StoredAdvancedPasswordHash(int slot) {
    if (!SettingsKeyExists(SettingsScope::Machine)) return {};
    return OpenSettings(SettingsScope::Machine)->value(AdvancedPasswordKey(slot)).toString();
}

bool CheckAdvancedPassword(const QString& typed) {
    // Both slots are always worked through, so the time taken does not tell
    // which one matched.
    bool matched = false;
    // The call stands left of ||, so a match in slot 1 does not skip slot 2.
    for (int slot = 1; slot <= kAdvancedPasswordSlots; ++slot)
        matched = PasswordMatches(typed, StoredAdvancedPasswordHash(slot)) || matched;
    return matched;
}

}  // namespace tervane
