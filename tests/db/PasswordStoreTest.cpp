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
QStringList &Texts() { return TestMessageService::instance().texts; }

QString StoredPass(const QSqlDatabase &db, int id) {
    return Sql::Scalar(db, "SELECT Pass FROM operator WHERE id = ?", {id}).toString();
}
} // namespace

TEST(PasswordStore, HashIsSaltedAndComparesUnicodeText) {
    const QString hash = PasswordStore::Hash("abc");
    EXPECT_TRUE(hash.startsWith("$argon2id$")) << hash.toStdString();
    EXPECT_LE(hash.size(), 255) << "fits the Pass column";
    EXPECT_FALSE(hash.contains("abc"));
    EXPECT_NE(PasswordStore::Hash("abc"), hash) << "every hash has its own salt";
    EXPECT_TRUE(PasswordStore::Matches("abc", hash));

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
    EXPECT_TRUE(Texts().isEmpty());

    // Passphrases: the hash has no limit of its own; 64 characters and more match, beyond the
    // program's maximum nothing does, and no message is shown.
    const QString phrase64 = QString("correct horse battery staple, ").repeated(3).left(60) + "1234";
    ASSERT_EQ(phrase64.size(), 64);
    EXPECT_TRUE(PasswordStore::Matches(phrase64, PasswordStore::Hash(phrase64)));
    EXPECT_FALSE(PasswordStore::Matches(phrase64 + "x", PasswordStore::Hash(phrase64)));
    const QString longest(PasswordStore::kMaximumLength, 'p');
    EXPECT_TRUE(PasswordStore::Matches(longest, PasswordStore::Hash(longest)));
    EXPECT_FALSE(PasswordStore::Matches(longest + "p", PasswordStore::Hash(longest + "p")));
    // The reversible form never held more than 8 characters.
    EXPECT_FALSE(PasswordStore::Matches("abcdefghi", Util::EncodePassword("abcdefgh")));
    EXPECT_TRUE(Texts().isEmpty()) << Texts().join('|').toStdString();
    // An empty stored value is no password at all.
    EXPECT_FALSE(PasswordStore::Matches("", ""));
}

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

class PasswordStoreDb : public EngineTest {};
VOLUMETRA_ON_BOTH_ENGINES(PasswordStoreDb);

// Every place that checks a password accepts the reversible form of older databases, and
// replaces it by a hash at the first success only.
TEST_P(PasswordStoreDb, EveryCheckAcceptsAndReplacesTheReversibleForm) {
    using Check = std::function<bool(CheckFixture &, int, const QString &)>;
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
             Sql::Exec(c.f.db(), "UPDATE department SET fk_admin = ? WHERE id = ?", {op, c.f.departmentId()});
             AdminLogin login;
             EXPECT_TRUE(login.LoadSession(c.f.db(), c.f.departmentId()));
             const bool ok = login.TryToLogin(p) == AdminLogin::Outcome::LoggedIn;
             EXPECT_EQ(login.session().admin_password, StoredPass(c.f.db(), op));
             return ok;
         }},
        {"check set-up",
         [](CheckFixture &c, int op, const QString &p) {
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
             // The old password is checked; on success the new one is stored.
             return !OperatorAccounts::ChangePassword(c.f.db(), op, p, p + "x", p + "x", 3).has_value();
         }},
    };
    for (const auto &place : places) {
        for (const QString &password : {QStringLiteral("old1"), QStringLiteral("пароль")}) {
            CheckFixture c;
            const int op = c.f.AddOperator("OL", "x", c.f.departmentId());
            const QString legacy = Util::EncodePassword(password);
            Sql::Exec(c.f.db(), "UPDATE operator SET Pass = ? WHERE id = ?", {legacy, op});
            EXPECT_FALSE(place.check(c, op, "old2")) << place.where;
            EXPECT_EQ(StoredPass(c.f.db(), op), legacy) << place.where << ": a wrong password changes nothing";

            Texts().clear();
            ASSERT_TRUE(place.check(c, op, password)) << place.where << Texts().join('|').toStdString();
            const QString stored = StoredPass(c.f.db(), op);
            EXPECT_TRUE(stored.startsWith("$argon2id$")) << place.where;
            const QString expected = QString::fromUtf8(place.where) == "password change" ? password + "x" : password;
            EXPECT_TRUE(PasswordStore::Matches(expected, stored)) << place.where;
            // "??????" was the same stored form; once hashed, only the real text opens.
            if (password != "old1") {
                EXPECT_FALSE(PasswordStore::Matches("??????", stored)) << place.where;
            }
            // Nothing secret is ever shown or recorded.
            for (const QString &text : Texts())
                EXPECT_FALSE(text.contains(password) || text.contains("argon") || text.contains(legacy.trimmed()))
                    << text.toStdString();
            const RecordSet audit = RecordSet::Load(c.f.db(), "SELECT OldVal, NewVal, TrialText FROM audit_trail");
            for (int row = 0; row < audit.rowCount(); ++row)
                for (int column = 0; column < 3; ++column) {
                    const QString value = audit.value(row, column).toString();
                    EXPECT_FALSE(value.contains(password) || value.contains('$')) << value.toStdString();
                }
        }
    }
    // A passphrase of 64 characters opens each of them.
    const QString phrase = QStringLiteral("Pipettes are checked every 90 days in lab B, room 4.17 (ok?)!!!!");
    ASSERT_EQ(phrase.size(), 64);
    for (const auto &place : places) {
        CheckFixture c;
        const int op = c.f.AddOperator("PP", "x", c.f.departmentId());
        PasswordStore::Store(c.f.db(), op, phrase);
        Texts().clear();
        EXPECT_TRUE(place.check(c, op, phrase)) << place.where << Texts().join('|').toStdString();
    }
}

TEST_P(PasswordStoreDb, AReplacementThatCannotBeWrittenDoesNotRefuseTheLogin) {
    FixtureDatabase f;
    const int op = f.AddOperator("RO", "x", f.departmentId());
    const QString legacy = Util::EncodePassword("ro1");
    Sql::Exec(f.db(), "UPDATE operator SET Pass = ? WHERE id = ?", {legacy, op});
    const bool server = GetParam() == Engine::PostgreSQL;
    Sql::Exec(f.db(), server ? "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY" : "PRAGMA query_only = ON");
    EXPECT_TRUE(PasswordStore::Verify(f.db(), op, "ro1"));
    Sql::Exec(f.db(), server ? "SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE" : "PRAGMA query_only = OFF");
    EXPECT_EQ(StoredPass(f.db(), op), legacy) << "replaced at a later check";
    EXPECT_TRUE(PasswordStore::Verify(f.db(), op, "ro1"));
    EXPECT_TRUE(StoredPass(f.db(), op).startsWith("$argon2id$"));
}
