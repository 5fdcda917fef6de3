#include "db/Schema.h"
#include "EngineTest.h"
#include "FixtureDatabase.h"
#include "app/Globals.h"
#include "app/VolumetraError.h"
#include "db/MetrologyRecordColumns.h"
#include "db/RecordSet.h"
#include "db/SchemaVersion16.h"
#include "db/Sql.h"

#include <gtest/gtest.h>

namespace {
// The database's message for a statement it refuses, or "" when it runs.
std::string Refusal(const QSqlDatabase &db, const QString &text, const QVariantList &values = {}) {
    try {
        Sql::Exec(db, text, values);
        return "";
    } catch (const EDatabaseError &error) {
        return error.message().toStdString();
    }
}
} // namespace

class SchemaDb : public EngineTest {};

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
    for (const auto &r : rows)
        EXPECT_EQ(Sql::Scalar(db, QString("SELECT name FROM %1 WHERE id = ?").arg(r.table), {r.id}).toString(),
                  QString::fromUtf8(r.name));
    EXPECT_EQ(Sql::Scalar(db, "SELECT \"value\" FROM config WHERE \"key\" = 'database.version'").toInt(),
              CurrentDatabaseVersion);
    EXPECT_EQ(Sql::Scalar(db, "SELECT \"value\" FROM config WHERE \"key\" = 'admin.logout.delay'").toString(), "5");
    // One department, administered by an operator of its own.
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM department d JOIN operator o ON o.id = d.fk_admin "
                              "AND o.fk_department = d.id")
                  .toInt(),
              1);
}

TEST_P(SchemaDb, TheDatabaseRefusesWhatTheModelForbids) {
    FixtureDatabase f;
    const QSqlDatabase db = f.db();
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
    for (const auto &c : cases) {
        const std::string message = Refusal(db, QString::fromUtf8(c.statement));
        const char *expected = GetParam() == Engine::PostgreSQL ? c.serverMessage : c.message;
        if (*expected == 0)
            EXPECT_EQ(message, "") << c.what;
        else
            EXPECT_TRUE(message.find(expected) == 0) << c.what << ": " << message;
    }
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM pipette").toInt(), 1);
    EXPECT_EQ(Sql::Scalar(db, "SELECT id FROM pipette WHERE name_serial_no = 'ab-100'").toInt(), pipette)
        << "text comparison ignores case";
}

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
    Sql::Exec(db, "UPDATE operator SET fk_department = ? WHERE id = ?", {department, admin});
    f.AddPipette("P-2", QVariant(), true, department);

    // A department cannot go while its operators or pipettes exist.
    EXPECT_NE(Refusal(db, "DELETE FROM department WHERE id = ?", {department}), "");

    // Deletion: pipettes, administrator handed to the current department's, operators, department.
    Sql::Exec(db, "DELETE FROM pipette WHERE fk_department = ?", {department});
    const int currentAdmin =
        Sql::Scalar(db, "SELECT fk_admin FROM department WHERE id = ?", {f.departmentId()}).toInt();
    Sql::Exec(db, "UPDATE department SET fk_admin = ? WHERE id = ?", {currentAdmin, department});
    Sql::Exec(db, "DELETE FROM operator WHERE fk_department = ?", {department});
    Sql::Exec(db, "DELETE FROM department WHERE id = ?", {department});
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM department").toInt(), 1);
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM operator").toInt(), 1);
}

TEST_P(SchemaDb, AuditCategoriesKeepTheirCase) {
    FixtureDatabase f;
    const QSqlDatabase db = f.db();
    for (const char *kat : {"M", "m"})
        Sql::Exec(db,
                  "INSERT INTO audit_trail (Kat, RefNr, Datum, Vis, field_name, OldVal, NewVal, TrialText) "
                  "VALUES (?, 1, '2026-01-01 00:00:00.000', 'AD', 'Name', '', 'x', 'c')",
                  {kat});
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM audit_trail WHERE STRCOMP(Kat, 'M', 0) = 0").toInt(), 1);
    EXPECT_EQ(Sql::Scalar(db, "SELECT count(*) FROM audit_trail WHERE Kat = 'm'").toInt(), 1);
}

// Dates read back the same from both engines: their text form, a missing date as null, and the
// rows they select by comparison.
TEST_P(SchemaDb, DatesReadBackAlikeAndNullStaysNull) {
    FixtureDatabase f;
    const int dated = f.AddPipette("D-1", QDate(2026, 6, 1));
    const int undated = f.AddPipette("D-2", QVariant());
    const QSqlDatabase db = f.db();
    EXPECT_EQ(Sql::Scalar(db, "SELECT next_check_date FROM pipette WHERE id = ?", {dated}).toString(),
              "2026-06-01 00:00:00.000");
    EXPECT_TRUE(Sql::Scalar(db, "SELECT next_check_date FROM pipette WHERE id = ?", {undated}).isNull());
    const RecordSet rows =
        RecordSet::Load(db, "SELECT * FROM pipette WHERE next_check_date < ? ORDER BY id", {"2026-06-01 00:00:01.000"});
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.value(0, "name_serial_no").toString(), "D-1");
    EXPECT_TRUE(rows.fields().contains("next_check_date")) << "column names spelled as the table defines them";
}

