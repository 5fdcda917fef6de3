#include "ToolRun.h"
#include "admin/AuditTrail.h"
#include "base/Services.h"
#include "db/Database.h"
#include "db/DatabaseFileCheck.h"
#include "db/Sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {
ToolRun Verify(const QString &dataDir, const QStringList &options = {}) {
    return RunTool(QStringList{QStringLiteral("verify"), dataDir} + options);
}

// A data directory made by the tool, with a few audit entries; changes are made through a
// connection that is closed again before the tool looks.
struct VerifyFixture {
    QTemporaryDir dir;
    QString file = dir.path() + "/database/Volumetra.db";
    VerifyFixture() {
        RunTool({QStringLiteral("create"), dir.path()});
        Change([](const QSqlDatabase &db) {
            for (int i = 0; i < 4; ++i)
                AuditTrail::AuditChange(db, "L", 1, "Laboratory", i, i + 1, "moved", "AK");
        });
    }
    void Change(const std::function<void(const QSqlDatabase &)> &change) {
        {
            const QSqlDatabase db = Database::Open(file, "verify-fixture");
            change(db);
        }
        Database::Close("verify-fixture");
    }
};
} // namespace

TEST(VerifyTool, ReportsIntegrityReferencesAndTheAuditChain) {
    VerifyFixture v;
    const ToolRun good = Verify(v.dir.path());
    EXPECT_EQ(good.exitCode, 0) << good.output.toStdString();
    EXPECT_TRUE(good.output.contains("Integrity check: ok\nForeign keys: ok\n"
                                     "Audit trail: ok (4 linked entries)\n"
                                     "Check seals: ok (0 sealed checks)\n"
                                     "Verdict: ok"))
        << good.output.toStdString();

    v.Change([](const QSqlDatabase &db) {
        Sql::Exec(db, "UPDATE audit_trail SET NewVal = 'elsewhere' WHERE id = 2");
        Sql::Exec(db, "PRAGMA foreign_keys = OFF");
        Sql::Exec(db, "UPDATE operator SET fk_department = 99");
    });
    const ToolRun bad = Verify(v.dir.path());
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.output.contains("Integrity check: ok")) << bad.output.toStdString();
    EXPECT_TRUE(bad.output.contains("Foreign keys: 1 broken reference(s)\n  operator row 1 refers to a missing row "
                                    "of department"))
        << bad.output.toStdString();
    EXPECT_TRUE(bad.output.contains("Audit trail: BROKEN at entry 2: entry 2 (number 2) was changed"))
        << bad.output.toStdString();
    EXPECT_TRUE(bad.output.endsWith("Verdict: PROBLEMS FOUND\n"));
}

TEST(VerifyTool, DamagedAndMissingFiles) {
    VerifyFixture v;
    // Overwrite a page in the middle of the file, as a failing disk or an interrupted copy would.
    QFile file(v.file);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    ASSERT_GT(size, 8 * 4096);
    file.seek(size / 2 / 4096 * 4096);
    file.write(QByteArray(4096, '\x5a'));
    file.close();
    const ToolRun damaged = Verify(v.dir.path());
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_TRUE(damaged.output.contains("Integrity check: DAMAGED") ||
                damaged.output.contains("The database cannot be read"))
        << damaged.output.toStdString();

    QTemporaryDir empty;
    const ToolRun missing = Verify(empty.path());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.output.startsWith("No database found: ")) << missing.output.toStdString();
}

// A power cut in the middle of a commit leaves the file half written and its rollback journal
// beside it. One ordinary opening rolls the journal back and the database is whole again: the
// start-up's check and the verify tool call it damaged only when it still is after that.
TEST(VerifyTool, ALeftoverJournalIsRolledBackNotCalledDamaged) {
    VerifyFixture v;
    const QString name(200, QChar('L'));
    v.Change([&](const QSqlDatabase &db) {
        Sql::Transaction transaction(db);
        for (int i = 0; i < 2000; ++i)
            Sql::Exec(db, "INSERT INTO lab (Labor, active) VALUES (?, -1)", {name + QString::number(i)});
        transaction.commit();
    });
    // The state at the power cut: a transaction has written part of its pages into the file (the
    // cache is too small to hold them) and the journal holds their old contents.
    QTemporaryDir cut;
    const QString copy = cut.path() + "/database/Volumetra.db";
    QDir().mkpath(cut.path() + "/database");
    v.Change([&](const QSqlDatabase &db) {
        Sql::Exec(db, "PRAGMA cache_size = 1");
        Sql::Exec(db, "BEGIN IMMEDIATE");
        Sql::Exec(db, "UPDATE lab SET Labor = 'changed ' || id");
        ASSERT_TRUE(QFile::copy(v.file, copy));
        ASSERT_TRUE(QFile::copy(v.file + "-journal", copy + "-journal"));
        Sql::Exec(db, "ROLLBACK");
    });
    ASSERT_GT(QFileInfo(copy + "-journal").size(), 0);

    const DatabaseFileCheck::Finding finding = DatabaseFileCheck::Inspect(copy);
    EXPECT_EQ(finding.problem, DatabaseFileCheck::Problem::None) << finding.detail.toStdString();
    EXPECT_FALSE(QFileInfo(copy + "-journal").exists()) << "the journal is rolled back";
    const ToolRun verify = Verify(cut.path());
    EXPECT_EQ(verify.exitCode, 0) << verify.output.toStdString();
    EXPECT_TRUE(verify.output.contains("Integrity check: ok")) << verify.output.toStdString();
    {
        const QSqlDatabase db = Database::Open(copy, "after-the-cut", true);
        EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM lab WHERE Labor LIKE 'LLLL%'").toInt(), 2000)
            << "every record from before the cut is there";
        EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM lab WHERE Labor LIKE 'changed%'").toInt(), 0);
    }
    Database::Close("after-the-cut");
}

