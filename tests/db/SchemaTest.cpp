/*
 * Tests, run once against SQLite and once against PostgreSQL through the EngineTest parameter,
 * that the schema starts with its reference and settings rows, that the database itself refuses
 * rows the model forbids, and that the upgrades from versions 15 and 16 add their columns and
 * keys. Refusal turns an EDatabaseError into its message, so tables of cases can compare each
 * engine's wording, or an empty string where the statement must run. Each parameterised test
 * starts from a fresh FixtureDatabase. BackToVersionSixteen strips a current database down to
 * version 16 so the upgrade paths can meet duplicates the keys would refuse: the file's
 * DatabaseUpdate, the server's UpgradeSteps and the external tool.
 */
#include "EngineTest.h"
#include "FixtureDatabase.h"
#include "TestMessageService.h"
#include "base/Globals.h"
#include "base/VolumetraError.h"
#include "db/AuditChain.h"
#include "db/ConcurrentWriteSafety.h"
#include "db/Database.h"
#include "db/DatabaseUpdate.h"
#include "db/MetrologyRecordColumns.h"
#include "db/RecordSet.h"
#include "db/Schema.h"
#include "db/SchemaVersion16.h"
#include "db/Sql.h"
#include "db/UpgradeSteps.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {
// The database's message for a statement it refuses, or "" when it runs.
std::string Refusal(const QSqlDatabase &db, const QString &text, const QVariantList &values = {}) {
    // Only EDatabaseError becomes a message; any other exception still fails the test. A statement
    // that runs is not rolled back, so its row stays for the later cases.
    try {
        Sql::Exec(db, text, values);
        return "";
    } catch (const EDatabaseError &error) {
        return error.message().toStdString();
    }
}
} // namespace

// Empty fixture class; VOLUMETRA_ON_BOTH_ENGINES at the end of the tests instantiates every TEST_P
// of it once per engine.
class SchemaDb : public EngineTest {};

// Id 0 is a real row in service_type and env_sensor, the "none" choice, so a lookup of 0 must find
// a name rather than nothing.
TEST_P(SchemaDb, ReferenceAndSettingsRows) {
    FixtureDatabase f;
    const QSqlDatabase db = f.db();
    const struct {
        const char *table;
        int id;
        const char *name;
    } rows[] = {{"check_status", 1, "In progress"},         {"check_status", 4, "Failed"},
                {"pipette_type", 4, "Glassware"},           {"service_type", 0, "Calibration service"},
                {"env_sensor", 0, "No environment sensor"}, {"env_sensor", 1, "Yocto-Meteo"}};
    // The table name cannot be a bound parameter and is spliced into the text; only the id is
    // bound.
    for (const auto &r : rows)
        EXPECT_EQ(Sql::Scalar(db, QString("SELECT name FROM %1 WHERE id = ?").arg(r.table), {r.id}).toString(),
                  QString::fromUtf8(r.name));
    // The version is stored as text, so it is compared against CurrentDatabaseVersion in decimal
    // form.
    EXPECT_EQ(Sql::Scalar(db, "SELECT \"value\" FROM config WHERE \"key\" = 'database.version'").toString(),
              QString::number(CurrentDatabaseVersion));
    EXPECT_EQ(Sql::Scalar(db, "SELECT \"value\" FROM config WHERE \"key\" = 'admin.logout.delay'").toString(), "5");
    // One department, administered by an operator of its own.
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM department d JOIN operator o ON o.id = d.fk_admin "
                              "AND o.fk_department = d.id")
                  .toInt(),
              1);
}

