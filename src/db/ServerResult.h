// The rows of one statement run on a PostgreSQL connection straight through libpq: one round trip,
// the values sent as the server's own parameters. Qt's driver prepares, executes and frees every
// statement, and asks once more for a new row's key; a weighing took dozens of round trips that
// way. The result is read through QSqlQuery like any other, so callers do not see the difference.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QVariant>
#include <memory>

struct pg_conn;
struct pg_result;

class ServerResult : public QSqlResult {
public:
    // The connection's libpq handle, or nullptr when it is not an open PostgreSQL connection.
    static pg_conn *Connection(const QSqlDatabase &db);
    // A server connection that is closed or whose server has gone away.
    static bool Lost(const QSqlDatabase &db);
    // Runs a statement written with '?' placeholders. A refusal of the server becomes an
    // EDatabaseError with the server's message.
    static QSqlQuery Exec(const QSqlDatabase &db, const QString &text, const QVariantList &values);
    // A write transaction begun here is sent together with its first statement, in one round trip
    // (libpq's pipeline): its beginning, its lock, the statement. BeginPending tells whether that
    // statement has not come yet; EndPending drops such a beginning (the transaction ends without
    // having run anything) and tells whether there was one.
    static void BeginLater(const QSqlDatabase &db);
    static bool BeginPending(const QSqlDatabase &db);
    static bool EndPending(const QSqlDatabase &db);
    // Drops what is kept prepared for the connection, and a beginning not yet sent: at its
    // opening and closing (a new session has none) and after a table definition changed.
    static void Forget(const QSqlDatabase &db);

    int rows() const;
    int columns() const;
    QVariant valueAt(int row, int column) const;
    QSqlRecord fields() const;

protected:
    QVariant data(int column) override;
    bool isNull(int column) override;
    bool reset(const QString &query) override;
    bool fetch(int row) override;
    bool fetchFirst() override;
    bool fetchLast() override;
    int size() override;
    int numRowsAffected() override;
    QSqlRecord record() const override;
    QVariant lastInsertId() const override;
    QVariant handle() const override;

private:
    // The name the statement is kept prepared under on the connection, prepared now if it is
    // not yet; empty for a statement that runs unprepared.
    static QByteArray PreparedName(pg_conn *connection, const QByteArray &statement);
    static std::shared_ptr<pg_result> WithBeginning(pg_conn *connection, const QByteArray &name,
                                                    const QByteArray &statement, int count,
                                                    const char *const *values, const int *lengths,
                                                    const int *formats);
    static std::shared_ptr<pg_result> Execute(const QSqlDatabase &db, const QString &text, const QVariantList &values,
                                              bool &keyReturned);
    ServerResult(const QSqlDatabase &db, std::shared_ptr<pg_result> result, bool keyOnly);

    std::shared_ptr<pg_result> m_result;
    // The INSERT asked for the new row's key itself: its row is the key, not rows for the caller.
    bool m_keyOnly = false;
};
