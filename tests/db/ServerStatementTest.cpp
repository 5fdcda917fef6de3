#include "EngineTest.h"
#include "FixtureDatabase.h"
#include "admin/AuditTrail.h"
#include "base/Services.h"
#include "base/VolumetraError.h"
#include "db/RecordSet.h"
#include "db/Sql.h"
#include "db/SqlDialect.h"
#include "db/dpDataModule.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <cmath>
#include <gtest/gtest.h>

// How a statement written for the file is sent to the server: placeholders numbered, the
// application clock as a parameter, a new key returned by the INSERT itself. Quoted text, quoted
// names and comments are never touched.
TEST(ServerStatement, Rewriting) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("server-statement-text"));
    FixedClock clock(QDateTime(QDate(2026, 3, 10), QTime(14, 30)));
    Services::setClock(&clock);
    const struct {
        const char *text;
        int values;
        const char *sent;
        bool keyReturned;
        bool clockAdded;
    } cases[] = {
        {"SELECT a FROM lab WHERE b = ? AND c = ?", 2, "SELECT a FROM lab WHERE b = $1 AND c = $2", false, false},
        {"SELECT '?', \"odd?\" FROM lab WHERE b = ?", 1, "SELECT '?', \"odd?\" FROM lab WHERE b = $1", false, false},
        {"SELECT 'it''s ?' FROM lab WHERE x = ?", 1, "SELECT 'it''s ?' FROM lab WHERE x = $1", false, false},
        {"SELECT x -- why?\nFROM lab WHERE y = ? /* and? */", 1, "SELECT x -- why?\nFROM lab WHERE y = $1 /* and? */",
         false, false},
        {"SELECT NOW(), now ( ) FROM lab WHERE y = ?", 1,
         "SELECT CAST($2 AS timestamp(3)), CAST($2 AS timestamp(3)) FROM lab WHERE y = $1", false, true},
        {"SELECT 'NOW()', x.now(), nowhere() FROM lab", 0, "SELECT 'NOW()', x.now(), nowhere() FROM lab", false,
         false},
        {"CREATE FUNCTION now() RETURNS timestamp(3) LANGUAGE sql AS $$ SELECT LOCALTIMESTAMP(3) $$", 0,
         "CREATE FUNCTION now() RETURNS timestamp(3) LANGUAGE sql AS $$ SELECT LOCALTIMESTAMP(3) $$", false, false},
        {"SELECT $$a ? b$$ FROM lab WHERE id = ?", 1, "SELECT $$a ? b$$ FROM lab WHERE id = $1", false, false},
        {"INSERT INTO lab (Labor, active) VALUES (?, ?);", 2, "INSERT INTO lab (Labor, active) VALUES ($1, $2) RETURNING id",
         true, false},
        {"INSERT INTO audit_trail (Datum) VALUES (NOW())", 0,
         "INSERT INTO audit_trail (Datum) VALUES (CAST($1 AS timestamp(3))) RETURNING id", true, true},
        // No generated key, or more than one row: nothing to return.
        {"INSERT INTO config (\"key\", \"value\") VALUES (?, ?)", 2,
         "INSERT INTO config (\"key\", \"value\") VALUES ($1, $2)", false, false},
        {"INSERT INTO lab (Labor) SELECT Labor FROM lab", 0, "INSERT INTO lab (Labor) SELECT Labor FROM lab", false,
         false},
        {"INSERT INTO lab (Labor) VALUES (?) RETURNING id, Labor", 1,
         "INSERT INTO lab (Labor) VALUES ($1) RETURNING id, Labor", false, false},
    };
    for (const auto &c : cases) {
        QVariantList values;
        for (int i = 0; i < c.values; ++i)
            values << i;
        bool keyReturned = false;
        EXPECT_EQ(SqlDialect::ServerStatement(db, QString::fromUtf8(c.text), values, keyReturned),
                  QString::fromUtf8(c.sent))
            << c.text;
        EXPECT_EQ(keyReturned, c.keyReturned) << c.text;
        ASSERT_EQ(values.size(), c.values + (c.clockAdded ? 1 : 0)) << c.text;
        if (c.clockAdded) {
            EXPECT_EQ(values.last().toString(), "2026-03-10 14:30:00.000") << c.text;
        }
    }
    QVariantList tooFew = {1};
    bool keyReturned = false;
    EXPECT_THROW(SqlDialect::ServerStatement(db, "SELECT a FROM lab WHERE b = ? AND c = ?", tooFew, keyReturned),
                 EDatabaseError);
    Services::setClock(nullptr);
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("server-statement-text"));
}

