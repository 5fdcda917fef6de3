#include "ToolRun.h"
#include "admin/AuditTrail.h"
#include "base/Services.h"
#include "db/Database.h"
#include "db/Sql.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {
ToolRun Verify(const QString &dataDir) { return RunTool({QStringLiteral("verify"), dataDir}); }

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
                                     "Audit trail: ok (4 linked entries, 0 unchained from before the chain)\n"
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