// Every case runs on the same fixture, one after another; an expected message is matched as a
// prefix, since the engines append details such as the failing row.
TEST_P(SchemaDb, TheDatabaseRefusesWhatTheModelForbids) {
    FixtureDatabase f;
    const QSqlDatabase db = f.db();
    // The duplicate case copies this row with 'ab-100', so its upper-case serial is what makes
    // that case test case-insensitive uniqueness.
    const int pipette = f.AddPipette("AB-100", QDate(2026, 6, 1));
    const struct {
        const char *what;
        const char *statement;
        const char *message;
        const char *serverMessage; // the same refusal in PostgreSQL's words
    } cases[] = {
        {"null in a required column", "INSERT INTO lab (Labor, active) VALUES (NULL, -1)",
         "NOT NULL constraint failed: lab.Labor",
         "null value in column \"labor\" of relation \"lab\" violates not-null"},
        {"empty text where none is allowed", "INSERT INTO lab (Labor, active) VALUES ('', -1)",
         "CHECK constraint failed", "new row for relation \"lab\" violates check constraint"},
        {"empty text where it is allowed", "INSERT INTO sop (name, \"number\", version, Activ) VALUES ('', '', '', 0)",
         "", ""},
        {"duplicate ignoring case",
         "INSERT INTO pipette (name_serial_no, inventory_no, fk_manufacturer, fk_pipette_type, channels, fk_method, "
         "fk_sop, fk_operator, fk_lab, fk_department) SELECT 'ab-100', 'other', fk_manufacturer, 1, 1, fk_method, "
         "fk_sop, fk_operator, fk_lab, fk_department FROM pipette",
         "UNIQUE constraint failed: pipette.name_serial_no",
         "duplicate key value violates unique constraint \"idx_name_serial_no\""},
        {"duplicate method name",
         "INSERT INTO method (Methodnam, Active, no_of_measurements, no_of_volumes, volume_1, "
         "accuracy_1, precision_1) VALUES ('m100', -1, 3, 1, 1, 1, 1)",
         "UNIQUE constraint failed: method.Methodnam", "duplicate key value violates unique constraint \"idx_name\""},
        {"reference to a missing row", "UPDATE pipette SET fk_lab = 999", "FOREIGN KEY constraint failed",
         "insert or update on table \"pipette\" violates foreign key constraint"},
        {"delete of a referenced row", "DELETE FROM lab", "FOREIGN KEY constraint failed",
         "update or delete on table \"lab\" violates foreign key constraint"},
        {"text longer than its size", "UPDATE operator SET Visum = 'ABCDEF'", "CHECK constraint failed",
         "new row for relation \"operator\" violates check constraint"},
        {"yes/no other than -1 and 0", "UPDATE pipette SET active = 1", "CHECK constraint failed",
         "new row for relation \"pipette\" violates check constraint"},
        {"check without pipette", "INSERT INTO channel_result (fk_pipette_check) VALUES (12345)",
         "FOREIGN KEY constraint failed",
         "insert or update on table \"channel_result\" violates foreign key constraint"},
    };
    // A case expected to run does change the database, as the sop insert does, while the refused
    // pipette copy leaves the pipette table unchanged.
    for (const auto &c : cases) {
        const std::string message = Refusal(db, QString::fromUtf8(c.statement));
        // Each case carries both wordings; the parameter chooses the server's or the file's.
        const char *expected = GetParam() == Engine::PostgreSQL ? c.serverMessage : c.message;
        // An empty expected message means the statement must run without refusal.
        if (*expected == 0)
            EXPECT_EQ(message, "") << c.what;
        else
            EXPECT_TRUE(message.find(expected) == 0) << c.what << ": " << message;
    }
    // Only the fixture's pipette remains: neither the copy nor any refused update added or removed
    // a pipette row.
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM pipette").toInt(), 1);
    // The lower-case serial finds the upper-case row, so the uniqueness refusal above came from
    // case-insensitive comparison.
    EXPECT_EQ(Sql::Scalar(db, "SELECT id FROM pipette WHERE name_serial_no = 'ab-100'").toInt(), pipette)
        << "text comparison ignores case";
}