class ServerRowsDb : public EngineTest {};

// What goes in comes back as the file gives it, whichever engine stores it.
TEST_P(ServerRowsDb, ValuesComeBackAsTheFileGivesThem) {
    FixtureDatabase f;
    const QSqlDatabase db = f.db();
    const QByteArray picture("\x89PNG\r\n\x1a\n\0\x01\xff'\\", 14);
    const double awkward = 0.1 + 0.2; // not 0.3: every digit has to survive
    QSqlQuery insert = Sql::Exec(db,
                                 "INSERT INTO department (Deparment, Adresse, Plz, Ort, logo, Active, fk_admin) "
                                 "VALUES (?, '', '', '', ?, -1, ?)",
                                 {QStringLiteral("Zürich 'Nord' ?"), picture, f.adminId()});
    const int id = insert.lastInsertId().toInt();
    EXPECT_GT(id, f.departmentId());
    EXPECT_EQ(insert.numRowsAffected(), 1);
    const RecordSet row = RecordSet::Load(db, "SELECT Deparment, logo FROM department WHERE id = ?", {id});
    ASSERT_EQ(row.rowCount(), 1);
    EXPECT_EQ(row.value(0, "Deparment").toString(), QStringLiteral("Zürich 'Nord' ?"));
    EXPECT_EQ(row.value(0, "logo").toByteArray(), picture);

    const int pipette = f.AddPipette("P-1", "2026-04-01 00:00:00.000");
    const struct {
        const char *stored;
        const char *read;
    } dates[] = {
        {"2026-04-01 00:00:00.000", "2026-04-01 00:00:00.000"},
        {"2026-04-01 08:05:00.500", "2026-04-01 08:05:00.500"},
        {"2026-04-01 08:05:00.120", "2026-04-01 08:05:00.120"},
        {"2026-04-01 08:05:00.123", "2026-04-01 08:05:00.123"},
    };
    for (const auto &d : dates) {
        Sql::Exec(db, "UPDATE pipette SET next_check_date = ?, end_volume = ? WHERE id = ?",
                  {QString::fromLatin1(d.stored), awkward, pipette});
        const RecordSet read =
            RecordSet::LoadDirect(db, "SELECT next_check_date, end_volume FROM pipette WHERE id = ?", {pipette});
        EXPECT_EQ(read.value(0, 0).toString(), QString::fromLatin1(d.read));
        EXPECT_EQ(read.value(0, 1).toDouble(), awkward);
        EXPECT_EQ(Sql::Scalar(db, "SELECT next_check_date FROM pipette WHERE id = ?", {pipette}).toString(),
                  QString::fromLatin1(d.read));
    }
    Sql::Exec(db, "UPDATE pipette SET next_check_date = NULL WHERE id = ?", {pipette});
    EXPECT_TRUE(Sql::Scalar(db, "SELECT next_check_date FROM pipette WHERE id = ?", {pipette}).isNull());
    EXPECT_EQ(Sql::Exec(db, "UPDATE pipette SET notes = ? WHERE id > ?", {"x", 0}).numRowsAffected(),
              Sql::Scalar(db, "SELECT count(*) FROM pipette").toInt());
}

