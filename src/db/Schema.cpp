#include "Schema.h"

#include "ConcurrentWriteSafety.h"
#include "MetrologyRecordColumns.h"
#include "SchemaVersion16.h"
#include "SealedEvidence.h"
#include "Sql.h"
#include "SqlDialect.h"
#include "base/Globals.h"

namespace Schema {

namespace {

// Text columns ignore case in comparisons and unique indexes (COLLATE NOCASE). Yes/no columns
// hold -1 and 0. Sizes and "not empty" rules are CHECK constraints, so the database itself refuses
// what the model forbids.
const char *const kTables[] = {
    R"(CREATE TABLE config (
        "key" TEXT NOT NULL COLLATE NOCASE CHECK (length("key") <= 255),
        "value" TEXT COLLATE NOCASE CHECK (length("value") <= 255)))",
    R"(CREATE UNIQUE INDEX idx_config_key ON config ("key"))",

    R"(CREATE TABLE pipette_type (
        id INTEGER PRIMARY KEY,
        name TEXT NOT NULL COLLATE NOCASE CHECK (length(name) <= 100)))",
    R"(CREATE UNIQUE INDEX idx_pipette_type_name ON pipette_type (name))",
    R"(CREATE TABLE check_status (
        id INTEGER PRIMARY KEY,
        name TEXT NOT NULL COLLATE NOCASE CHECK (name <> '' AND length(name) <= 50)))",
    R"(CREATE UNIQUE INDEX idx_check_status_name ON check_status (name))",
    R"(CREATE TABLE service_type (
        id INTEGER PRIMARY KEY,
        name TEXT NOT NULL COLLATE NOCASE CHECK (name <> '' AND length(name) <= 100)))",
    R"(CREATE UNIQUE INDEX idx_service_type_name ON service_type (name))",
    R"(CREATE TABLE env_sensor (
        id INTEGER PRIMARY KEY,
        name TEXT NOT NULL COLLATE NOCASE CHECK (name <> '' AND length(name) <= 100)))",
    R"(CREATE UNIQUE INDEX idx_env_sensor_name ON env_sensor (name))",

    R"(CREATE TABLE department (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        Deparment TEXT COLLATE NOCASE CHECK (length(Deparment) <= 255),
        Adresse TEXT NOT NULL COLLATE NOCASE CHECK (length(Adresse) <= 255),
        Plz TEXT NOT NULL COLLATE NOCASE CHECK (length(Plz) <= 255),
        Ort TEXT NOT NULL COLLATE NOCASE CHECK (length(Ort) <= 255),
        logo BLOB,
        Active INTEGER CHECK (Active IN (-1, 0)),
        fk_admin INTEGER NOT NULL REFERENCES operator (id)))",
    R"(CREATE TABLE operator (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        Visum TEXT COLLATE NOCASE CHECK (length(Visum) <= 5),
        Name TEXT COLLATE NOCASE CHECK (length(Name) <= 255),
        Pass TEXT COLLATE NOCASE CHECK (length(Pass) <= 255),
        Email TEXT NOT NULL COLLATE NOCASE CHECK (length(Email) <= 255),
        TelNo TEXT NOT NULL COLLATE NOCASE CHECK (length(TelNo) <= 255),
        Active INTEGER CHECK (Active IN (-1, 0)),
        fk_department INTEGER NOT NULL REFERENCES department (id)))",
    R"(CREATE INDEX idx_operator_department ON operator (fk_department))",
    R"(CREATE INDEX idx_department_admin ON department (fk_admin))",

    R"(CREATE TABLE manufacturer (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        Producent TEXT COLLATE NOCASE CHECK (length(Producent) <= 255),
        active INTEGER NOT NULL CHECK (active IN (-1, 0))))",
    R"(CREATE TABLE lab (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        Labor TEXT NOT NULL COLLATE NOCASE CHECK (Labor <> '' AND length(Labor) <= 255),
        active INTEGER NOT NULL CHECK (active IN (-1, 0))))",
    R"(CREATE TABLE sop (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        name TEXT NOT NULL DEFAULT '' COLLATE NOCASE CHECK (length(name) <= 255),
        "number" TEXT NOT NULL DEFAULT '' COLLATE NOCASE CHECK (length("number") <= 50),
        version TEXT NOT NULL DEFAULT '' COLLATE NOCASE CHECK (length(version) <= 50),
        Activ INTEGER NOT NULL DEFAULT 0 CHECK (Activ IN (-1, 0))))",
    R"(CREATE UNIQUE INDEX idx_sop_name_number_version ON sop (name, "number", version))",
    R"(CREATE TABLE tip (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        Spitze TEXT NOT NULL COLLATE NOCASE CHECK (Spitze <> '' AND length(Spitze) <= 255),
        Type TEXT NOT NULL COLLATE NOCASE CHECK (length(Type) <= 255),
        KatNr TEXT NOT NULL COLLATE NOCASE CHECK (length(KatNr) <= 255),
        active INTEGER NOT NULL CHECK (active IN (-1, 0))))",
    R"(CREATE TABLE method (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        Methodnam TEXT NOT NULL COLLATE NOCASE CHECK (Methodnam <> '' AND length(Methodnam) <= 255),
        Active INTEGER CHECK (Active IN (-1, 0)),
        no_of_measurements INTEGER NOT NULL,
        no_of_volumes INTEGER NOT NULL,
        volume_1 REAL NOT NULL, accuracy_1 REAL NOT NULL, precision_1 REAL NOT NULL,
        volume_2 REAL, accuracy_2 REAL, precision_2 REAL,
        volume_3 REAL, accuracy_3 REAL, precision_3 REAL,
        volume_4 REAL, accuracy_4 REAL, precision_4 REAL))",
    R"(CREATE UNIQUE INDEX idx_name ON method (Methodnam))",
    R"(CREATE TABLE balance (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        Typ TEXT NOT NULL COLLATE NOCASE CHECK (Typ <> '' AND length(Typ) <= 255),
        SerNr TEXT NOT NULL COLLATE NOCASE CHECK (length(SerNr) <= 255),
        inventory_no TEXT NOT NULL COLLATE NOCASE CHECK (length(inventory_no) <= 100),
        Datum TEXT,
        Active INTEGER CHECK (Active IN (-1, 0)),
        balance_connected INTEGER NOT NULL DEFAULT 0 CHECK (balance_connected IN (-1, 0)),
        Port TEXT COLLATE NOCASE CHECK (length(Port) <= 255),
        Baud TEXT COLLATE NOCASE CHECK (length(Baud) <= 255),
        Databits TEXT COLLATE NOCASE CHECK (length(Databits) <= 255),
        Parity TEXT COLLATE NOCASE CHECK (length(Parity) <= 255),
        Stopbit TEXT COLLATE NOCASE CHECK (length(Stopbit) <= 255),
        Receive TEXT COLLATE NOCASE CHECK (length(Receive) <= 255),
        Protocol TEXT COLLATE NOCASE CHECK (length(Protocol) <= 255),
        units TEXT NOT NULL DEFAULT 'mg' COLLATE NOCASE CHECK (units <> '' AND length(units) <= 5),
        fk_env_sensor INTEGER NOT NULL DEFAULT 0 REFERENCES env_sensor (id)))",
    R"(CREATE TABLE balance_service (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        fk_balance INTEGER REFERENCES balance (id),
        fk_service_type INTEGER NOT NULL REFERENCES service_type (id),
        PrufDatum TEXT,
        Period INTEGER,
        DatumBis TEXT,
        notes TEXT COLLATE NOCASE CHECK (length(notes) <= 255)))",
    R"(CREATE INDEX idx_balance_service_balance ON balance_service (fk_balance, fk_service_type, PrufDatum))",

    R"(CREATE TABLE pipette (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        name_serial_no TEXT NOT NULL COLLATE NOCASE CHECK (name_serial_no <> '' AND length(name_serial_no) <= 255),
        inventory_no TEXT NOT NULL COLLATE NOCASE CHECK (inventory_no <> '' AND length(inventory_no) <= 255),
        fk_manufacturer INTEGER NOT NULL REFERENCES manufacturer (id),
        fk_pipette_type INTEGER NOT NULL REFERENCES pipette_type (id),
        channels INTEGER NOT NULL,
        end_volume REAL,
        fk_method INTEGER NOT NULL REFERENCES method (id),
        fk_sop INTEGER NOT NULL REFERENCES sop (id),
        fk_operator INTEGER NOT NULL REFERENCES operator (id),
        fk_lab INTEGER NOT NULL REFERENCES lab (id),
        fk_department INTEGER NOT NULL REFERENCES department (id),
        purchase_date TEXT,
        check_interval_days INTEGER,
        next_check_date TEXT,
        notes TEXT COLLATE NOCASE,
        image BLOB,
        active INTEGER CHECK (active IN (-1, 0))))",
    R"(CREATE UNIQUE INDEX idx_name_serial_no ON pipette (name_serial_no))",
    R"(CREATE UNIQUE INDEX idx_inventory_no ON pipette (inventory_no))",
    R"(CREATE INDEX idx_pipette_department ON pipette (fk_department, next_check_date))",
    R"(CREATE INDEX idx_pipette_manufacturer ON pipette (fk_manufacturer))",
    R"(CREATE INDEX idx_pipette_method ON pipette (fk_method))",
    R"(CREATE INDEX idx_pipette_sop ON pipette (fk_sop))",
    R"(CREATE INDEX idx_pipette_operator ON pipette (fk_operator))",
    R"(CREATE INDEX idx_pipette_lab ON pipette (fk_lab))",

    R"(CREATE TABLE pipette_check (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        fk_pipette INTEGER NOT NULL REFERENCES pipette (id),
        "number" INTEGER NOT NULL,
        "timestamp" TEXT NOT NULL,
        fk_operator INTEGER NOT NULL REFERENCES operator (id),
        fk_method INTEGER NOT NULL REFERENCES method (id),
        fk_sop INTEGER REFERENCES sop (id),
        fk_balance INTEGER NOT NULL REFERENCES balance (id),
        balance_connected INTEGER NOT NULL CHECK (balance_connected IN (-1, 0)),
        fk_env_sensor INTEGER NOT NULL REFERENCES env_sensor (id),
        fk_tip INTEGER NOT NULL REFERENCES tip (id),
        tip_lot_no TEXT DEFAULT '' COLLATE NOCASE CHECK (length(tip_lot_no) <= 100),
        fk_check_status INTEGER NOT NULL REFERENCES check_status (id),
        notes TEXT DEFAULT '' COLLATE NOCASE CHECK (length(notes) <= 255)))",
    // The overview and the reports look for a pipette's newest checks.
    R"(CREATE INDEX idx_pipette_check_pipette ON pipette_check (fk_pipette, "timestamp", id))",
    R"(CREATE INDEX idx_pipette_check_operator ON pipette_check (fk_operator))",
    R"(CREATE INDEX idx_pipette_check_method ON pipette_check (fk_method))",
    R"(CREATE INDEX idx_pipette_check_sop ON pipette_check (fk_sop))",
    R"(CREATE INDEX idx_pipette_check_balance ON pipette_check (fk_balance))",
    R"(CREATE INDEX idx_pipette_check_tip ON pipette_check (fk_tip))",

    R"(CREATE TABLE channel_result (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        fk_pipette_check INTEGER NOT NULL REFERENCES pipette_check (id),
        test_volume_no INTEGER,
        test_volume REAL,
        channel INTEGER,
        "timestamp" TEXT,
        raw_mean REAL,
        volume_mean REAL,
        volume_sd REAL,
        accuracy REAL,
        accuracy_spec REAL,
        "precision" REAL,
        precision_spec REAL,
        passed INTEGER CHECK (passed IN (-1, 0))))",
    R"(CREATE INDEX idx_channel_result_check ON channel_result (fk_pipette_check, test_volume_no, channel))",

    R"(CREATE TABLE raw_data (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        fk_channel_result INTEGER REFERENCES channel_result (id),
        measurement_no INTEGER,
        "timestamp" TEXT,
        mass_raw TEXT CHECK (length(mass_raw) <= 255),
        mass_mg REAL,
        temperature REAL NOT NULL DEFAULT 0,
        pressure REAL NOT NULL DEFAULT 0,
        humidity REAL NOT NULL DEFAULT 0,
        conversion_factor REAL NOT NULL DEFAULT 0,
        volume_ul REAL))",
    R"(CREATE INDEX idx_raw_data_channel_result ON raw_data (fk_channel_result, measurement_no))",

    R"(CREATE TABLE audit_trail (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        Kat TEXT NOT NULL CHECK (Kat <> '' AND length(Kat) <= 255),
        RefNr INTEGER NOT NULL,
        Datum TEXT NOT NULL,
        Vis TEXT NOT NULL COLLATE NOCASE CHECK (Vis <> '' AND length(Vis) <= 5),
        field_name TEXT NOT NULL COLLATE NOCASE CHECK (length(field_name) <= 100),
        OldVal TEXT,
        NewVal TEXT,
        TrialText TEXT NOT NULL COLLATE NOCASE CHECK (TrialText <> '' AND length(TrialText) <= 255)))",
    R"(CREATE INDEX idx_audit_trail_item ON audit_trail (RefNr, Kat, Datum))",
};

} // namespace