// A department needs an administrator and an operator needs a department, so the two rows refer to
// each other and must be created and deleted in this order.
TEST_P(SchemaDb, DepartmentsAndTheirAdministratorsInTheOrderOfTheDepartmentScreen) {
    FixtureDatabase f;
    const QSqlDatabase db = f.db();
    // Creation: the administrator first joins the current department, then moves.
    const int admin = f.AddOperator("NEW", "pw1", f.departmentId());
    const int department = Sql::Exec(db,
                                     "INSERT INTO department (Deparment, Adresse, Plz, Ort, Active, fk_admin) "
                                     "VALUES ('Second', '', '', '', -1, ?)",
                                     {admin})
                               .lastInsertId()
                               .toInt();
    // Only now, with the department existing, can its administrator be moved into it.
    Sql::Exec(db, "UPDATE operator SET fk_department = ? WHERE id = ?", {department, admin});
    // A pipette in the new department gives the refusal below a second reference besides the
    // operator.
    f.AddPipette("P-2", QVariant(), true, department);

    // A department cannot go while its operators or pipettes exist.
    EXPECT_NE(Refusal(db, "DELETE FROM department WHERE id = ?", {department}), "");

    // Deletion: pipettes, administrator handed to the current department's, operators, department.
    Sql::Exec(db, "DELETE FROM pipette WHERE fk_department = ?", {department});
    // The new department's fk_admin still points at an operator of that department; deleting that
    // operator first would be refused as a referenced row.
    const int currentAdmin =
        Sql::Scalar(db, "SELECT fk_admin FROM department WHERE id = ?", {f.departmentId()}).toInt();
    Sql::Exec(db, "UPDATE department SET fk_admin = ? WHERE id = ?", {currentAdmin, department});
    Sql::Exec(db, "DELETE FROM operator WHERE fk_department = ?", {department});
    // Last, once no operator or pipette refers to it and its administrator lives elsewhere.
    Sql::Exec(db, "DELETE FROM department WHERE id = ?", {department});
    // Back to the fixture's single department and single operator.
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM department").toInt(), 1);
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM operator").toInt(), 1);
}

// Audit categories differing only in case are distinct rows, unlike pipette serials.
TEST_P(SchemaDb, AuditCategoriesKeepTheirCase) {
    FixtureDatabase f;
    const QSqlDatabase db = f.db();
    for (const char *kat : {"M", "m"})
        Sql::Exec(db,
                  "INSERT INTO audit_trail (Kat, RefNr, Datum, Vis, field_name, OldVal, NewVal, TrialText) "
                  "VALUES (?, 1, '2026-01-01 00:00:00.000', 'AD', 'Name', '', 'x', 'c')",
                  {kat});
    // STRCOMP with mode 0 returns 0 only for the exact 'M', not for 'm'.
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM audit_trail WHERE STRCOMP(Kat, 'M', 0) = 0").toInt(), 1);
    // Plain equality on Kat also distinguishes case, matching just the 'm' row.
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM audit_trail WHERE Kat = 'm'").toInt(), 1);
}

// Dates read back the same from both engines: their text form, a missing date as null, and the
// rows they select by comparison.
TEST_P(SchemaDb, DatesReadBackAlikeAndNullStaysNull) {
    // One pipette has a date, the other none.
    FixtureDatabase f;
    const int dated = f.AddPipette("D-1", QDate(2026, 6, 1));
    const int undated = f.AddPipette("D-2", QVariant());
    const QSqlDatabase db = f.db();
    // A date written as a QDate reads back as text with time and milliseconds, the same on both
    // engines.
    EXPECT_EQ(Sql::Scalar(db, "SELECT next_check_date FROM pipette WHERE id = ?", {dated}).toString(),
              "2026-06-01 00:00:00.000");
    // A missing date stays null rather than becoming an empty string or a zero date.
    EXPECT_TRUE(Sql::Scalar(db, "SELECT next_check_date FROM pipette WHERE id = ?", {undated}).isNull());
    // The bound value is one second past midnight on 2026-06-01, so the dated row qualifies; the
    // undated row does not, as comparing null is never true.
    const RecordSet rows =
        RecordSet::Load(db, "SELECT * FROM pipette WHERE next_check_date < ? ORDER BY id", {"2026-06-01 00:00:01.000"});
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.value(0, "name_serial_no").toString(), "D-1");
    // Field names come back as defined, lower case here, whatever case the engine reports.
    EXPECT_TRUE(rows.fields().contains("next_check_date")) << "column names spelled as the table defines them";
}

