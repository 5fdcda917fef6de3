#include "EngineTest.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "db/Sql.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {
struct ToolRun {
    int exitCode;
    QString output;
};

ToolRun RunTool(const QStringList &arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(VOLUMETRA_BUILD_DIR "/volumetra-db"), arguments);
    process.waitForFinished(120000);
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

// Every row of every table, as text, in key order.
QString Dump(const QString &target) {
    const QString connection = "dump-" + QUuid::createUuid().toString(QUuid::Id128);
    QString dump;
    {
        const QSqlDatabase db = Database::Open(target, connection, true);
        for (const QString &statement : Schema::TableStatements()) {
            if (!statement.trimmed().startsWith("CREATE TABLE"))
                continue;
            const QString table = statement.trimmed().section(' ', 2, 2);
            QSqlQuery rows = Sql::Exec(db, QString("SELECT * FROM %1 ORDER BY 1").arg(table));
            while (rows.next()) {
                QStringList values;
                for (int i = 0; i < rows.record().count(); ++i) {
                    const QVariant v = Sql::Value(rows, i);
                    values << (v.isNull()                                   ? "NULL"
                               : v.metaType().id() == QMetaType::QByteArray ? v.toByteArray().toHex()
                                                                            : v.toString());
                }
                dump += table + ": " + values.join(" | ") + '\n';
            }
        }
    }
    Database::Close(connection);
    return dump;
}

class ServerSchema {
public:
    ServerSchema() : m_name("copy_" + QUuid::createUuid().toString(QUuid::Id128)) {}
    ~ServerSchema() {
        const QString connection = "drop-" + m_name;
        try {
            // Opened on the copy's own schema: a connection needs one that holds Volumetra data.
            Sql::Exec(Database::Open(target(), connection), QString("DROP SCHEMA IF EXISTS %1 CASCADE").arg(m_name));
        } catch (const std::exception &) {
            // The copy was never made (or removed by the copy itself).
        }
        Database::Close(connection);
    }
    QString argument() const { return "postgresql:" + EngineTest::ServerConnectionText() + " schema=" + m_name; }
    QString target() const { return Database::ServerTarget(EngineTest::ServerConnectionText() + " schema=" + m_name); }

private:
    QString m_name;
};
} // namespace

TEST(CopyTool, RoundTripThroughTheServerKeepsEveryRow) {
    if (EngineTest::ServerConnectionText().isEmpty())
        GTEST_SKIP() << "PostgreSQL not configured: set VOLUMETRA_TEST_POSTGRESQL";
    QTemporaryDir dir;
    const QString first = dir.path() + "/first", second = dir.path() + "/second";
    ASSERT_EQ(RunTool({"create", first, "--demo"}).exitCode, 0);
    ServerSchema server;

    const ToolRun there = RunTool({"copy", first, server.argument()});
    ASSERT_EQ(there.exitCode, 0) << there.output.toStdString();
    EXPECT_TRUE(there.output.contains("raw_data: 252")) << there.output.toStdString();
    const ToolRun back = RunTool({"copy", server.argument(), second});
    ASSERT_EQ(back.exitCode, 0) << back.output.toStdString();

    const QString original = Dump(Database::FileName(first));
    EXPECT_GT(original.count('\n'), 300);
    EXPECT_EQ(Dump(server.target()), original);
    EXPECT_EQ(Dump(Database::FileName(second)), original);

    // New rows on the server continue above the copied keys.
    const QString connection = "after-copy";
    {
        const QSqlDatabase db = Database::Open(server.target(), connection);
        const int maxId = Sql::Scalar(db, "SELECT MAX(id) FROM lab").toInt();
        EXPECT_GT(Sql::Exec(db, "INSERT INTO lab (Labor, active) VALUES (?, -1)", {"New lab"}).lastInsertId().toInt(),
                  maxId);
    }
    Database::Close(connection);
}

TEST(CopyTool, RefusesToOverwriteAndLeavesNothingHalfMade) {
    if (EngineTest::ServerConnectionText().isEmpty())
        GTEST_SKIP() << "PostgreSQL not configured: set VOLUMETRA_TEST_POSTGRESQL";
    QTemporaryDir dir;
    const QString first = dir.path() + "/first", second = dir.path() + "/second";
    ASSERT_EQ(RunTool({"create", first, "--demo"}).exitCode, 0);
    ASSERT_EQ(RunTool({"create", second}).exitCode, 0);
    const QString before = Dump(Database::FileName(second));

    EXPECT_EQ(RunTool({"copy", first, second}).exitCode, 1) << "an existing file stays as it is";
    EXPECT_EQ(Dump(Database::FileName(second)), before);

    ServerSchema server;
    ASSERT_EQ(RunTool({"copy", first, server.argument()}).exitCode, 0);
    const ToolRun again = RunTool({"copy", first, server.argument()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.output.contains("holds Volumetra tables already")) << again.output.toStdString();

    const ToolRun missing = RunTool({"copy", dir.path() + "/none", dir.path() + "/third"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.output.contains("File not found")) << missing.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Database::FileName(dir.path() + "/third")));

    EXPECT_EQ(RunTool({"copy", first}).exitCode, 2);
}

// verify reads a server as it reads a file: the seals made on the file hold on the server, and a
// weighing changed there is named.
TEST(CopyTool, VerifyReadsTheServerAsTheFile) {
    if (EngineTest::ServerConnectionText().isEmpty())
        GTEST_SKIP() << "PostgreSQL not configured: set VOLUMETRA_TEST_POSTGRESQL";
    QTemporaryDir dir;
    ASSERT_EQ(RunTool({"create", dir.path(), "--demo"}).exitCode, 0);
    ServerSchema server;
    ASSERT_EQ(RunTool({"copy", dir.path(), server.argument()}).exitCode, 0);
    const ToolRun onFile = RunTool({"verify", dir.path()});
    const ToolRun onServer = RunTool({"verify", server.argument()});
    EXPECT_EQ(onServer.exitCode, 0) << onServer.output.toStdString();
    const QRegularExpression seals("Check seals: ok \\((\\d+) sealed checks\\)");
    const QString sealedOnFile = seals.match(onFile.output).captured(1);
    EXPECT_GT(sealedOnFile.toInt(), 5) << onFile.output.toStdString();
    EXPECT_EQ(seals.match(onServer.output).captured(1), sealedOnFile) << onServer.output.toStdString();
    EXPECT_FALSE(onServer.output.contains("Integrity check")) << "the server keeps its own pages";

    const QString connection = "verify-server";
    {
        const QSqlDatabase db = Database::Open(server.target(), connection);
        Sql::Exec(db, "UPDATE channel_result SET passed = -1 WHERE passed = 0");
    }
    Database::Close(connection);
    const ToolRun changed = RunTool({"verify", server.argument()});
    EXPECT_EQ(changed.exitCode, 1);
    EXPECT_TRUE(changed.output.contains("Check seals: BROKEN: check ")) << changed.output.toStdString();
    EXPECT_TRUE(changed.output.contains("its channel results")) << changed.output.toStdString();
}