// A file that is damaged in earnest still is after the journal's rollback, and is called so.
TEST(VerifyTool, AFileDamagedBeyondItsJournalIsStillCalledDamaged) {
    VerifyFixture v;
    {
        QFile file(v.file);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(file.size() / 2);
        file.write(QByteArray(8192, '\x5a'));
    }
    QFile journal(v.file + "-journal");
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.write(QByteArray(512, '\0'));
    journal.close();
    const DatabaseFileCheck::Finding finding = DatabaseFileCheck::Inspect(v.file);
    EXPECT_EQ(finding.problem, DatabaseFileCheck::Problem::Damaged);
}

// The demonstration's checks are sealed as they finish; a changed weighing is named by its check and
// pipette, and a cut tail that leaves every remaining link whole is found by the anchor.
TEST(VerifyTool, SealsAndTheAnchorFindWhatTheChainsAloneCannot) {
    QTemporaryDir dir;
    ASSERT_EQ(RunTool({"create", dir.path(), "--demo"}).exitCode, 0);
    const QString anchor = dir.path() + "/anchor.txt";
    const ToolRun first = Verify(dir.path(), {"--anchor", anchor});
    EXPECT_EQ(first.exitCode, 0) << first.output.toStdString();
    EXPECT_TRUE(first.output.contains(QString("Anchor: %1 is new\nAnchor written: audit trail ").arg(anchor)))
        << first.output.toStdString();
    QFile file(anchor);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    EXPECT_TRUE(written.startsWith("volumetra anchor 1\n")) << written.toStdString();
    const ToolRun again = Verify(dir.path(), {"--anchor", anchor});
    EXPECT_EQ(again.exitCode, 0) << again.output.toStdString();
    EXPECT_TRUE(again.output.contains("Anchor: ok (")) << again.output.toStdString();

    const QString fileName = Database::FileName(dir.path());
    int sealed = 0;
    QString newestPipette;
    {
        const QSqlDatabase db = Database::Open(fileName, "verify-seals");
        sealed = Sql::Scalar(db, "SELECT count(*) FROM check_seal").toInt();
        // The newest check, its rows and its seal removed together: every remaining link holds.
        const int newest =
            Sql::Scalar(db, "SELECT fk_pipette_check FROM check_seal ORDER BY seal_seq DESC LIMIT 1").toInt();
        Sql::Exec(db,
                  "DELETE FROM raw_data WHERE fk_channel_result IN (SELECT id FROM channel_result WHERE "
                  "fk_pipette_check = ?)",
                  {newest});
        Sql::Exec(db, "DELETE FROM channel_result WHERE fk_pipette_check = ?", {newest});
        Sql::Exec(db, "DELETE FROM check_seal WHERE fk_pipette_check = ?", {newest});
        Sql::Exec(db, "DELETE FROM pipette_check WHERE id = ?", {newest});
    }
    Database::Close("verify-seals");
    ASSERT_GT(sealed, 5);
    const ToolRun cut = Verify(dir.path());
    EXPECT_EQ(cut.exitCode, 0) << "without the anchor the cut is invisible: " << cut.output.toStdString();
    const ToolRun anchored = Verify(dir.path(), {"--anchor", anchor});
    EXPECT_EQ(anchored.exitCode, 1);
    EXPECT_TRUE(anchored.output.contains(QString("Anchor: DIFFERENT: the chain of check seals ends at number %1, but "
                                                 "number %2 was there")
                                             .arg(sealed - 1)
                                             .arg(sealed)))
        << anchored.output.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), written) << "a failed comparison keeps the anchor";
    file.close();

    {
        const QSqlDatabase db = Database::Open(fileName, "verify-seals");
        Sql::Exec(db, "UPDATE raw_data SET mass_mg = mass_mg + 0.01 WHERE id = (SELECT MIN(id) FROM raw_data)");
        newestPipette = Sql::Scalar(db, "SELECT p.name_serial_no FROM raw_data r JOIN channel_result c ON c.id = "
                                        "r.fk_channel_result JOIN pipette_check k ON k.id = c.fk_pipette_check JOIN "
                                        "pipette p ON p.id = k.fk_pipette ORDER BY r.id LIMIT 1")
                            .toString();
    }
    Database::Close("verify-seals");
    const ToolRun changed = Verify(dir.path());
    EXPECT_EQ(changed.exitCode, 1);
    EXPECT_TRUE(changed.output.contains(
        QString("Check seals: BROKEN: check 1 of pipette %1 differs from its seal").arg(newestPipette)))
        << changed.output.toStdString();
    EXPECT_TRUE(changed.output.contains("its weighings or their environment")) << changed.output.toStdString();
    EXPECT_EQ(Verify(dir.path(), {"--anchor"}).exitCode, 2);
}