VOLUMETRA_ON_BOTH_ENGINES(SchemaDb);

TEST(Schema, VersionSixteenAddsTheUncertaintyColumnsToAVersionFifteenDatabase) {
    // A named connection keeps this in-memory SQLite database apart from the default one the other
    // tests use.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "schema-v15");
    {
        db.setDatabaseName(":memory:");
        ASSERT_TRUE(db.open());
        // The tables these calls create lack the version-16 columns, which the refused SELECT of
        // uncertainty before the step confirms.
        Schema::CreateTables(db);
        Schema::InsertReferenceRows(db);
        Schema::InsertSettingsRows(db);
        // Rows of the version-15 model (no parents: this connection does not enforce foreign keys).
        Sql::Exec(db, "INSERT INTO method (Methodnam, Active, no_of_measurements, no_of_volumes, volume_1, accuracy_1, "
                      "precision_1) VALUES ('Old', -1, 10, 1, 100, 0.8, 0.3)");
        Sql::Exec(db, "INSERT INTO balance (Typ, SerNr, inventory_no, Active) VALUES ('B', 'S', '', -1)");
        // fk_pipette_check 1 has no check row behind it; the insert runs only because this
        // connection does not enforce foreign keys.
        Sql::Exec(db, "INSERT INTO channel_result (fk_pipette_check, channel, passed) VALUES (1, 1, -1)");
        EXPECT_NE(Refusal(db, "SELECT uncertainty FROM channel_result"), "");

        // The step must fill existing rows: the method, balance and channel_result rows inserted
        // before it.
        SchemaVersion16::Apply(db);
        EXPECT_EQ(Sql::Scalar(db, "SELECT \"value\" FROM config WHERE \"key\" = 'database.version'").toString(), "16");
        // An existing method receives decision_rule 0 rather than null.
        EXPECT_EQ(Sql::Scalar(db, "SELECT decision_rule FROM method").toInt(), 0);
        EXPECT_TRUE(Sql::Scalar(db, "SELECT readability_mg FROM balance").isNull());
        EXPECT_TRUE(Sql::Scalar(db, "SELECT calibration_uncertainty_mg FROM balance").isNull());
        EXPECT_TRUE(Sql::Scalar(db, "SELECT evaporation_mg FROM balance").isNull());
        EXPECT_TRUE(Sql::Scalar(db, "SELECT uncertainty FROM channel_result").isNull());
        // 2 lies outside the values the new check on decision_rule accepts.
        EXPECT_NE(Refusal(db, "UPDATE method SET decision_rule = 2"), "");
        // Readability must be above zero, while a calibration uncertainty of exactly 0 is accepted
        // below; negative values are refused.
        EXPECT_NE(Refusal(db, "UPDATE balance SET readability_mg = 0"), "");
        EXPECT_NE(Refusal(db, "UPDATE balance SET calibration_uncertainty_mg = -0.1"), "");
        EXPECT_EQ(Refusal(db, "UPDATE balance SET readability_mg = 0.01, calibration_uncertainty_mg = 0, "
                              "evaporation_mg = 0.02"),
                  "");
        // Closed inside the block so no query is still open when the connection is released.
        db.close();
    }
    // removeDatabase expects no QSqlDatabase handle to the connection to remain, so the copy held
    // here is reset first.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("schema-v15");
}

