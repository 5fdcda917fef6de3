// The copy of the database file that the upgrade takes before each step: the way back if a step
// goes wrong. Copies go through SQLite's online backup, so a file that another workstation has
// open is copied consistently.
#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

namespace DatabaseBackup {
// The folder below the data directory that holds the backups.
QString Folder(const QString &dataDir);
// "Volumetra_Version_<fromVersion>_<yyyy-MM-dd_HH-mm-ss>" with the database file's own suffix.
QString FileName(const QString &dataDir, const QString &databaseFile, int fromVersion, const QDateTime &at);
// On a server: the schema that keeps the copy of the connection's schema before a step,
// "<schema>_v<fromVersion>_<yyyymmdd_hhmmss>".
QString SchemaName(const QSqlDatabase &db, int fromVersion, const QDateTime &at);
// Copies every table of the connection's schema, with its rows, into a new schema of that name on
// the same server, inside the caller's transaction or alone. Throws EDatabaseError.
void CopySchema(const QSqlDatabase &db, const QString &backupSchema);
// Copies the database of the open connection to the file; creates the folder. An existing file
// is never overwritten. Throws EDatabaseError naming the folder and the reason; no partial copy
// is left behind.
void Copy(const QSqlDatabase &db, const QString &backupFile);
} // namespace DatabaseBackup
