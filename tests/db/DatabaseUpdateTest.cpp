#include "LegacyDatabase.h"
#include "TestMessageService.h"
#include "base/Clock.h"
#include "base/Services.h"
#include "base/VolumetraError.h"
#include "db/AuditChain.h"
#include "db/CheckSeal.h"
#include "db/Database.h"
#include "db/DatabaseBackup.h"
#include "db/DatabaseUpdate.h"
#include "db/PasswordStore.h"
#include "db/Schema.h"
#include "db/Sql.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// The smallest first-generation laboratory that every step accepts; tests add what they look at.
struct Legacy {
    QTemporaryDir dir;
    FixedClock clock{QDateTime(QDate(2014, 3, 3), QTime(14, 5, 9))};
    std::unique_ptr<LegacyDatabase> old;
    int department = 0, admin = 0, sop = 0, tip = 0, balance = 0, method = 0;

    Legacy() {
        Services::setClock(&clock);
        old = std::make_unique<LegacyDatabase>(dataDir());
        department = old->AddDepartment("Chemistry");
        admin = old->AddOperator("ADM", department, true, "admin");
        sop = old->AddSop("SOP 1");
        tip = old->AddTip("Eppendorf", "standard", "123");
        balance = old->AddBalance("Mettler AE240");
        method = old->AddMethod("ISO 8655", 10, {{100, 1, 1.0, 0.5}});
    }
    ~Legacy() { Services::setClock(nullptr); }

    QString dataDir() const { return dir.path() + "/data"; }
    QString fileName() const { return Database::FileName(dataDir()); }

    int Pipette(const QString &name, const QString &maker = "Eppendorf", const QString &initials = "ADM",
                const QString &location = "Lab 1", int kind = 1) {
        return old->AddPipette(name, kind, method, department, maker, initials, location, sop);
    }

    // Runs the upgrade with the old connection closed; true when every step committed.
    bool Upgrade(int target = CurrentDatabaseVersion, QStringList *backups = nullptr) {
        old->Close();
        DatabaseUpdate update(fileName(), dataDir());
        update.setTargetVersion(target);
        const bool ok = update.UpgradeDatabase();
        if (backups)
            *backups = update.backupFiles();
        return ok;
    }
};

// A connection to a file for reading its rows; closed with the object.
class Reader {
public:
    explicit Reader(const QString &fileName)
        : m_name("reader-" + QUuid::createUuid().toString(QUuid::Id128)), m_db(Database::Open(fileName, m_name)) {}
    ~Reader() {
        m_db = QSqlDatabase();
        Database::Close(m_name);
    }
    QVariant Scalar(const QString &sql, const QVariantList &values = {}) const {
        return Sql::Scalar(m_db, sql, values);
    }
    void Exec(const QString &sql, const QVariantList &values = {}) const { Sql::Exec(m_db, sql, values); }
    QList<QVariantList> Rows(const QString &sql, const QVariantList &values = {}) const {
        QSqlQuery q = Sql::Exec(m_db, sql, values);
        QList<QVariantList> rows;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            rows << row;
        }
        return rows;
    }
    // The schema and every row of every table, as text: two files with the same dump hold the same data.
    QString Dump() const {
        QString text;
        for (const auto &table : Rows("SELECT name, sql FROM sqlite_master ORDER BY type, name")) {
            text += table[1].toString() + '\n';
            if (table[1].toString().startsWith("CREATE TABLE"))
                for (const auto &row : Rows(QStringLiteral("SELECT * FROM \"%1\"").arg(table[0].toString()))) {
                    for (const QVariant &v : row)
                        text += v.toString() + '|';
                    text += '\n';
                }
        }
        return text;
    }
    int Version() const { return Database::ReadSchemaVersion(m_db); }

private:
    QString m_name;
    QSqlDatabase m_db;
};

QStringList Messages() { return TestMessageService::instance().texts; }

} // namespace