// A refusal reads as the database's own words, and the statement after it still runs.
TEST_P(ServerRowsDb, ARefusalIsTheDatabasesMessage) {
    FixtureDatabase f;
    const QSqlDatabase db = f.db();
    Sql::Exec(db, "INSERT INTO config (\"key\", \"value\") VALUES (?, ?)", {"test.key", "1"});
    try {
        Sql::Exec(db, "INSERT INTO config (\"key\", \"value\") VALUES (?, ?)", {"TEST.Key", "2"});
        FAIL() << "a key differing only in case was stored twice";
    } catch (const EDatabaseError &error) {
        EXPECT_TRUE(error.message().contains("unique", Qt::CaseInsensitive)) << qPrintable(error.message());
        EXPECT_FALSE(error.message().startsWith("ERROR")) << qPrintable(error.message());
    }
    EXPECT_EQ(Sql::Scalar(db, "SELECT \"value\" FROM config WHERE \"key\" = ?", {"Test.KEY"}).toString(), "1");
}

class TransactionDb : public EngineTest {};

// An audit entry written inside a larger change belongs to it: rolled back, neither is kept.
TEST_P(TransactionDb, AnAuditEntryIsRolledBackWithItsTransaction) {
    FixtureDatabase f;
    const QSqlDatabase db = f.db();
    const int entries = Sql::Scalar(db, "SELECT count(*) FROM audit_trail").toInt();
    {
        Sql::Transaction transaction(db);
        Sql::Exec(db, "INSERT INTO lab (Labor, active) VALUES (?, ?)", {"Never", -1});
        AuditTrail::AuditChange(db, "Lab", 1, "Labor", "Old", "Never", "renamed", "ADM");
        Sql::Exec(db, "UPDATE lab SET Labor = ? WHERE Labor = ?", {"Never again", "Never"});
        transaction.rollback();
    }
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM lab WHERE Labor LIKE 'Never%'").toInt(), 0);
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM audit_trail").toInt(), entries);
    // The entry as the transaction's first statement, and a transaction that ran nothing at all.
    {
        Sql::Transaction transaction(db);
        AuditTrail::AuditChange(db, "Lab", 1, "Labor", "Old", "First", "renamed", "ADM");
        transaction.rollback();
    }
    {
        Sql::Transaction empty(db);
        empty.commit();
    }
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM audit_trail").toInt(), entries);

    // Committed, both are kept; an entry on its own is committed by itself.
    {
        Sql::Transaction transaction(db);
        Sql::Exec(db, "INSERT INTO lab (Labor, active) VALUES (?, ?)", {"Kept", -1});
        AuditTrail::AuditChange(db, "Lab", 1, "Labor", "Old", "Kept", "renamed", "ADM");
        transaction.commit();
    }
    AuditTrail::AuditChange(db, "Lab", 1, "Labor", "Kept", "Alone", "renamed", "ADM");
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM lab WHERE Labor = 'Kept'").toInt(), 1);
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM audit_trail").toInt(), entries + 2);
}

// A statement refused inside a transaction and caught there: the server gives up the whole
// transaction, the file keeps the rest. Either way the commit never reports success for rows it
// did not store.
TEST_P(TransactionDb, ACommitAfterARefusalNeverClaimsWhatItDidNotStore) {
    FixtureDatabase f;
    const QSqlDatabase db = f.db();
    Sql::Exec(db, "INSERT INTO config (\"key\", \"value\") VALUES (?, ?)", {"test.taken", "1"});
    bool committed = false;
    {
        Sql::Transaction transaction(db);
        Sql::Exec(db, "INSERT INTO lab (Labor, active) VALUES (?, ?)", {"Before", -1});
        EXPECT_THROW(Sql::Exec(db, "INSERT INTO config (\"key\", \"value\") VALUES (?, ?)", {"TEST.TAKEN", "2"}),
                     EDatabaseError);
        try {
            transaction.commit();
            committed = true;
        } catch (const EDatabaseError &) {
        }
    }
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM lab WHERE Labor = 'Before'").toInt(), committed ? 1 : 0);
    EXPECT_EQ(committed, EngineTest::Current() == Engine::SQLite);
    // The connection is usable afterwards.
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM config WHERE \"key\" = ?", {"test.taken"}).toInt(), 1);
}

