/*
 * Tests password hashing and checking. PasswordStore::Hash makes salted argon2id strings that
 * Matches compares with typed text, taking account of length limits and the cost used for hashing.
 * The database tests run on both engines. They plant values in the operator table with Sql::Exec
 * and read them back with StoredPass to show four things: every login path refuses the reversible
 * form and leaves it unchanged, HashReversibleForms upgrades such values, and a rehash that cannot
 * be written still lets the login through. Tests that raise the cost to Standard set it to Minimal
 * before asserting.
 */
#include "CheckFixture.h"
#include "EngineTest.h"
#include "FixtureDatabase.h"
#include "TestMessageService.h"
#include "admin/AdminLogin.h"
#include "base/Util.h"
#include "db/PasswordStore.h"
#include "db/RecordSet.h"
#include "db/Sql.h"
#include "main/OperatorAccounts.h"

#include <QUuid>
#include <functional>
#include <gtest/gtest.h>

namespace {
// Messages collected by the test message service. Tests expect it to stay empty to show that no
// message was raised, or clear it so that failure output holds only the latest check's messages.
QStringList &Texts() { return TestMessageService::instance().texts; }

// Reads the raw Pass value of one operator so a test can compare it before and after a check.
QString StoredPass(const QSqlDatabase &db, int id) {
    return Sql::Scalar(db, "SELECT Pass FROM operator WHERE id = ?", {id}).toString();
}
} // namespace

