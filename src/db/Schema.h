// The data model at schema version 15: tables, rules, relationships, reference rows and the
// settings rows of an up-to-date database.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace Schema {
// Creates every table and index on an empty database, in one transaction.
void CreateTables(const QSqlDatabase &db);
// The same tables and indexes inside the caller's transaction; the upgrade gives an old database
// exactly this shape.
void CreateTablesInTransaction(const QSqlDatabase &db);
// The fixed reference rows (check states, pipette types, service types, environment sensors).
void InsertReferenceRows(const QSqlDatabase &db);
// The settings rows of an up-to-date database, database.version = 15 among them.
void InsertSettingsRows(const QSqlDatabase &db);
// One department whose administrator is an operator of it; the empty password makes the first
// start ask for one. Returns the department id.
int InsertFirstDepartment(const QSqlDatabase &db, const QString &departmentName, const QString &adminInitials,
                          const QString &adminName, const QString &encodedPassword);

// The CREATE and ALTER statements of the current version, as written for SQLite.
QStringList TableStatements();

// Volumetra's additions to the version-15 model, applied in order inside the caller's transaction,
// and database.version set to the current version.
void ApplyAdditions(const QSqlDatabase &db);

// A complete new database at the current version (the version-15 model with Volumetra's
// additions): tables, reference rows, settings rows and the first department.
void CreateNewDatabase(const QSqlDatabase &db);
} // namespace Schema