QStringList TableStatements() {
    QStringList statements;
    for (const char *statement : kTables)
        statements += QString::fromUtf8(statement);
    return statements + SchemaVersion16::Statements() + ConcurrentWriteSafety::Statements() +
           SealedEvidence::Statements() + MetrologyRecordColumns::Statements();
}

void CreateTablesInTransaction(const QSqlDatabase &db) {
    QStringList statements;
    for (const char *statement : kTables)
        statements += QString::fromUtf8(statement);
    for (const QString &statement :
         SqlDialect::ServerFunctionStatements(db) + SqlDialect::SchemaStatements(db, statements))
        Sql::Exec(db, statement);
}

void CreateTables(const QSqlDatabase &db) {
    Sql::Transaction transaction(db);
    CreateTablesInTransaction(db);
    transaction.commit();
}

void InsertReferenceRows(const QSqlDatabase &db) {
    struct Row {
        const char *table;
        int id;
        const char *name;
    };
    static const Row rows[] = {
        {"check_status", 1, "In progress"},
        {"check_status", 2, "Cancelled"},
        {"check_status", 3, "Passed"},
        {"check_status", 4, "Failed"},
        {"pipette_type", 1, "Fix"},
        {"pipette_type", 2, "Variable"},
        {"pipette_type", 3, "Stepper"},
        {"pipette_type", 4, "Glassware"},
        {"service_type", 0, "Calibration service"},
        {"service_type", 1, "Total service"},
        {"service_type", 2, "Repair"},
        {"service_type", 3, "Other"},
        {"env_sensor", 0, "No environment sensor"},
        {"env_sensor", 1, "Yocto-Meteo"},
    };
    for (const Row &row : rows)
        Sql::Exec(db, QStringLiteral("INSERT INTO %1 (id, name) VALUES (?, ?)").arg(QLatin1String(row.table)),
                  {row.id, QString::fromUtf8(row.name)});
}