namespace {
// Turns a database of the current version back into one of version 16: the keys of checks and
// weighings and the attempt column gone, as in a laboratory's database before this program.
void BackToVersionSixteen(const QSqlDatabase &db) {
    // The unique indexes go before their columns: attempt belongs to idx_raw_data_place, and
    // SQLite refuses to drop a column an index still uses.
    for (const char *index : {"idx_pipette_check_number", "idx_pipette_check_in_progress", "idx_channel_result_place",
                              "idx_raw_data_place"})
        Sql::Exec(db, QString("DROP INDEX %1").arg(index));
    // The plain, non-unique indexes of version 16 come back, so duplicates can be stored again.
    Sql::Exec(db,
              "CREATE INDEX idx_channel_result_check ON channel_result (fk_pipette_check, test_volume_no, channel)");
    Sql::Exec(db, "CREATE INDEX idx_raw_data_channel_result ON raw_data (fk_channel_result, measurement_no)");
    Sql::Exec(db, "ALTER TABLE raw_data DROP COLUMN attempt");
    Sql::Exec(db, "ALTER TABLE pipette_check DROP COLUMN claim_user");
    Sql::Exec(db, "ALTER TABLE pipette_check DROP COLUMN claim_instance");
    Sql::Exec(db, "ALTER TABLE pipette_check DROP COLUMN claim_history");
    // Every table in this list loses both columns; nine tables times two columns.
    for (const char *table :
         {"lab", "manufacturer", "tip", "sop", "method", "operator", "department", "balance", "pipette"})
        for (const char *column : {"changed_on", "changed_at"})
            Sql::Exec(db, QString("ALTER TABLE %1 DROP COLUMN %2").arg(table, column));
    // The later steps' additions go too: the upgrade runs them again.
    Sql::Exec(db, "DROP TABLE check_seal");
    // The channel_result columns of later steps, dropped so those steps can add them again.
    for (const char *column : {"coverage_factor", "effective_dof", "budget_readability_mg", "budget_calibration_mg",
                               "budget_evaporation_mg", "budget_temperature_c", "budget_pressure_hpa",
                               "budget_humidity_rh"})
        Sql::Exec(db, QString("ALTER TABLE channel_result DROP COLUMN %1").arg(column));
    for (const char *column : {"thermometer_uncertainty_c", "barometer_uncertainty_hpa", "hygrometer_uncertainty_rh"})
        Sql::Exec(db, QString("ALTER TABLE balance DROP COLUMN %1").arg(column));
    Sql::Exec(db, "ALTER TABLE pipette DROP COLUMN start_volume");
    Sql::Exec(db, "ALTER TABLE method DROP COLUMN channels");
    Sql::Exec(db, "ALTER TABLE pipette_check DROP COLUMN balance_note");
    // With version 16 recorded, an upgrade starts at step 16 and runs every step up to
    // CurrentDatabaseVersion.
    Sql::Exec(db, "UPDATE config SET \"value\" = '16' WHERE \"key\" = 'database.version'");
}

// Stores a failed result for test volume 1 at the given channel and returns its generated id.
int AddChannelResult(const QSqlDatabase &db, int check, int channel) {
    return Sql::Exec(db,
                     "INSERT INTO channel_result (fk_pipette_check, test_volume_no, test_volume, channel, passed) "
                     "VALUES (?, 1, 100, ?, 0)",
                     {check, channel})
        .lastInsertId()
        .toInt();
}

// attempt is left out, so each weighing gets the column's default.
int AddWeighing(const QSqlDatabase &db, int result, int measurement) {
    return Sql::Exec(db,
                     "INSERT INTO raw_data (fk_channel_result, measurement_no, mass_raw, mass_mg, volume_ul) VALUES "
                     "(?, ?, '100 mg', 100, 100)",
                     {result, measurement})
        .lastInsertId()
        .toInt();
}
} // namespace

