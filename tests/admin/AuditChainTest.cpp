#include "db/AuditChain.h"
#include "EngineTest.h"
#include "FixtureDatabase.h"
#include "admin/AuditTrail.h"
#include "db/Database.h"
#include "db/Sql.h"

#include <QCoreApplication>
#include <QProcess>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>

namespace {
void WriteEntries(const QSqlDatabase &db, int count, const QString &initials = QStringLiteral("AK")) {
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(AuditTrail::AuditChange(db, "P", 7, "Volume", i, i + 1, "comment " + QString::number(i), initials));
}

// An entry as a version before the chain wrote it.
void WriteUnchained(const QSqlDatabase &db) {
    Sql::Exec(db, "INSERT INTO audit_trail (Kat, RefNr, Datum, Vis, field_name, OldVal, NewVal, TrialText) "
                  "VALUES ('B', 1, '2012-01-01 10:00:00', 'AK', 'Type', 'a', 'b', 'old')");
}
} // namespace

class AuditChainDb : public EngineTest {};

// Entries from before the chain are linked by the upgrade; after it, every entry has a link.
TEST_P(AuditChainDb, EveryEntryIsLinkedOlderOnesByTheUpgrade) {
    FixtureDatabase f;
    WriteUnchained(f.db());
    WriteUnchained(f.db());
    WriteEntries(f.db(), 5);
    const AuditChain::Result before = AuditChain::Verify(f.db());
    EXPECT_EQ(before.brokenEntryId, 1);
    EXPECT_TRUE(before.problem.contains("has no link")) << before.problem.toStdString();
    EXPECT_EQ(AuditChain::LinkUnchained(f.db()), 2);
    const AuditChain::Result result = AuditChain::Verify(f.db());
    EXPECT_TRUE(result.intact()) << result.problem.toStdString();
    EXPECT_EQ(result.chained, 7);
    EXPECT_EQ(result.headNumber, 7);
    QStringList numbers;
    for (QSqlQuery q = Sql::Exec(f.db(), "SELECT chain_seq FROM audit_trail ORDER BY id"); q.next();)
        numbers << q.value(0).toString();
    EXPECT_EQ(numbers.join(','), "1,2,3,4,5,6,7");
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM audit_trail WHERE length(chain_hash) = 64").toInt(), 7);
    EXPECT_EQ(AuditChain::LinkUnchained(f.db()), 0);

    // An entry refused by the table leaves neither entry nor link behind.
    EXPECT_ANY_THROW(AuditTrail::AuditChange(f.db(), "P", 7, "Volume", 1, 2, "comment", "TOOLONG"));
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM audit_trail").toInt(), 7);
    WriteEntries(f.db(), 1);
    EXPECT_TRUE(AuditChain::Verify(f.db()).intact());

    // A trail whose links were broken before the upgrade is left broken, not blessed.
    WriteUnchained(f.db());
    Sql::Exec(f.db(), "UPDATE audit_trail SET NewVal = 'forged' WHERE id = 3");
    AuditChain::LinkUnchained(f.db());
    EXPECT_EQ(AuditChain::Verify(f.db()).brokenEntryId, 3);
}