VOLUMETRA_ON_BOTH_ENGINES(SchemaDb);

TEST(Schema, VersionSixteenAddsTheUncertaintyColumnsToAVersionFifteenDatabase) {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "schema-v15");
    {
        db.setDatabaseName(":memory:");
        ASSERT_TRUE(db.open());
        Schema::CreateTables(db);
        Schema::InsertReferenceRows(db);
        Schema::InsertSettingsRows(db);
        // Rows of the version-15 model (no parents: this connection does not enforce foreign keys).
        Sql::Exec(db, "INSERT INTO method (Methodnam, Active, no_of_measurements, no_of_volumes, volume_1, accuracy_1, "
                      "precision_1) VALUES ('Old', -1, 10, 1, 100, 0.8, 0.3)");
        Sql::Exec(db, "INSERT INTO balance (Typ, SerNr, inventory_no, Active) VALUES ('B', 'S', '', -1)");
        Sql::Exec(db, "INSERT INTO channel_result (fk_pipette_check, channel, passed) VALUES (1, 1, -1)");
        EXPECT_NE(Refusal(db, "SELECT uncertainty FROM channel_result"), "");

        SchemaVersion16::Apply(db);
        EXPECT_EQ(Sql::Scalar(db, "SELECT \"value\" FROM config WHERE \"key\" = 'database.version'").toString(), "16");
        EXPECT_EQ(Sql::Scalar(db, "SELECT decision_rule FROM method").toInt(), 0);
        EXPECT_TRUE(Sql::Scalar(db, "SELECT readability_mg FROM balance").isNull());
        EXPECT_TRUE(Sql::Scalar(db, "SELECT calibration_uncertainty_mg FROM balance").isNull());
        EXPECT_TRUE(Sql::Scalar(db, "SELECT evaporation_mg FROM balance").isNull());
        EXPECT_TRUE(Sql::Scalar(db, "SELECT uncertainty FROM channel_result").isNull());
        EXPECT_NE(Refusal(db, "UPDATE method SET decision_rule = 2"), "");
        EXPECT_NE(Refusal(db, "UPDATE balance SET readability_mg = 0"), "");
        EXPECT_NE(Refusal(db, "UPDATE balance SET calibration_uncertainty_mg = -0.1"), "");
        EXPECT_EQ(Refusal(db, "UPDATE balance SET readability_mg = 0.01, calibration_uncertainty_mg = 0, "
                              "evaporation_mg = 0.02"),
                  "");
        db.close();
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("schema-v15");
}

TEST(Schema, ResultsStoredBeforeTheBudgetColumnsKeepTheirUncertaintyWithKTwo) {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "schema-budget");
    {
        db.setDatabaseName(":memory:");
        ASSERT_TRUE(db.open());
        Schema::CreateTables(db);
        Schema::InsertReferenceRows(db);
        Schema::InsertSettingsRows(db);
        SchemaVersion16::Apply(db);
        Sql::Exec(db, "INSERT INTO channel_result (fk_pipette_check, channel, passed, uncertainty) VALUES (1, 1, -1, "
                      "0.123456789)");
        Sql::Exec(db, "INSERT INTO channel_result (fk_pipette_check, channel, passed) VALUES (1, 2, 0)");
        Sql::Exec(db, "INSERT INTO balance (Typ, SerNr, inventory_no, Active) VALUES ('B', 'S', '', -1)");

        MetrologyRecordColumns::Apply(db);
        const RecordSet rows = RecordSet::Load(
            db, "SELECT uncertainty, coverage_factor, effective_dof, budget_readability_mg, budget_temperature_c "
                "FROM channel_result ORDER BY channel");
        ASSERT_EQ(rows.rowCount(), 2);
        EXPECT_EQ(rows.value(0, "uncertainty").toDouble(), 0.123456789) << "a record is not recomputed";
        EXPECT_EQ(rows.value(0, "coverage_factor").toDouble(), 2.0);
        EXPECT_TRUE(rows.value(0, "effective_dof").isNull());
        EXPECT_TRUE(rows.value(0, "budget_readability_mg").isNull()) << "inputs of then are not known";
        EXPECT_TRUE(rows.value(1, "coverage_factor").isNull()) << "no uncertainty, no coverage factor";
        EXPECT_TRUE(Sql::Scalar(db, "SELECT thermometer_uncertainty_c FROM balance").isNull());
        EXPECT_NE(Refusal(db, "UPDATE balance SET barometer_uncertainty_hpa = -1"), "");
        EXPECT_EQ(Refusal(db, "UPDATE balance SET thermometer_uncertainty_c = 0.2, barometer_uncertainty_hpa = 1, "
                              "hygrometer_uncertainty_rh = 3"),
                  "");
        EXPECT_EQ(Refusal(db, "SELECT balance_note FROM pipette_check"), "");
        db.close();
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("schema-budget");
}