// A pipette has one check per number and at most one check in progress; a channel result has one
// place in its check and a weighing one place (measurement, attempt) in its channel.
TEST_P(SchemaDb, TheDatabaseRefusesASecondCheckOrWeighingInTheSamePlace) {
    // Each case runs against what the earlier cases left; the finished check with the next number
    // is inserted and stays.
    FixtureDatabase f;
    const QSqlDatabase db = f.db();
    const int pipette = f.AddPipette("AB-100", QDate(2026, 6, 1));
    // The second argument is the check status; 1 is "In progress" among the reference rows.
    const int check = f.AddCheck(pipette, 1, FixtureDatabase::Now());
    const int result = AddChannelResult(db, check, 1);
    AddWeighing(db, result, 1);
    // Copies every check of the table with its number raised by %1 and status %2; at this point
    // the table holds exactly one check.
    const QString copyCheck =
        "INSERT INTO pipette_check (fk_pipette, \"number\", \"timestamp\", fk_operator, fk_method, "
        "fk_sop, fk_balance, balance_connected, fk_env_sensor, fk_tip, fk_check_status) SELECT "
        "fk_pipette, \"number\" + %1, \"timestamp\", fk_operator, fk_method, fk_sop, fk_balance, "
        "balance_connected, fk_env_sensor, fk_tip, %2 FROM pipette_check";
    // Same number with status 3 hits the (pipette, number) key; number + 1 with status 1 hits the
    // key allowing one check in progress per pipette.
    const struct {
        const char *what;
        QString statement;
        const char *index; // the refusing index, or nothing when the statement runs
    } cases[] = {
        {"a second check in progress", copyCheck.arg(1).arg(1), "pipette_check.fk_pipette"},
        {"a second check with the same number", copyCheck.arg(0).arg(3),
         "pipette_check.fk_pipette, pipette_check.number"},
        {"a finished check with the next number", copyCheck.arg(1).arg(3), nullptr},
        {"a second channel result in the same place",
         QString("INSERT INTO channel_result (fk_pipette_check, test_volume_no, channel) VALUES (%1, 1, 1)").arg(check),
         "channel_result.fk_pipette_check, channel_result.test_volume_no, channel_result.channel"},
        {"a weighing stored twice",
         QString("INSERT INTO raw_data (fk_channel_result, measurement_no) VALUES (%1, 1)").arg(result),
         "raw_data.fk_channel_result, raw_data.measurement_no, raw_data.attempt"},
        {"the same measurement weighed again as the next attempt",
         QString("INSERT INTO raw_data (fk_channel_result, measurement_no, attempt) VALUES (%1, 1, 2)").arg(result),
         nullptr},
    };
    // SQLite's message names the columns of the refusing index and is compared whole; on the
    // server only the standard prefix is checked.
    for (const auto &c : cases) {
        const std::string message = Refusal(db, c.statement);
        if (!c.index)
            EXPECT_EQ(message, "") << c.what;
        else if (GetParam() == Engine::PostgreSQL)
            EXPECT_EQ(message.find("duplicate key value violates unique constraint"), 0u) << c.what << ": " << message;
        else
            EXPECT_EQ(message, std::string("UNIQUE constraint failed: ") + c.index) << c.what;
    }
    // The weighing added by AddWeighing comes first by id and never set attempt, so it shows the
    // default.
    EXPECT_EQ(Sql::Scalar(db, "SELECT attempt FROM raw_data WHERE measurement_no = 1 ORDER BY id LIMIT 1").toInt(), 1)
        << "a weighing is the first attempt unless said otherwise";
}