TEST(PasswordStore, HashIsSaltedAndComparesUnicodeText) {
    const QString hash = PasswordStore::Hash("abc");
    EXPECT_TRUE(hash.startsWith("$argon2id$")) << hash.toStdString();
    EXPECT_LE(hash.size(), 255) << "fits the Pass column";
    EXPECT_FALSE(hash.contains("abc"));
    // Hashing the same text twice must give different strings.
    EXPECT_NE(PasswordStore::Hash("abc"), hash) << "every hash has its own salt";
    EXPECT_TRUE(PasswordStore::Matches("abc", hash));

    // Each case hashes stored and checks typed against it. A trailing space, changed case, empty
    // text and '?' substitutions must fail, while a composed é and e plus a combining accent are
    // expected to match.
    const struct {
        const char *stored;
        const char *typed;
        bool match;
    } cases[] = {
        {"abc", "abc ", false},
        {"abc", "ABC", false},
        {"abc", "", false},
        {"пароль", "пароль", true},
        {"пароль", "??????", false},
        {"??????", "пароль", false},
        {"日本語", "日本語", true},
        {"caf\u00e9", "cafe\u0301", true}, // composed and decomposed accent
        {"", "", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PasswordStore::Matches(QString::fromUtf8(c.typed), PasswordStore::Hash(QString::fromUtf8(c.stored))),
                  c.match)
            << c.stored << " / " << c.typed;
    // None of the cases above may raise a message.
    EXPECT_TRUE(Texts().isEmpty());

    // Passphrases: the hash has no limit of its own; 64 characters and more match, beyond the
    // program's maximum nothing does, and no message is shown.
    const QString phrase64 = QString("correct horse battery staple, ").repeated(3).left(60) + "1234";
    ASSERT_EQ(phrase64.size(), 64);
    EXPECT_TRUE(PasswordStore::Matches(phrase64, PasswordStore::Hash(phrase64)));
    EXPECT_FALSE(PasswordStore::Matches(phrase64 + "x", PasswordStore::Hash(phrase64)));
    // Text of exactly kMaximumLength matches; one character more fails even against its own hash.
    const QString longest(PasswordStore::kMaximumLength, 'p');
    EXPECT_TRUE(PasswordStore::Matches(longest, PasswordStore::Hash(longest)));
    EXPECT_FALSE(PasswordStore::Matches(longest + "p", PasswordStore::Hash(longest + "p")));
    // The reversible form never held more than 8 characters.
    EXPECT_FALSE(PasswordStore::Matches("abcdefghi", Util::EncodePassword("abcdefgh")));
    EXPECT_TRUE(Texts().isEmpty()) << Texts().join('|').toStdString();
    // An empty stored value is no password at all.
    EXPECT_FALSE(PasswordStore::Matches("", ""));
}

// A Standard hash carries its parameters (m=65536, t=2, p=1) in the string. With Minimal current,
// NeedsRehash is false for a Minimal hash and true for the Standard hash and for a reversible
// value.
TEST(PasswordStore, ProgramUsesTheStandardCost) {
    PasswordStore::SetCost(PasswordStore::Cost::Standard);
    const QString standard = PasswordStore::Hash("abc");
    PasswordStore::SetCost(PasswordStore::Cost::Minimal);
    EXPECT_TRUE(standard.startsWith("$argon2id$v=19$m=65536,t=2,p=1$")) << standard.toStdString();
    EXPECT_TRUE(PasswordStore::Matches("abc", standard));
    EXPECT_FALSE(PasswordStore::NeedsRehash(PasswordStore::Hash("abc")));
    EXPECT_TRUE(PasswordStore::NeedsRehash(standard)) << "another cost than the current one";
    EXPECT_TRUE(PasswordStore::NeedsRehash(Util::EncodePassword("abc")));
}

// Parameterised by engine, as GetParam is compared with Engine::PostgreSQL below.
class PasswordStoreDb : public EngineTest {};
VOLUMETRA_ON_BOTH_ENGINES(PasswordStoreDb);

// A value of the reversible form planted in the table opens nothing, anywhere, and stays as it
// was (no silent replacement).
TEST_P(PasswordStoreDb, EveryCheckRefusesTheReversibleForm) {
    using Check = std::function<bool(CheckFixture &, int, const QString &)>;
    // Each place runs one login path for operator op with typed password p and returns true when
    // it opens.
    const struct {
        const char *where;
        Check check;
    } places[] = {
        {"department login",
         [](CheckFixture &c, int op, const QString &p) {
             return !OperatorAccounts::CheckDepartmentLogin(c.f.db(), op, p).has_value();
         }},
        {"administrator login",
         [](CheckFixture &c, int op, const QString &p) {
             // Makes the operator the department's administrator so TryToLogin checks this
             // operator's password.
             Sql::Exec(c.f.db(), "UPDATE department SET fk_admin = ? WHERE id = ?", {op, c.f.departmentId()});
             AdminLogin login;
             EXPECT_TRUE(login.LoadSession(c.f.db(), c.f.departmentId()));
             return login.TryToLogin(p) == AdminLogin::Outcome::LoggedIn;
         }},
        {"check set-up",
         [](CheckFixture &c, int op, const QString &p) {
             // Prepares a complete check with pipette, operator, tip, balance and conversion
             // factor, so that the password is the deciding step in StartOrContinueCheck.
             CheckSetup setup(c.f.db(), c.config);
             setup.FormShow(c.f.AddPipetteWithMethod(QUuid::createUuid().toString(), c.f.methodId(), 1),
                            c.f.departmentId());
             setup.record.fk_operator = op;
             setup.record.fk_tip = c.f.tipId();
             setup.UpdateBalanceInfo(c.f.balanceId());
             setup.UpdateConversionFactor("20", "1013", "50");
             return setup.StartOrContinueCheck(p);
         }},
        {"password change",
         [](CheckFixture &c, int op, const QString &p) {
             // The new password and its confirmation are both p + "x"; a result with no value
             // means the change succeeded.
             return !OperatorAccounts::ChangePassword(c.f.db(), op, p, p + "x", p + "x", 3).has_value();
         }},
    };
    for (const auto &place : places) {
        // A fresh fixture for each place, so that writes made by one path cannot affect the next.
        CheckFixture c;
        const int op = c.f.AddOperator("OL", "x", c.f.departmentId());
        const QString legacy = Util::EncodePassword("old1");
        Sql::Exec(c.f.db(), "UPDATE operator SET Pass = ? WHERE id = ?", {legacy, op});
        EXPECT_FALSE(place.check(c, op, "old1")) << place.where;
        // An unchanged Pass shows that a refused check writes nothing back.
        EXPECT_EQ(StoredPass(c.f.db(), op), legacy) << place.where;
    }
    // A passphrase of 64 characters opens each of them.
    const QString phrase = QStringLiteral("Pipettes are checked every 90 days in lab B, room 4.17 (ok?)!!!!");
    ASSERT_EQ(phrase.size(), 64);
    for (const auto &place : places) {
        CheckFixture c;
        const int op = c.f.AddOperator("PP", "x", c.f.departmentId());
        PasswordStore::Store(c.f.db(), op, phrase);
        // Cleared after Store so that a failure reports only this place's messages.
        Texts().clear();
        EXPECT_TRUE(place.check(c, op, phrase)) << place.where << Texts().join('|').toStdString();
    }
}

// The upgrade turns every reversible value into a hash of the password it stands for.
TEST_P(PasswordStoreDb, TheUpgradeHashesEveryReversibleForm) {
    // Reversed must undo EncodePassword for these samples, including '?', digits and a space.
    for (const QString &password : {QStringLiteral("a"), QStringLiteral("old1"), QStringLiteral("abcdefgh"),
                                    QStringLiteral("8?FM"), QStringLiteral("ab8"), QStringLiteral("p i")})
        EXPECT_EQ(PasswordStore::Reversed(Util::EncodePassword(password)), password);
    // Text that is not a reversible value, and the encoded empty password, both reverse to an
    // empty string.
    EXPECT_EQ(PasswordStore::Reversed("not a stored password at all"), "");
    EXPECT_EQ(PasswordStore::Reversed(Util::EncodePassword("")), "");

    FixtureDatabase f;
    const int plain = f.AddOperator("PL", "x", f.departmentId());
    const int cyrillic = f.AddOperator("CY", "x", f.departmentId());
    const int hashed = f.AddOperator("HA", "hash1", f.departmentId());
    const int garbage = f.AddOperator("GA", "x", f.departmentId());
    Sql::Exec(f.db(), "UPDATE operator SET Pass = ? WHERE id = ?", {Util::EncodePassword("old1"), plain});
    Sql::Exec(f.db(), "UPDATE operator SET Pass = ? WHERE id = ?", {Util::EncodePassword("пароль"), cyrillic});
    Sql::Exec(f.db(), "UPDATE operator SET Pass = ? WHERE id = ?", {"forged", garbage});
    const QString hash = StoredPass(f.db(), hashed);
    // Only plain and cyrillic count. The existing hash is skipped, and "forged" is kept because it
    // does not reverse to a password.
    EXPECT_EQ(PasswordStore::HashReversibleForms(f.db()), 2);
    EXPECT_TRUE(PasswordStore::Verify(f.db(), plain, "old1"));
    // The reversible form kept only '?' for characters beyond its code page: that is what opens now.
    EXPECT_TRUE(PasswordStore::Verify(f.db(), cyrillic, "??????"));
    EXPECT_FALSE(PasswordStore::Verify(f.db(), cyrillic, "пароль"));
    EXPECT_EQ(StoredPass(f.db(), hashed), hash);
    EXPECT_EQ(StoredPass(f.db(), garbage), "forged");
    // The kept "forged" value opens nothing, not even with itself as the password.
    EXPECT_FALSE(PasswordStore::Verify(f.db(), garbage, "forged"));
    // A second run finds nothing left to upgrade.
    EXPECT_EQ(PasswordStore::HashReversibleForms(f.db()), 0);
}

TEST_P(PasswordStoreDb, AReplacementThatCannotBeWrittenDoesNotRefuseTheLogin) {
    FixtureDatabase f;
    const int op = f.AddOperator("RO", "x", f.departmentId());
    // A hash of another cost than the current one is replaced at the next successful check.
    PasswordStore::SetCost(PasswordStore::Cost::Standard);
    const QString legacy = PasswordStore::Hash("ro1");
    PasswordStore::SetCost(PasswordStore::Cost::Minimal);
    Sql::Exec(f.db(), "UPDATE operator SET Pass = ? WHERE id = ?", {legacy, op});
    const bool server = GetParam() == Engine::PostgreSQL;
    // Makes the connection read-only: session characteristics on PostgreSQL, query_only on the
    // other engine. The rehash cannot be written, yet Verify must still succeed.
    Sql::Exec(f.db(), server ? "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY" : "PRAGMA query_only = ON");
    EXPECT_TRUE(PasswordStore::Verify(f.db(), op, "ro1"));
    Sql::Exec(f.db(), server ? "SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE" : "PRAGMA query_only = OFF");
    // The old hash survives the read-only check and is only replaced once writing works again.
    EXPECT_EQ(StoredPass(f.db(), op), legacy) << "replaced at a later check";
    EXPECT_TRUE(PasswordStore::Verify(f.db(), op, "ro1"));
    EXPECT_NE(StoredPass(f.db(), op), legacy);
    // The replacement uses the current cost, so it needs no further rehash.
    EXPECT_FALSE(PasswordStore::NeedsRehash(StoredPass(f.db(), op)));
}