TEST(DatabaseUpdate, TheStoredVersionDecidesTheStepsAndBackups) {
    // Every step from the stored version to the current one, each after its backup.
    const auto from = [](int version) {
        QList<int> versions;
        for (int v = version; v < CurrentDatabaseVersion; ++v)
            versions << v;
        return versions;
    };
    const struct {
        int stored;
        QList<int> backups; // from-versions, in order
    } cases[] = {
        {CurrentDatabaseVersion, {}},
        {CurrentDatabaseVersion - 1, from(CurrentDatabaseVersion - 1)},
        {15, from(15)},
        {14, from(14)},
        {1, from(1)},
        {0, {}},
        {-2, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        TestMessageService::instance().clear();
        Legacy l;
        l.Pipette("P-1");
        if (c.stored > 1) {
            ASSERT_TRUE(l.Upgrade(c.stored)) << Messages().join('|').toStdString();
            QDir(l.dataDir() + "/database_backup").removeRecursively();
            l.clock.set(l.clock.now().addSecs(60));
        } else if (c.stored < 1) {
            Sql::Exec(l.old->db(), "UPDATE config SET \"value\" = ? WHERE \"key\" = 'database.version'",
                      {QString::number(c.stored)});
        }
        QStringList backups;
        EXPECT_TRUE(l.Upgrade(CurrentDatabaseVersion, &backups));
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join('|').toStdString();
        EXPECT_EQ(Reader(l.fileName()).Version(), c.stored < 1 ? c.stored : CurrentDatabaseVersion);

        ASSERT_EQ(backups.size(), c.backups.size());
        QStringList onDisk = QDir(l.dataDir() + "/database_backup").entryList(QDir::Files);
        EXPECT_EQ(onDisk.size(), c.backups.size());
        const QString time = l.clock.now().toString("yyyy-MM-dd_HH-mm-ss");
        for (int i = 0; i < c.backups.size(); ++i) {
            const int from = c.backups[i];
            EXPECT_EQ(backups[i],
                      l.dataDir() + QStringLiteral("/database_backup/Volumetra_Version_%1_%2.db").arg(from).arg(time));
            // Each backup opens as a database of the version it was taken at.
            EXPECT_EQ(Reader(backups[i]).Version(), from);
        }
    }
}

TEST(DatabaseUpdate, AFailedStepKeepsTheLastCommittedVersionAndTheNextRunResumesThere) {
    Legacy l;
    // A pipette without SOP in a database without SOP rows: step 3->4 cannot give it one.
    Sql::Exec(l.old->db(), "DELETE FROM \"SOP\"");
    l.old->AddPipette("P-1", 1, l.method, l.department, "Eppendorf", "ADM", "Lab 1", 0);
    QStringList backups;
    EXPECT_FALSE(l.Upgrade(CurrentDatabaseVersion, &backups));
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].startsWith("error: Database update from version 3 to 4 failed. EDatabaseError: "))
        << Messages()[0].toStdString();
    EXPECT_TRUE(Messages()[0].contains("Sopno")) << Messages()[0].toStdString();
    ASSERT_EQ(backups.size(), 3);
    {
        // Steps 1->2 and 2->3 are committed; the failed step changed nothing.
        Reader upgraded(l.fileName());
        EXPECT_EQ(upgraded.Version(), 3);
        EXPECT_EQ(upgraded.Dump(), Reader(backups.last()).Dump());
        EXPECT_EQ(upgraded.Scalar("PRAGMA integrity_check").toString(), "ok");
    }

    // With an SOP in place the next start resumes at step 3->4 (with a new backup) and finishes.
    l.clock.set(l.clock.now().addSecs(5));
    Reader(l.fileName()).Exec("INSERT INTO \"SOP\" (\"name\", \"Activ\") VALUES ('SOP', -1)");
    TestMessageService::instance().clear();
    EXPECT_TRUE(l.Upgrade(CurrentDatabaseVersion, &backups)) << Messages().join('|').toStdString();
    ASSERT_FALSE(backups.isEmpty());
    EXPECT_TRUE(backups.first().contains("Volumetra_Version_3_")) << backups.first().toStdString();
    EXPECT_EQ(backups.size(), CurrentDatabaseVersion - 3);
    EXPECT_EQ(Reader(l.fileName()).Version(), CurrentDatabaseVersion);
}