// Each way of altering the trail is found at the first entry it touches (entries 1 and 2 are
// from before the chain and linked by the upgrade, 3 to 8 linked as written).
TEST_P(AuditChainDb, TamperingIsFoundWhereItHappened) {
    const struct {
        const char *what;
        const char *statement;
        qint64 brokenEntry;
        const char *problem;
    } cases[] = {
        {"value changed", "UPDATE audit_trail SET NewVal = '250' WHERE id = 5", 5, "entry 5 (number 5) was changed"},
        {"comment changed", "UPDATE audit_trail SET TrialText = 'nothing' WHERE id = 8", 8, "was changed"},
        {"date changed", "UPDATE audit_trail SET Datum = '2020-01-01 00:00:00' WHERE id = 3", 3, "was changed"},
        {"middle entry deleted", "DELETE FROM audit_trail WHERE id = 6", 7, "numbers 6 to 6 are missing"},
        {"first entry deleted", "DELETE FROM audit_trail WHERE id = 1", 2, "numbers 1 to 1"},
        {"two entries swapped",
         "UPDATE audit_trail SET id = -id WHERE id IN (4, 5); "
         "UPDATE audit_trail SET id = id + 9 WHERE id IN (-4, -5)",
         4, "was changed"},
        {"entry moved to the end", "UPDATE audit_trail SET id = 100 WHERE id = 4", 5, "numbers 4 to 4 are missing"},
        {"entry inserted",
         "INSERT INTO audit_trail (id, Kat, RefNr, Datum, Vis, field_name, OldVal, NewVal, TrialText) "
         "VALUES (50, 'B', 1, '2026-01-01 10:00:00', 'AK', 'Type', 'a', 'b', 'forged')",
         50, "has no link"},
        {"link removed", "UPDATE audit_trail SET chain_seq = NULL, chain_hash = NULL WHERE id = 6", 6, "has no link"},
        {"forged link copied",
         "UPDATE audit_trail SET chain_prev = (SELECT chain_prev FROM audit_trail WHERE id = 4) "
         "WHERE id = 5",
         5, "was changed"},
        {"entry before the chain changed", "UPDATE audit_trail SET NewVal = 'x' WHERE id = 1", 1,
         "entry 1 (number 1) was changed"},
        {"entry inserted below the chain's start",
         "INSERT INTO audit_trail (id, Kat, RefNr, Datum, Vis, field_name, OldVal, NewVal, TrialText) "
         "VALUES (0, 'B', 1, '2011-01-01 10:00:00', 'AK', 'Type', 'a', 'b', 'forged')",
         0, "inserted before the chain's start"},
        {"every link stripped", "UPDATE audit_trail SET chain_seq = NULL, chain_prev = NULL, chain_hash = NULL", 1,
         "the links were removed"},
    };
    for (const auto &c : cases) {
        FixtureDatabase f;
        WriteUnchained(f.db());
        WriteUnchained(f.db());
        WriteEntries(f.db(), 6);
        AuditChain::LinkUnchained(f.db());
        for (const QString &statement : QString::fromUtf8(c.statement).split("; "))
            Sql::Exec(f.db(), statement);
        const AuditChain::Result result = AuditChain::Verify(f.db());
        EXPECT_EQ(result.brokenEntryId, c.brokenEntry) << c.what << ": " << result.problem.toStdString();
        EXPECT_TRUE(result.problem.contains(QString::fromUtf8(c.problem)))
            << c.what << ": " << result.problem.toStdString();
    }
}

// One workstation's share of the next test: runs only when started by it.
TEST_P(AuditChainDb, WriterProcess) {
    const QString file = qEnvironmentVariable("VOLUMETRA_AUDIT_WRITER_FILE");
    if (file.isEmpty())
        GTEST_SKIP() << "started by TwoWorkstationsDoNotForkTheChain";
    const QString initials = qEnvironmentVariable("VOLUMETRA_AUDIT_WRITER_INITIALS");
    {
        const QSqlDatabase db = Database::Open(file, "writer");
        for (int i = 0; i < 40; ++i) {
            Sql::Transaction transaction(db);
            AuditTrail::AuditChange(db, "V", i, "Name", "a", "b", "concurrent", initials);
            transaction.commit();
        }
    }
    Database::Close("writer");
}

// Two workstations (two processes on one file) writing at once: one chain, no number twice, no
// entry lost.
TEST_P(AuditChainDb, TwoWorkstationsDoNotForkTheChain) {
    FixtureDatabase f;
    WriteEntries(f.db(), 1);
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const char *initials : {"WA", "WB"}) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VOLUMETRA_AUDIT_WRITER_FILE", f.fileName());
        environment.insert("VOLUMETRA_AUDIT_WRITER_INITIALS", initials);
        process->setProcessEnvironment(environment);
        process->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=*AuditChainDb.WriterProcess/SQLite"});
        writers.push_back(std::move(process));
    }
    for (auto &writer : writers) {
        ASSERT_TRUE(writer->waitForFinished(120000));
        EXPECT_EQ(writer->exitCode(), 0) << writer->readAll().toStdString();
    }
    const AuditChain::Result result = AuditChain::Verify(f.db());
    EXPECT_TRUE(result.intact()) << result.problem.toStdString();
    EXPECT_EQ(result.chained, 81);
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(DISTINCT chain_seq) FROM audit_trail WHERE Vis = 'WA'").toInt(), 40);
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT max(chain_seq) FROM audit_trail").toInt(), 81);
    // The two writers really took turns, rather than one after the other.
    EXPECT_GT(Sql::Scalar(f.db(), "SELECT count(*) FROM audit_trail a JOIN audit_trail b ON b.chain_seq = "
                                  "a.chain_seq + 1 WHERE a.Vis <> b.Vis")
                  .toInt(),
              1);
}

VOLUMETRA_ON_BOTH_ENGINES(AuditChainDb);
