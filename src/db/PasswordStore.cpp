#include "PasswordStore.h"

#include "base/Util.h"
#include "base/VolumetraError.h"
#include "db/Sql.h"

#include <sodium.h>

namespace {
PasswordStore::Cost g_cost = PasswordStore::Cost::Standard;

unsigned long long OpsLimit() {
    return g_cost == PasswordStore::Cost::Standard ? crypto_pwhash_OPSLIMIT_INTERACTIVE : crypto_pwhash_OPSLIMIT_MIN;
}

size_t MemLimit() {
    return g_cost == PasswordStore::Cost::Standard ? crypto_pwhash_MEMLIMIT_INTERACTIVE : crypto_pwhash_MEMLIMIT_MIN;
}

void InitSodium() {
    if (sodium_init() < 0)
        throw VolumetraError(QStringLiteral("The cryptography library could not be initialised."));
}

// The same characters typed on another keyboard or system can arrive composed or decomposed
// ("é" as one code point or as "e" and an accent); both are the same password.
QByteArray PasswordBytes(const QString &password) { return password.normalized(QString::NormalizationForm_C).toUtf8(); }

bool IsHash(const QString &stored) { return stored.startsWith(QLatin1String("$argon2")); }

// The password text as the reversible form knew it: at most 8 characters.
constexpr qsizetype kReversibleLength = 8;
} // namespace

void PasswordStore::SetCost(Cost cost) { g_cost = cost; }

QString PasswordStore::Hash(const QString &password) {
    InitSodium();
    const QByteArray bytes = PasswordBytes(password);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.constData(), static_cast<unsigned long long>(bytes.size()), OpsLimit(),
                          MemLimit()) != 0)
        throw VolumetraError(QStringLiteral("Not enough memory to protect the password."));
    return QString::fromLatin1(out);
}

bool PasswordStore::Matches(const QString &password, const QString &stored) {
    if (password.size() > PasswordStore::kMaximumLength)
        return false;
    if (IsHash(stored)) {
        InitSodium();
        const QByteArray hash = stored.toLatin1();
        const QByteArray bytes = PasswordBytes(password);
        return crypto_pwhash_str_verify(hash.constData(), bytes.constData(),
                                        static_cast<unsigned long long>(bytes.size())) == 0;
    }
    // A longer text was never a password of the reversible form.
    if (password.size() > kReversibleLength)
        return false;
    // The reversible form maps every character above code 255 to '?', so "??????" matched a
    // stored "пароль" and still does, until the first successful check replaces it by a hash.
    const QString encoded = Util::EncodePassword(password);
    return !encoded.isEmpty() && encoded == stored;
}

bool PasswordStore::NeedsRehash(const QString &stored) {
    if (!IsHash(stored))
        return true;
    InitSodium();
    return crypto_pwhash_str_needs_rehash(stored.toLatin1().constData(), OpsLimit(), MemLimit()) != 0;
}

bool PasswordStore::Verify(const QSqlDatabase &db, int operatorId, const QString &password) {
    const QString stored =
        Sql::Scalar(db, QStringLiteral("SELECT Pass FROM operator WHERE id = ?"), {operatorId}).toString();
    return Verify(db, operatorId, password, stored);
}

bool PasswordStore::Verify(const QSqlDatabase &db, int operatorId, const QString &password, const QString &stored) {
    if (!Matches(password, stored))
        return false;
    if (NeedsRehash(stored)) {
        try {
            // Only the value just checked is replaced: a change made meanwhile on another
            // workstation stays.
            Sql::Exec(db, QStringLiteral("UPDATE operator SET Pass = ? WHERE id = ? AND Pass = ?"),
                      {Hash(password), operatorId, stored});
        } catch (const VolumetraError &) {
            // The next successful check tries again; the person is who they said.
        }
    }
    return true;
}

void PasswordStore::Store(const QSqlDatabase &db, int operatorId, const QString &password) {
    Sql::Exec(db, QStringLiteral("UPDATE operator SET Pass = ? WHERE id = ?"), {Hash(password), operatorId});
}