TEST(DatabaseUpdate, ABackupThatFailsStopsBeforeTheStepAndLeavesTheFileAlone) {
    Legacy l;
    l.Pipette("P-1");
    l.old->Close();
    // A file where the backup folder should be.
    QFile blocker(l.dataDir() + "/database_backup");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString before = Reader(l.fileName()).Dump();
    EXPECT_FALSE(l.Upgrade());
    EXPECT_EQ(Messages(), QStringList{"error: Database update from version 1 to 2 failed. EDatabaseError: No backup "
                                      "could be made in the folder " +
                                      l.dataDir() + "/database_backup: the folder cannot be created"});
    EXPECT_EQ(Reader(l.fileName()).Dump(), before);
}

TEST(DatabaseUpdate, OldWeighingTextsBecomeMilligramsAndMicrolitres) {
    Legacy l;
    const int pipette = l.Pipette("P-1");
    const struct {
        const char *text;
        double mg;
    } cases[] = {
        {"0.1 g", 100}, {"0.0001 kg", 100}, {"100", 100}, {"+     100.34 mg", 100.34}, {"  0,25 G ", 250},
    };
    QStringList texts;
    for (const auto &c : cases)
        texts << c.text;
    const QDateTime at(QDate(2012, 5, 2), QTime(10, 0));
    l.old->AddResult(pipette, 1, 1, 1, 100, true, l.method, l.balance, l.tip, l.sop, "ADM", 1.002, at, texts);
    l.old->AddResult(pipette, 1, 1, 2, 100, true, l.method, l.balance, l.tip, l.sop, "ADM", 1.004, at,
                     {"0.2 g", "0.3 g"});
    ASSERT_TRUE(l.Upgrade()) << Messages().join('|').toStdString();

    Reader r(l.fileName());
    const auto rows = r.Rows("SELECT measurement_no, mass_raw, mass_mg, volume_ul, conversion_factor, temperature "
                             "FROM raw_data ORDER BY id");
    ASSERT_EQ(rows.size(), 7);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(rows[i][0].toInt(), i + 1);
        EXPECT_EQ(rows[i][1].toString(), cases[i].text);
        EXPECT_NEAR(rows[i][2].toDouble(), cases[i].mg, 1e-9);
        EXPECT_NEAR(rows[i][3].toDouble(), cases[i].mg * 1.002, 1e-9);
        EXPECT_DOUBLE_EQ(rows[i][4].toDouble(), 1.002);
        EXPECT_DOUBLE_EQ(rows[i][5].toDouble(), 21.5);
    }
    // The count starts again with the next result.
    EXPECT_EQ(rows[5][0].toInt(), 1);
    EXPECT_EQ(rows[6][0].toInt(), 2);
    EXPECT_NEAR(rows[6][3].toDouble(), 300 * 1.004, 1e-9);
}

TEST(DatabaseUpdate, MethodVolumesMoveFromChannelOneRowsIntoColumns) {
    const struct {
        const char *name;
        QVector<std::array<double, 4>> rows; // volume, channel, accuracy, precision
        QVariantList volumes;                // volume_1 .. volume_4
        int count;
    } cases[] = {
        {"repeated", {{10, 1, 3, 2}, {10, 1, 3, 2}, {50, 1, 2, 1}}, {10.0, 50.0, QVariant(), QVariant()}, 2},
        {"other channels ignored",
         {{100, 2, 9, 9}, {20, 1, 3, 1}, {100, 1, 1, 0.5}},
         {20.0, 100.0, QVariant(), QVariant()},
         2},
        {"fifth dropped",
         {{5, 1, 1, 1}, {4, 1, 1, 1}, {3, 1, 1, 1}, {2, 1, 1, 1}, {1, 1, 1, 1}},
         {1.0, 2.0, 3.0, 4.0},
         4},
    };
    Legacy l;
    l.Pipette("P-1");
    for (const auto &c : cases)
        l.old->AddMethod(c.name, 7, c.rows);
    ASSERT_TRUE(l.Upgrade()) << Messages().join('|').toStdString();
    Reader r(l.fileName());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto row = r.Rows("SELECT volume_1, volume_2, volume_3, volume_4, no_of_volumes, no_of_measurements, "
                                "accuracy_1, precision_1 FROM method WHERE Methodnam = ?",
                                {QString::fromUtf8(c.name)});
        ASSERT_EQ(row.size(), 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(row[0][i].isNull() ? QVariant() : QVariant(row[0][i].toDouble()), c.volumes[i]) << i;
        EXPECT_EQ(row[0][4].toInt(), c.count);
        EXPECT_EQ(row[0][5].toInt(), 7);
    }
    // The accuracy and precision of a slot come with its volume.
    EXPECT_EQ(r.Rows("SELECT accuracy_2, precision_2 FROM method WHERE Methodnam = 'repeated'")[0],
              (QVariantList{2.0, 1.0}));
}

