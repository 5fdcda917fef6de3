// Volumetra's own additions to the version-15 data model, stored as schema version 16: the
// columns and tables that the check claim, the chained audit trail and the measurement
// uncertainty need. New databases get them at creation; older ones through the upgrade.
#pragma once

#include <QSqlDatabase>
#include <QStringList>

namespace SchemaVersion16 {
// Adds every version-16 table and column to a version-15 database and writes database.version = 16.
// Runs inside the caller's transaction.
void Apply(const QSqlDatabase &db);
// The statements themselves, as written for SQLite.
QStringList Statements();
} // namespace SchemaVersion16
