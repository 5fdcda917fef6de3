#include "FixtureDatabase.h"
#include "TestMessageService.h"
#include "admin/AdminSession.h"
#include "admin/MasterData.h"
#include "admin/MasterDataStore.h"
#include "base/VolumetraError.h"
#include "db/Sql.h"

#include <QProcess>
#include <gtest/gtest.h>

// An administration save reads the stored record before it writes. While another workstation
// holds the write lock, the save has to wait its turn within the busy time-out instead of being
// refused at once with "database is locked".
TEST(Transaction, SavesWaitForAnotherWritingProcess) {
    FixtureDatabase f;
    QProcess writer;
    writer.start(QStringLiteral(VOLUMETRA_BUILD_DIR "/tests/db_writer_helper"), {f.fileName(), "40"});
    ASSERT_TRUE(writer.waitForReadyRead(10000)) << writer.readAllStandardError().toStdString();
    ASSERT_EQ(writer.readLine().trimmed(), "holding");

    const MasterDataDefinition labs = MasterData::Laboratories();
    AdminSession admin;
    admin.admin_id = f.adminId();
    admin.admin_initials = QStringLiteral("ADMIN");
    const int id = MasterDataStore::Save(f.db(), labs, -1, {{"Labor", "Lab"}, {"active", true}}, "new", admin);
    QStringList failures;
    const int saves = 60;
    for (int i = 0; i < saves; ++i) {
        try {
            MasterDataStore::Save(f.db(), labs, id, {{"Labor", QString("Lab %1").arg(i)}, {"active", true}}, "renamed",
                                  admin);
        } catch (const VolumetraError &error) {
            failures << error.message();
        }
    }
    writer.kill();
    writer.waitForFinished(5000);
    EXPECT_EQ(failures, QStringList()) << failures.size() << " of " << saves << " saves failed";
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT Labor FROM lab WHERE id = ?", {id}).toString(),
              QString("Lab %1").arg(saves - 1));
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM audit_trail WHERE TrialText = 'renamed'").toInt(), saves);
}

// The busy time-out still ends the wait: a lock held far longer is reported, and nothing of the
// refused transaction is stored.
TEST(Transaction, ALockHeldBeyondTheTimeOutIsReported) {
    FixtureDatabase f;
    QProcess writer;
    writer.start(QStringLiteral(VOLUMETRA_BUILD_DIR "/tests/db_writer_helper"), {f.fileName(), "60000"});
    ASSERT_TRUE(writer.waitForReadyRead(10000));
    QString message;
    try {
        Sql::Transaction transaction(f.db());
        Sql::Exec(f.db(), "INSERT INTO lab (Labor, active) VALUES ('never', -1)");
        transaction.commit();
    } catch (const VolumetraError &error) {
        message = error.message();
    }
    writer.kill();
    writer.waitForFinished(5000);
    EXPECT_EQ(message, "database is locked");
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM lab WHERE Labor = 'never'").toInt(), 0);
}