TEST(DatabaseUpdate, OldResultsAreGroupedIntoChecksWithTheirStatus) {
    Legacy l;
    const int operatorJs = l.old->AddOperator("JS", l.department, false, "js");
    const int pipette = l.Pipette("P-8", "Eppendorf", "ADM", "Lab 1", 5);
    const QDateTime at(QDate(2011, 9, 1), QTime(8, 30));
    // Check 1: every channel passed. Check 2: one failed channel.
    for (int check = 1; check <= 2; ++check)
        for (int channel = 1; channel <= 8; ++channel)
            l.old->AddResult(pipette, check, channel, 1, 100, !(check == 2 && channel == 5), l.method, l.balance, l.tip,
                             l.sop, check == 1 ? "ADM" : "JS", 1.003, at.addDays(check * 30 + channel), {"0.1 g"});
    ASSERT_TRUE(l.Upgrade()) << Messages().join('|').toStdString();

    Reader r(l.fileName());
    const auto checks = r.Rows("SELECT \"number\", fk_check_status, fk_operator, \"timestamp\", fk_pipette, "
                               "tip_lot_no, notes, (SELECT COUNT(*) FROM channel_result cr WHERE cr.fk_pipette_check = "
                               "pc.id) FROM pipette_check pc ORDER BY \"number\"");
    ASSERT_EQ(checks.size(), 2);
    EXPECT_EQ(checks[0][0].toInt(), 1);
    EXPECT_EQ(checks[0][1].toInt(), 3);
    EXPECT_EQ(checks[1][1].toInt(), 4);
    EXPECT_EQ(checks[0][2].toInt(), l.admin);
    EXPECT_EQ(checks[1][2].toInt(), operatorJs);
    EXPECT_EQ(checks[0][3].toString(), "2011-10-02 08:30:00.000"); // the earliest result
    EXPECT_EQ(checks[0][4].toInt(), pipette);
    EXPECT_EQ(checks[0][5].toString(), "L-4711");
    EXPECT_EQ(checks[0][6].toString(), "");
    EXPECT_EQ(checks[0][7].toInt(), 8);
    EXPECT_EQ(checks[1][7].toInt(), 8);
    const auto pipetteRow = r.Rows("SELECT channels, fk_pipette_type FROM pipette WHERE id = ?", {pipette});
    EXPECT_EQ(pipetteRow[0], (QVariantList{8, 1}));
    // The spread is kept in µl.
    EXPECT_NEAR(r.Scalar("SELECT MIN(volume_sd) FROM channel_result").toDouble(), 0.05 * 1.003, 1e-12);
}

