// Opening the database: an SQLite file with connection settings that keep a shared file safe
// (foreign keys on, rollback journal, durable commits, 5 s busy timeout) and the program's SQL
// functions, or a PostgreSQL server reached through libpq. A database is named by its target: a
// file name, or "postgresql:" followed by a libpq connection text (host=... port=... dbname=...
// user=..., plus schema=..., the server schema holding the laboratory's tables, "volumetra" when
// not given). Passwords come from libpq's password or service file, never from the target.
#pragma once

#include <QSqlDatabase>
#include <QString>

namespace Database {
// The file below a data directory.
QString FileName(const QString &dataDir);

// The target of a PostgreSQL database.
QString ServerTarget(const QString &connectionText);
bool IsServerTarget(const QString &target);
// "host:port/database" of a server target, for messages.
QString ServerAddress(const QString &target);

// Opens an existing file under the given connection name. Read-only connections never write
// to the file (the start-up gate uses one, so a refused database stays untouched).
// Throws EDatabaseError when the file is missing or cannot be opened.
QSqlDatabase Open(const QString &fileName, const QString &connectionName, bool readOnly = false);
// Creates a new, empty file (its folder too) and opens it. The file is created exclusively: an
// existing file, a link (dangling or not) or a file another process creates at the same moment is
// refused. What this call made (file, then folders, deepest first) is listed in created. On a
// server: creates the schema, refusing one that holds tables already; created stays empty.
QSqlDatabase Create(const QString &fileName, const QString &connectionName, QStringList *created = nullptr);
// Removes what Create listed: the file, and each folder while it is empty.
void RemoveCreated(const QStringList &created);
void Close(const QString &connectionName);
// Opens a server connection that was lost again, with the session it had (schema, read-only);
// throws EDatabaseError naming the server when it still cannot be reached.
void Reconnect(QSqlDatabase db);

// A workstation's server session ends an abandoned transaction within seconds: the server ends a
// session idle inside a transaction after 15 s (its lock on the schema with it), libpq's and the
// server's keepalives notice a dead peer within about 30 s, and no statement runs longer than
// two minutes. Tools whose work is long (copy, upgrade, reports) lift the two time limits for
// their connection with this; the keepalives stay.
void AllowLongWork(const QSqlDatabase &db);

// Measures how far the server's clock is from this computer's and hands it to the program's
// clock, so that claims and stored times follow the server's; nothing on a file (its one computer's
// clock is the database's). Differences below a second count as none.
void MeasureServerClock(const QSqlDatabase &db);

// The stored schema version: the "database.version" row of the table config.
int ReadSchemaVersion(const QSqlDatabase &db);

// Whether the server's login may add and change rows in every table of the schema (a login that
// may only read is used read-only). Server connections only.
bool ServerLoginCanWrite(const QSqlDatabase &db);
} // namespace Database