// A workstation that waits longer than the time-out for another's write lock is told so, nothing of
// its change is stored, and its connection works on afterwards.
TEST_P(TransactionDb, AWriteLockHeldBeyondTheTimeOutIsReported) {
    if (EngineTest::Current() != Engine::PostgreSQL)
        GTEST_SKIP() << "the file's lock is held by another process in Transaction.ALockHeldBeyondTheTimeOutIsReported";
    FixtureDatabase f;
    Tdp other(f.fileName(), QStringLiteral("lock-holder"));
    Sql::Transaction holding(other.connection());
    // The lock is taken with the transaction's first statement.
    Sql::Exec(other.connection(), "UPDATE lab SET Labor = Labor WHERE id < 0");
    QString message;
    try {
        Sql::Transaction waiting(f.db());
        Sql::Exec(f.db(), "INSERT INTO lab (Labor, active) VALUES (?, ?)", {"Never", -1});
        waiting.commit();
    } catch (const EDatabaseError &error) {
        message = error.message();
    }
    holding.rollback();
    EXPECT_TRUE(message.contains("lock timeout")) << qPrintable(message);
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM lab WHERE Labor = ?", {"Never"}).toInt(), 0);
    Sql::Transaction after(f.db());
    Sql::Exec(f.db(), "INSERT INTO lab (Labor, active) VALUES (?, ?)", {"Later", -1});
    after.commit();
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM lab WHERE Labor = ?", {"Later"}).toInt(), 1);
}

// The server ends a workstation's session (restarted, network gone): the step under way is
// refused with a message that says so, and the next step works on a new session with the program's
// settings, also from inside a transaction once that transaction has ended.
TEST_P(TransactionDb, ALostServerConnectionIsReportedAndMadeAgain) {
    if (EngineTest::Current() != Engine::PostgreSQL)
        GTEST_SKIP() << "a file has no connection to lose";
    FixtureDatabase f;
    Tdp other(f.fileName(), QStringLiteral("session-ender"));
    const auto endSession = [&] {
        const QVariant pid = Sql::Scalar(f.db(), "SELECT pg_backend_pid()");
        Sql::Exec(other.connection(), "SELECT pg_terminate_backend(?)", {pid});
    };
    const int pipette = f.AddPipette("P-1", "2026-04-01 00:00:00.000");

    endSession();
    QString message;
    try {
        Sql::Exec(f.db(), "UPDATE pipette SET notes = ? WHERE id = ?", {"lost", pipette});
    } catch (const EDatabaseError &error) {
        message = error.message();
    }
    EXPECT_TRUE(message.startsWith("The connection to the database server 127.0.0.1:")) << qPrintable(message);
    EXPECT_TRUE(message.contains("was not completed")) << qPrintable(message);
    // A new session: the laboratory's schema and the program's functions as before.
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT FORMAT(DATEDIFF('d', NOW(), next_check_date), '0') FROM pipette WHERE id = ?",
                          {pipette})
                  .toString(),
              "22");

    {
        Sql::Transaction transaction(f.db());
        Sql::Exec(f.db(), "UPDATE pipette SET notes = ? WHERE id = ?", {"half", pipette});
        endSession();
        EXPECT_THROW(Sql::Exec(f.db(), "UPDATE pipette SET notes = ? WHERE id = ?", {"first", pipette}),
                     EDatabaseError);
        // Not on a new session, where it would be stored without the rest of its transaction.
        EXPECT_THROW(Sql::Exec(f.db(), "UPDATE pipette SET notes = ? WHERE id = ?", {"second", pipette}),
                     EDatabaseError);
        EXPECT_THROW(transaction.commit(), EDatabaseError);
    }
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT notes FROM pipette WHERE id = ?", {pipette}).toString(), "");
    Sql::Transaction after(f.db());
    Sql::Exec(f.db(), "UPDATE pipette SET notes = ? WHERE id = ?", {"after", pipette});
    after.commit();
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT notes FROM pipette WHERE id = ?", {pipette}).toString(), "after");
}

VOLUMETRA_ON_BOTH_ENGINES(ServerRowsDb);
VOLUMETRA_ON_BOTH_ENGINES(TransactionDb);
