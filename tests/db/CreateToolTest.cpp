#include "FixtureDatabase.h"
#include "ToolRun.h"
#include "base/Globals.h"
#include "db/Database.h"
#include "db/Sql.h"
#include "main/PipetteOverview.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(CreateTool, ArgumentsAndExistingFiles) {
    QTemporaryDir dir;
    for (const QStringList &bad : {QStringList{}, QStringList{"create"}, QStringList{"make", dir.path()},
                                   QStringList{"create", dir.path(), "extra"}}) {
        const ToolRun run = RunTool(bad);
        EXPECT_EQ(run.exitCode, 2) << bad.join(' ').toStdString();
        EXPECT_TRUE(run.output.startsWith("usage: volumetra-db create DATADIR [--demo]"));
    }

    ASSERT_EQ(RunTool({"create", dir.path()}).exitCode, 0);
    const QString file = dir.path() + "/database/Volumetra.db";
    QFile original(file);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();

    const ToolRun again = RunTool({"create", dir.path(), "--demo"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.output.contains("already exists")) << again.output.toStdString();
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);
}

TEST(CreateTool, ANewDatabaseAsksForTheAdministratorPassword) {
    QTemporaryDir dir;
    ASSERT_EQ(RunTool({"create", dir.path()}).exitCode, 0);
    Tdp dp(dir.path() + "/database/Volumetra.db", "new-database");
    EXPECT_EQ(Database::ReadSchemaVersion(dp.connection()), CurrentDatabaseVersion);
    EXPECT_EQ(dp.FirstOperatorPass(), "");
    EXPECT_EQ(Sql::Scalar(dp.connection(), "SELECT count(*) FROM pipette").toInt(), 0);
}

TEST(CreateTool, TheDemoShowsValidDueSoonAndInvalidPipettes) {
    QTemporaryDir dir;
    ASSERT_EQ(RunTool({"create", dir.path(), "--demo"}).exitCode, 0);
    Tdp dp(dir.path() + "/database/Volumetra.db", "demo-database");
    const QSqlDatabase db = dp.connection();
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM department").toInt(), 2);
    EXPECT_FALSE(dp.FirstOperatorPass().isEmpty());
    const int qc = Sql::Scalar(db, "SELECT MIN(id) FROM department").toInt();
    const RecordSet rows = PipetteOverview::Load(db, qc, true);
    QSet<int> kinds;
    for (int r = 0; r < rows.rowCount(); ++r)
        kinds.insert(int(PipetteOverview::Classify(rows.value(r, "Validity"), rows.value(r, "DueDays"), 7)));
    EXPECT_EQ(kinds.size(), 3);
    // Every finished check's results agree with its weighings.
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM channel_result c WHERE abs(c.volume_mean - "
                              "(SELECT avg(volume_ul) FROM raw_data WHERE fk_channel_result = c.id)) > 1e-9")
                  .toInt(),
              0);
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM pipette_check WHERE fk_check_status = 4").toInt(), 1);
    // Its balance suits its smallest test volume: no check needed the operator's confirmation, and
    // no uncertainty takes more than a third of the permissible systematic error.
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM pipette_check WHERE balance_note IS NOT NULL").toInt(), 0);
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM channel_result WHERE uncertainty IS NULL OR coverage_factor IS "
                              "NULL OR budget_readability_mg <> 0.001")
                  .toInt(),
              0);
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM channel_result WHERE uncertainty * 3 > accuracy_spec / 100 * "
                              "test_volume")
                  .toInt(),
              0);
}

TEST(CreateTool, BadPathsAreRefusedAndOnlyWhatThisRunMadeIsRemoved) {
    QTemporaryDir dir;
    // An empty or blank data directory would put the database at the root of the file system.
    for (const char *blank : {"", "  "}) {
        const ToolRun run = RunTool({"create", blank});
        EXPECT_EQ(run.exitCode, 2) << '"' << blank << '"';
        EXPECT_TRUE(run.output.startsWith("No data directory given")) << run.output.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists("/database/Volumetra.db"));

    // A dangling link where the database belongs: refused, and the link stays.
    QDir().mkpath(dir.path() + "/linked/database");
    const QString link = dir.path() + "/linked/database/Volumetra.db";
    ASSERT_TRUE(QFile::link(dir.path() + "/nowhere.db", link));
    const ToolRun linked = RunTool({"create", dir.path() + "/linked"});
    EXPECT_EQ(linked.exitCode, 1);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/nowhere.db"));

    // A creation that fails (the folder holds a file named like the database's folder) removes
    // nothing that was there before.
    QFile blocker(dir.path() + "/blocked/database");
    QDir().mkpath(dir.path() + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("keep");
    blocker.close();
    EXPECT_EQ(RunTool({"create", dir.path() + "/blocked"}).exitCode, 1);
    EXPECT_TRUE(QFileInfo(dir.path() + "/blocked/database").isFile());

    // Two creations of the same database at once: one makes it, the other leaves it alone.
    QProcess first, second;
    for (QProcess *p : {&first, &second})
        p->start(QStringLiteral(VOLUMETRA_BUILD_DIR "/volumetra-db"), {"create", dir.path() + "/twice", "--demo"});
    for (QProcess *p : {&first, &second})
        p->waitForFinished(60000);
    EXPECT_EQ(first.exitCode() + second.exitCode(), 1);
    Tdp dp(dir.path() + "/twice/database/Volumetra.db", "created-once");
    EXPECT_EQ(Sql::Scalar(dp.connection(), "SELECT count(*) FROM department").toInt(), 2);
}
