// Operators' passwords at rest: every place that stores or checks one goes through here. A stored
// password is an Argon2id string (salt and cost parameters included) in operator.Pass. Databases
// written by earlier versions held the reversible 27-character form of Util::EncodePassword: the
// schema upgrade replaces every such value by a hash of the password it stands for, and the
// reversible form is never accepted again (whoever can write the table could plant one).
#pragma once

#include <QSqlDatabase>
#include <QString>

class PasswordStore {
public:
    // The work the hash takes. The program always uses Standard; tests may lower it, since a
    // fixture database stores many passwords and the strength is not what they test.
    enum class Cost { Standard, Minimal };
    static void SetCost(Cost cost);
    // The longest password (a passphrase) that can be set or typed; the hash has no limit of its
    // own. Passwords of the old reversible form have at most 8 characters.
    static constexpr int kMaximumLength = 128;

    // A new salted hash of the password as given (callers decide on trimming).
    static QString Hash(const QString &password);
    // Whether the password matches a stored hash. Texts of 9 or more characters never match; they
    // show "Too many characters." as the reversible form always did. A stored value of the
    // reversible form matches nothing.
    static bool Matches(const QString &password, const QString &stored);
    // True for a stored value that is no hash of the current cost: the reversible form, or a
    // hash of other parameters.
    static bool NeedsRehash(const QString &stored);

    // Compares with the operator's stored password; on a match, a stored value of the old form or
    // cost is replaced by a fresh hash. The replacement is best effort: a database that cannot be
    // written now (locked, read-only medium) does not refuse a correct password.
    static bool Verify(const QSqlDatabase &db, int operatorId, const QString &password);
    // As Verify, against a value read before (the administrator session keeps its own).
    static bool Verify(const QSqlDatabase &db, int operatorId, const QString &password, const QString &stored);
    // Stores a new password for the operator.
    static void Store(const QSqlDatabase &db, int operatorId, const QString &password);

    // The password a value of the reversible form stands for; empty when the value is not of that
    // form. Characters beyond the 8-bit code page were stored as '?' and come back as '?'.
    static QString Reversed(const QString &stored);
    // Replaces every stored value of the reversible form by a hash of its password (the schema
    // upgrade, inside its transaction). Returns the number replaced.
    static int HashReversibleForms(const QSqlDatabase &db);
};