void InsertSettingsRows(const QSqlDatabase &db) {
    static const char *const rows[][2] = {
        {"database.version", "15"},
        {"location", ""},
        {"report.language", "0"},
        {"min.password.length", "3"},
        {"admin.logout.delay", "5"},
        {"sleeper.enabled", "false"},
        {"sleeper.mon", "false"},
        {"sleeper.tue", "false"},
        {"sleeper.wed", "false"},
        {"sleeper.thu", "false"},
        {"sleeper.fri", "false"},
        {"sleeper.sat", "false"},
        {"sleeper.sun", "false"},
        {"sleeper.host", "smtp.example.com"},
        {"sleeper.port", "587"},
        {"sleeper.username", "reminders@example.com"},
        {"sleeper.password", ""},
        {"sleeper.from", "reminders@example.com"},
        {"sleeper.delay", "7"},
        {"sleeper.last.execution.date", "1900-01-01"},
        {"sleeper.last.execution.hostname", ""},
    };
    for (const auto &row : rows)
        Sql::Exec(db, QStringLiteral("INSERT INTO config (\"key\", \"value\") VALUES (?, ?)"),
                  {QString::fromUtf8(row[0]), QString::fromUtf8(row[1])});
}

int InsertFirstDepartment(const QSqlDatabase &db, const QString &departmentName, const QString &adminInitials,
                          const QString &adminName, const QString &encodedPassword) {
    // A department needs its administrator and the administrator needs the department: both rows
    // go in inside one transaction with the reference checks deferred to its commit.
    Sql::Transaction transaction(db);
    Sql::Exec(db, QStringLiteral("PRAGMA defer_foreign_keys = ON"));
    const int departmentId = Sql::Scalar(db, QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM department")).toInt();
    const int operatorId = Sql::Scalar(db, QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM operator")).toInt();
    Sql::Exec(db,
              QStringLiteral("INSERT INTO department (id, Deparment, Adresse, Plz, Ort, logo, Active, fk_admin) "
                             "VALUES (?, ?, '', '', '', NULL, -1, ?)"),
              {departmentId, departmentName, operatorId});
    Sql::Exec(db,
              QStringLiteral("INSERT INTO operator (id, Visum, Name, Pass, Email, TelNo, Active, fk_department) "
                             "VALUES (?, ?, ?, ?, '', '', -1, ?)"),
              {operatorId, adminInitials, adminName, encodedPassword, departmentId});
    SqlDialect::ContinueKeysAboveRows(db);
    transaction.commit();
    return departmentId;
}

void ApplyLaterSteps(const QSqlDatabase &db) {
    SchemaVersion16::Apply(db);
    ConcurrentWriteSafety::Apply(db);
    SealedEvidence::Apply(db);
    MetrologyRecordColumns::Apply(db);
    Sql::Exec(db, QStringLiteral("UPDATE config SET \"value\" = ? WHERE \"key\" = 'database.version'"),
              {QString::number(CurrentDatabaseVersion)});
}

void CreateNewDatabase(const QSqlDatabase &db) {
    CreateTables(db);
    Sql::Transaction transaction(db);
    InsertReferenceRows(db);
    InsertSettingsRows(db);
    ApplyLaterSteps(db);
    transaction.commit();
    InsertFirstDepartment(db, QStringLiteral("Laboratory"), QStringLiteral("ADMIN"), QStringLiteral("Administrator"),
                          QString());
}

} // namespace Schema
