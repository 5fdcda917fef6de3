// Running statements on a connection. Values always travel as bound parameters; a refusal of the
// database becomes an EDatabaseError carrying the database's own message.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <initializer_list>

namespace Sql {
// Prepares the text, binds the values in order and runs it.
QSqlQuery Exec(const QSqlDatabase &db, const QString &text, const QVariantList &values = {});
// A column of the current row. Dates come as the text they have in an SQLite file
// ("yyyy-MM-dd HH:mm:ss.zzz") from both engines.
QVariant Value(const QSqlQuery &query, int column);
// The first column of the first row, or a null QVariant when there is no row.
QVariant Scalar(const QSqlDatabase &db, const QString &text, const QVariantList &values = {});
// A column name as it stands in a statement: quoted where it is a key word of SQL.
QString Identifier(const QString &column);
// A server connection that was lost: a transaction whose commit failed this way may have been
// stored all the same (only the reply was lost). Never true for a file.
bool ConnectionLost(const QSqlDatabase &db);
// Makes a lost server connection again; false when the server still cannot be reached.
bool Reconnect(const QSqlDatabase &db);
// A yes/no value as the database stores it.
inline int YesNo(bool value) { return value ? -1 : 0; }

// A write transaction that rolls back unless committed. It takes the write lock when it begins:
// a transaction that read first and asked for the lock later would be refused at once when
// another connection writes (SQLite cannot wait there without risking a deadlock), whereas a
// transaction waiting at its beginning is covered by the busy time-out.
class Transaction {
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    void commit();
    // Ends it now without storing anything (the destructor would, later).
    void rollback();

private:
    QSqlDatabase m_db;
    bool m_open = false;
};
} // namespace Sql