// A database of version 16 may hold what the keys forbid: checks started twice at once (same
// number, both in progress), a channel result and a weighing stored twice. The upgrade resolves
// them by its rule, with an audit entry for each, keeps every weighing, and then adds the keys.
TEST_P(SchemaDb, TheUpgradeResolvesChecksAndWeighingsStoredTwice) {
    FixtureDatabase f;
    const QSqlDatabase db = f.db();
    // Without the keys, the duplicates below can be stored as a version-16 database could hold
    // them.
    BackToVersionSixteen(db);
    const int pipette = f.AddPipette("AB-100", QDate(2026, 6, 1));
    // A passed check (status 3) long ago; the expected numbers after the upgrade show it holds
    // number 1.
    const int passed = f.AddCheck(pipette, 3, FixtureDatabase::Now().addDays(-200));
    const int older = f.AddCheck(pipette, 1, FixtureDatabase::Now().addSecs(-60));
    Sql::Exec(db, "UPDATE pipette_check SET notes = 'left' WHERE id = ?", {older});
    const int newer = f.AddCheck(pipette, 1, FixtureDatabase::Now());
    // The upgrade expects this number to move from 2 to 3 while older keeps 2, so older and newer
    // share number 2, both in progress.
    Sql::Exec(db, "UPDATE pipette_check SET \"number\" = 2 WHERE id = ?", {newer});
    // Two channel results in the same place of the newer check, each with weighings, one of them
    // stored twice.
    const int first = AddChannelResult(db, newer, 1);
    const int again = AddChannelResult(db, newer, 1);
    AddWeighing(db, first, 1);
    const int doubled = AddWeighing(db, first, 1);
    const int joined = AddWeighing(db, again, 1);
    // Three weighings before the upgrade, which must all survive it.
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM raw_data").toInt(), 3);

    // The file is upgraded by DatabaseUpdate, which backs it up before each step; for versions 16
    // to 20 that would be four backups.
    if (GetParam() == Engine::SQLite) {
        DatabaseUpdate update(f.fileName(), f.dataDir());
        ASSERT_TRUE(update.UpgradeDatabase()) << TestMessageService::instance().texts.join('|').toStdString();
        EXPECT_EQ(update.backupFiles().size(), CurrentDatabaseVersion - 16) << "one backup before each step";
    } else {
        // The server's upgrade frame runs the same steps.
        Sql::Transaction transaction(db);
        // version is the version each step starts from, so the last step run is the one from
        // CurrentDatabaseVersion - 1.
        for (int version = 16; version < CurrentDatabaseVersion; ++version)
            UpgradeSteps::Run(db, version);
        // Written inside the same transaction, so the steps and the version number commit
        // together.
        Sql::Exec(db, "UPDATE config SET \"value\" = ? WHERE \"key\" = 'database.version'",
                  {QString::number(CurrentDatabaseVersion)});
        transaction.commit();
    }
    EXPECT_EQ(Database::ReadSchemaVersion(db), CurrentDatabaseVersion);
    const auto check = [&](int id, const char *column) {
        return Sql::Scalar(db, QString("SELECT %1 FROM pipette_check WHERE id = ?").arg(column), {id});
    };
    // The passed check keeps 1 and older keeps 2; newer, the later of the duplicates, gets one
    // more than the highest, 3.
    EXPECT_EQ(check(passed, "\"number\"").toInt(), 1);
    EXPECT_EQ(check(older, "\"number\"").toInt(), 2);
    EXPECT_EQ(check(newer, "\"number\"").toInt(), 3) << "the later duplicate moves behind the highest number";
    // Status 2 is what the audit records as "Cancelled"; the upgrade's explanation is put before
    // the existing notes "left".
    EXPECT_EQ(check(older, "fk_check_status").toInt(), 2);
    EXPECT_EQ(check(older, "notes").toString(), "Cancelled by the database upgrade: check 3 of this pipette was in "
                                                "progress at the same time. left");
    EXPECT_EQ(check(newer, "fk_check_status").toInt(), 1) << "the check the set-up offers stays in progress";
    // The two channel results in one place become one, and every weighing of the removed result
    // joins the first.
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM channel_result").toInt(), 1);
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM raw_data WHERE fk_channel_result = ?", {first}).toInt(), 3)
        << "no weighing is lost";
    // Weighings in the same place are told apart by attempt: the one stored twice becomes 2, the
    // one joined from the other result 3.
    EXPECT_EQ(Sql::Scalar(db, "SELECT attempt FROM raw_data WHERE id = ?", {doubled}).toInt(), 2);
    EXPECT_EQ(Sql::Scalar(db, "SELECT attempt FROM raw_data WHERE id = ?", {joined}).toInt(), 3);
    // The upgrade writes its audit entries as visum 'UPGR'; four are expected, and only the first
    // two are checked field by field.
    const RecordSet audit = RecordSet::Load(
        db, "SELECT Kat, RefNr, Vis, field_name, OldVal, NewVal FROM audit_trail WHERE Vis = 'UPGR' ORDER BY id");
    ASSERT_EQ(audit.rowCount(), 4);
    EXPECT_EQ(audit.value(0, "field_name").toString(), "Check number");
    EXPECT_EQ(audit.value(0, "OldVal").toString(), "2");
    EXPECT_EQ(audit.value(0, "NewVal").toString(), "3");
    EXPECT_EQ(audit.value(1, "field_name").toString(), "Check 2 status");
    EXPECT_EQ(audit.value(1, "NewVal").toString(), "Cancelled");
    // All of them are filed under the pipette's category and id, whatever they changed.
    for (int r = 0; r < audit.rowCount(); ++r) {
        EXPECT_EQ(audit.value(r, "Kat").toString(), "P");
        EXPECT_EQ(audit.value(r, "RefNr").toInt(), pipette);
    }
    // The upgrade's entries must be chained like any other, or Verify reports a break.
    EXPECT_TRUE(AuditChain::Verify(db).intact()) << AuditChain::Verify(db).problem.toStdString();
    // Putting older back in progress would give the pipette two checks in progress, which the new
    // key now refuses.
    EXPECT_NE(Refusal(db, "UPDATE pipette_check SET fk_check_status = 1 WHERE id = ?", {older}), "")
        << "the keys hold from now on";
}