// The step to the sealed evidence: older audit entries are linked, finished checks sealed, the
// reversible passwords hashed and the stored SMTP password removed.
TEST(DatabaseUpdate, TheEvidenceIsSealedAndTheSecretsLeave) {
    // The version the sealing step starts from.
    constexpr int kBeforeTheSeals = 17;
    Legacy l;
    const int pipette = l.Pipette("P-9");
    for (int check = 1; check <= 2; ++check)
        l.old->AddResult(pipette, check, 1, 1, 100, check == 1, l.method, l.balance, l.tip, l.sop, "ADM", 1.003,
                         QDateTime(QDate(2012, 5, check), QTime(9, 0)), {"0.1 g", "0.1 g"});
    ASSERT_TRUE(l.Upgrade(kBeforeTheSeals)) << Messages().join('|').toStdString();
    {
        Reader r(l.fileName());
        for (int i = 0; i < 3; ++i)
            r.Exec("INSERT INTO audit_trail (Kat, RefNr, Datum, Vis, field_name, OldVal, NewVal, TrialText) VALUES "
                   "('L', 1, '2013-01-01 10:00:00', 'ADM', 'Name', ?, ?, 'old')",
                   {i, i + 1});
        r.Exec("UPDATE config SET \"value\" = ? WHERE \"key\" = 'sleeper.password'",
               {QString::fromLatin1(QByteArray("smtp secret").toBase64())});
        EXPECT_FALSE(r.Scalar("SELECT Pass FROM operator WHERE id = ?", {l.admin}).toString().startsWith("$argon2"));
    }
    ASSERT_TRUE(l.Upgrade()) << Messages().join('|').toStdString();
    Reader r(l.fileName());
    EXPECT_EQ(r.Scalar("SELECT count(*) FROM audit_trail WHERE chain_seq IS NOT NULL").toInt(), 3);
    EXPECT_EQ(r.Scalar("SELECT count(*) FROM check_seal").toInt(), 2);
    const QString pass = r.Scalar("SELECT Pass FROM operator WHERE id = ?", {l.admin}).toString();
    EXPECT_TRUE(pass.startsWith("$argon2id$")) << pass.toStdString();
    EXPECT_TRUE(PasswordStore::Matches("admin", pass));
    EXPECT_EQ(r.Scalar("SELECT \"value\" FROM config WHERE \"key\" = 'sleeper.password'").toString(), "");
    const QString connection = "sealed-upgrade";
    {
        const QSqlDatabase db = Database::Open(l.fileName(), connection);
        const AuditChain::Result audit = AuditChain::Verify(db);
        EXPECT_TRUE(audit.intact()) << audit.problem.toStdString();
        const CheckSeal::Result seals = CheckSeal::Verify(db);
        EXPECT_TRUE(seals.intact()) << seals.problem.toStdString();
        EXPECT_EQ(seals.sealed, 2);
    }
    Database::Close(connection);
}

TEST(DatabaseUpdate, TextsOfManufacturersOperatorsAndLaboratoriesBecomeReferences) {
    Legacy l;
    l.old->Insert("manufact", {{"Producent", "Eppendorf"}});
    // A deleted tip's key is not handed out again: the audit trail may name it.
    const int deleted = l.old->AddTip("Gone", "", "");
    Sql::Exec(l.old->db(), "DELETE FROM spitzen WHERE \"Nr\" = ?", {deleted});
    l.old->Insert("labs", {{"Labor", "Lab 1"}});
    const int second = l.old->AddOperator("MK", l.department, false, "mk");
    const int pipettes[] = {
        l.Pipette("P-1", "  Eppendorf ", "MK", "Lab 1"),
        l.Pipette("P-2", "Rainin", " mk", " Lab 9 "),
        l.Pipette("P-3", "Rainin", "XY", "Lab 9"),
        l.Pipette("P-4", "", "", "Lab 1"),
    };
    ASSERT_TRUE(l.Upgrade()) << Messages().join('|').toStdString();
    Reader r(l.fileName());
    const auto manufacturer = [&](int pipette) {
        return r
            .Scalar("SELECT m.Producent FROM pipette p JOIN manufacturer m ON m.id = p.fk_manufacturer WHERE "
                    "p.id = ?",
                    {pipette})
            .toString();
    };
    EXPECT_EQ(manufacturer(pipettes[0]), "Eppendorf");
    EXPECT_EQ(manufacturer(pipettes[1]), "Rainin");
    EXPECT_EQ(r.Scalar("SELECT fk_manufacturer FROM pipette WHERE id = ?", {pipettes[1]}),
              r.Scalar("SELECT fk_manufacturer FROM pipette WHERE id = ?", {pipettes[2]}));
    EXPECT_EQ(manufacturer(pipettes[3]), "");
    EXPECT_EQ(r.Scalar("SELECT COUNT(*) FROM manufacturer").toInt(), 3);
    EXPECT_EQ(r.Scalar("SELECT COUNT(*) FROM manufacturer WHERE active = -1").toInt(), 3);
    r.Exec("INSERT INTO tip (Spitze, Type, KatNr, active) VALUES ('New', '', '', -1)");
    EXPECT_EQ(r.Scalar("SELECT MAX(id) FROM tip").toInt(), deleted + 1);

    // The operator by initials; unknown initials fall back to the department's administrator.
    EXPECT_EQ(r.Scalar("SELECT fk_operator FROM pipette WHERE id = ?", {pipettes[0]}).toInt(), second);
    EXPECT_EQ(r.Scalar("SELECT fk_operator FROM pipette WHERE id = ?", {pipettes[1]}).toInt(), second);
    EXPECT_EQ(r.Scalar("SELECT fk_operator FROM pipette WHERE id = ?", {pipettes[2]}).toInt(), l.admin);

    // Laboratories: a new one for "Lab 9", shared by both pipettes.
    EXPECT_EQ(r.Rows("SELECT Labor, active FROM lab ORDER BY id"), (QList<QVariantList>{{"Lab 1", -1}, {"Lab 9", 0}}));
    EXPECT_EQ(r.Scalar("SELECT fk_admin FROM department WHERE id = ?", {l.department}).toInt(), l.admin);
}

