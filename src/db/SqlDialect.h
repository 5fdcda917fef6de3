// The one place where the two database engines differ. Statements are written for SQLite; on a
// PostgreSQL connection they are mapped here: transaction and pragma statements, the table
// definitions (case-insensitive text becomes citext, dates become timestamps, references are added
// once every table exists) and the program's SQL functions, which live in the server's schema.
#pragma once

#include <cstddef>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>

namespace SqlDialect {
bool IsPostgres(const QSqlDatabase &db);

// On the server, the lock per schema that a write transaction takes first: it makes writers take
// turns as SQLite's immediate transactions do on the file.
QString WriteLockStatement();

// The database's own message for a refusal, without the server's "ERROR:" and SQLSTATE dressing.
QString ErrorText(const QSqlError &error);

// The statement as the connection's engine understands it: on PostgreSQL transactions, savepoints
// and pragmas mapped, for the statements that go through Qt's driver.
QString Statement(const QSqlDatabase &db, const QString &text);

// The statement as the server takes it straight through libpq: mapped as Statement() maps it, with
// numbered parameters ($1, $2...) for '?', NOW() as one more parameter (appended to values) holding
// the application clock, and an INSERT of one row into a table with a generated key returning
// that key (keyReturned).
QString ServerStatement(const QSqlDatabase &db, const QString &text, QVariantList &values, bool &keyReturned);

// The column names of a result as SQLite gives them: the server folds unquoted names to lower
// case, so they are spelled again as the statement or the table definition spells them.
QStringList FieldNames(const QSqlDatabase &db, const QString &statement, const QSqlRecord &record);

// Table, index and column definitions written for SQLite, in the order the connection's engine
// can run them.
QStringList SchemaStatements(const QSqlDatabase &db, const QStringList &sqliteStatements);
// A table of statements written for SQLite (a schema step's), as a list for SchemaStatements.
template <std::size_t N> QStringList StatementList(const char *const (&statements)[N]) {
    QStringList list;
    for (const char *statement : statements)
        list += QString::fromUtf8(statement);
    return list;
}

// What a new PostgreSQL schema needs before its tables: the citext type and the program's
// functions (NOW, DATEDIFF, FORMAT, STRCOMP, IIF). Empty on SQLite, whose functions are registered
// on every connection instead.
QStringList ServerFunctionStatements(const QSqlDatabase &db);

// After rows were written with explicit keys: the server's key generators continue above the
// largest key of every table. Nothing to do on SQLite.
void ContinueKeysAboveRows(const QSqlDatabase &db);

// After rows were written in bulk: the server's planner learns the sizes of the schema's tables
// now instead of when its background statistics come round, so the first workstations do not wait
// on plans made for empty tables. Nothing to do on SQLite.
void RefreshStatistics(const QSqlDatabase &db);

// The settings a PostgreSQL session needs to give the results the SQLite functions give: the
// workstation's time zone and the number and date formats of its locale.
void PrepareSession(const QSqlDatabase &db);
} // namespace SqlDialect