// A laboratory's server database of version 16 is upgraded by the tool as a file is: a copy of its
// schema on the same server first, then the step; the duplicates resolved, the keys added.
TEST_P(SchemaDb, TheToolUpgradesAServerDatabaseAfterCopyingItsSchema) {
    // The file path is covered by DatabaseUpdate in the upgrade test above; here only the server
    // engine applies.
    if (GetParam() == Engine::SQLite)
        GTEST_SKIP() << "the file's upgrade has tests of its own";
    FixtureDatabase f;
    const QSqlDatabase db = f.db();
    BackToVersionSixteen(db);
    const int pipette = f.AddPipette("AB-100", QDate(2026, 6, 1));
    f.AddCheck(pipette, 1, FixtureDatabase::Now().addSecs(-60));
    const int newer = f.AddCheck(pipette, 1, FixtureDatabase::Now());
    // Both in-progress checks now share number 1, a duplicate the tool's upgrade must resolve.
    Sql::Exec(db, "UPDATE pipette_check SET \"number\" = 1 WHERE id = ?", {newer});
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    // For the server engine, fileName names the server database the tool connects to.
    tool.start(QStringLiteral(VOLUMETRA_BUILD_DIR "/volumetra-db"), {"upgrade", f.fileName()});
    // The test fails rather than hangs if the tool has not finished within 60 seconds.
    ASSERT_TRUE(tool.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(tool.readAll());
    EXPECT_EQ(tool.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QString("from schema version 16 to %1").arg(CurrentDatabaseVersion)))
        << output.toStdString();
    // The tool's output must name the server by its address, without a schema= parameter.
    EXPECT_FALSE(output.contains("schema=")) << "the server is named by its address";
    EXPECT_EQ(Database::ReadSchemaVersion(db), CurrentDatabaseVersion);
    // Afterwards the two checks have different numbers and only one stays in progress.
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(DISTINCT \"number\") FROM pipette_check").toInt(), 2);
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM pipette_check WHERE fk_check_status = 1").toInt(), 1);
    // The backup is a schema on the same server named after the current one with "_v16_" and a
    // suffix, found with LIKE.
    const QString schema = Sql::Scalar(db, "SELECT current_schema()").toString();
    const QString backup =
        Sql::Scalar(db, "SELECT nspname FROM pg_namespace WHERE nspname LIKE ?", {schema + "_v16_%"}).toString();
    ASSERT_FALSE(backup.isEmpty()) << output.toStdString();
    // The copy still holds both in-progress checks, as they were before the upgrade.
    EXPECT_EQ(
        Sql::Scalar(db, QString("SELECT count(*) FROM \"%1\".pipette_check WHERE fk_check_status = 1").arg(backup))
            .toInt(),
        2)
        << "the copy holds the database as it was";
    // CASCADE drops the copied tables with the schema, so the backup does not stay behind on the
    // server.
    Sql::Exec(db, QString("DROP SCHEMA \"%1\" CASCADE").arg(backup));
}