TEST(DatabaseUpdate, SettingsEndAsThoseOfANewDatabase) {
    Legacy l;
    l.Pipette("P-1");
    // A second row of a key was never read by the old program.
    l.old->Insert("config", {{"key", "mainp.ort"}, {"value", "Zurich"}});
    ASSERT_TRUE(l.Upgrade()) << Messages().join('|').toStdString();
    QTemporaryDir fresh;
    const QString connection = "fresh";
    QStringList expected;
    {
        const QSqlDatabase db = Database::Create(fresh.path() + "/f.db", connection);
        Schema::CreateNewDatabase(db);
        QSqlQuery q = Sql::Exec(db, "SELECT \"key\" FROM config ORDER BY \"key\"");
        while (q.next())
            expected << q.value(0).toString();
    }
    Database::Close(connection);
    Reader r(l.fileName());
    QStringList keys;
    for (const auto &row : r.Rows("SELECT \"key\" FROM config ORDER BY \"key\""))
        keys << row[0].toString();
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(r.Scalar("SELECT \"value\" FROM config WHERE \"key\" = 'location'").toString(), "Basel");
    EXPECT_EQ(r.Scalar("SELECT \"value\" FROM config WHERE \"key\" = 'report.language'").toString(), "2");
    EXPECT_EQ(r.Scalar("SELECT \"value\" FROM config WHERE \"key\" = 'sleeper.host'").toString(), "smtp.example.com");
    // The upgraded tables have the shape of a new database's.
    EXPECT_EQ(r.Scalar("SELECT sql FROM sqlite_master WHERE name = 'pipette'").toString().simplified().left(60),
              QString("CREATE TABLE pipette ( id INTEGER PRIMARY KEY AUTOINCREMENT,").left(60));
    // A table outside the model keeps its rows and indexes; the old stored query is gone.
    EXPECT_EQ(r.Rows("SELECT Nr, Name FROM client"), (QList<QVariantList>{{1, "Hospital lab"}}));
    EXPECT_EQ(r.Scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'client_name'").toInt(), 1);
    EXPECT_EQ(r.Scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'view'").toInt(), 0);
    const auto balance = r.Rows("SELECT Parity, Protocol, Receive, units, SerNr, inventory_no FROM balance");
    EXPECT_EQ(balance[0], (QVariantList{"NONE", "HARDWARE", "TERM", "mg", "", ""}));
}

TEST(DatabaseUpdate, AColumnOutsideTheModelIsCarriedAlongUnchanged) {
    Legacy l;
    l.Pipette("P-1");
    ASSERT_TRUE(l.Upgrade(14)) << Messages().join('|').toStdString();
    {
        // A laboratory's own tool added a column of its own.
        Reader r(l.fileName());
        r.Exec("ALTER TABLE pipette ADD COLUMN lims_ref TEXT");
        r.Exec("UPDATE pipette SET lims_ref = 'LIMS-0042'");
    }
    ASSERT_TRUE(l.Upgrade()) << Messages().join('|').toStdString();
    Reader r(l.fileName());
    EXPECT_EQ(r.Rows("SELECT name_serial_no, lims_ref FROM pipette"), (QList<QVariantList>{{"P-1", "LIMS-0042"}}));
}

TEST(UpgradeTool, UpgradesOnceAndPrintsEachBackupAndStep) {
    const auto run = [](const QStringList &arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(VOLUMETRA_BUILD_DIR "/volumetra-db"), arguments);
        process.waitForFinished(120000);
        return std::make_pair(process.exitCode(), QString::fromLocal8Bit(process.readAll()));
    };
    Legacy l;
    l.Pipette("P-1");
    l.old->Close();
    const QString file = l.fileName();

    auto [code, output] = run({"upgrade", l.dataDir()});
    EXPECT_EQ(code, 0) << output.toStdString();
    const QStringList lines = output.split('\n', Qt::SkipEmptyParts);
    const int steps = CurrentDatabaseVersion - 1;
    ASSERT_EQ(lines.size(), 1 + 2 * steps + 1) << output.toStdString();
    EXPECT_EQ(lines.first(), QString("Upgrading %1 from schema version 1 to %2").arg(file).arg(CurrentDatabaseVersion));
    EXPECT_TRUE(lines[1].startsWith("Backup of version 1: " + l.dataDir() + "/database_backup/Volumetra_Version_1_"));
    EXPECT_EQ(lines[2], "Updated from version 1 to 2");
    EXPECT_EQ(lines[30], "Updated from version 15 to 16");
    EXPECT_EQ(lines[2 * steps], QString("Updated from version %1 to %2").arg(steps).arg(CurrentDatabaseVersion));
    EXPECT_EQ(lines.last(), QString("%1 is at schema version %2.").arg(file).arg(CurrentDatabaseVersion));
    EXPECT_EQ(QDir(l.dataDir() + "/database_backup").entryList(QDir::Files).size(), steps);

    // Once upgraded, nothing more happens.
    std::tie(code, output) = run({"upgrade", l.dataDir()});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(output, QString("%1 is at schema version %2.\n").arg(file).arg(CurrentDatabaseVersion));
    EXPECT_EQ(QDir(l.dataDir() + "/database_backup").entryList(QDir::Files).size(), steps);

    Reader(file).Exec("UPDATE config SET \"value\" = ? WHERE \"key\" = 'database.version'",
                      {QString::number(CurrentDatabaseVersion + 1)});
    std::tie(code, output) = run({"upgrade", l.dataDir()});
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(output.startsWith("This database has been created or edited with a more recent version"));

    QTemporaryDir empty;
    std::tie(code, output) = run({"upgrade", empty.path()});
    EXPECT_EQ(code, 1);
    EXPECT_EQ(output, "File not found: " + empty.path() + "/database/Volumetra.db\n");
    EXPECT_EQ(run({"upgrade"}).first, 2);
    EXPECT_EQ(run({"upgrade", empty.path(), "more"}).first, 2);
}

TEST(DatabaseBackup, CopiesWhatIsCommittedWhileAnotherWorkstationWrites) {
    Legacy l;
    l.old->Close();
    // Another workstation is in the middle of a change.
    Reader other(l.fileName());
    other.Exec("BEGIN IMMEDIATE");
    other.Exec("INSERT INTO config (\"key\", \"value\") VALUES ('half.written', 'x')");
    const QString backup = DatabaseBackup::FileName(l.dataDir(), l.fileName(), 1, l.clock.now());
    const QString connection = "backup-source";
    {
        const QSqlDatabase db = Database::Open(l.fileName(), connection, true);
        DatabaseBackup::Copy(db, backup);
        // A second copy of the same name is refused rather than overwriting the first.
        EXPECT_THROW(DatabaseBackup::Copy(db, backup), EDatabaseError);
    }
    Database::Close(connection);
    other.Exec("ROLLBACK");
    Reader copy(backup);
    EXPECT_EQ(copy.Version(), 1);
    EXPECT_EQ(copy.Scalar("PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(copy.Scalar("SELECT COUNT(*) FROM config WHERE \"key\" = 'half.written'").toInt(), 0);
    EXPECT_EQ(copy.Scalar("SELECT COUNT(*) FROM vis").toInt(), 1);
}
