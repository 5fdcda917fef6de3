#include "Sql.h"

#include "Database.h"
#include "DbDate.h"
#include "ServerResult.h"
#include "SqlDialect.h"
#include "base/VolumetraError.h"

#include <QMutex>
#include <QSet>
#include <QSqlError>

namespace Sql {

namespace {
[[noreturn]] void Raise(const QSqlError &error) { throw EDatabaseError(SqlDialect::ErrorText(error)); }

// The connections with an open Transaction.
QSet<QString> &OpenTransactions() {
    static QSet<QString> names;
    return names;
}

QMutex &OpenTransactionsLock() {
    static QMutex lock;
    return lock;
}

bool InTransaction(const QSqlDatabase &db) {
    const QMutexLocker locker(&OpenTransactionsLock());
    return OpenTransactions().contains(db.connectionName());
}

void MarkTransaction(const QSqlDatabase &db, bool open) {
    const QMutexLocker locker(&OpenTransactionsLock());
    if (open)
        OpenTransactions().insert(db.connectionName());
    else
        OpenTransactions().remove(db.connectionName());
}
} // namespace

QSqlQuery Exec(const QSqlDatabase &db, const QString &text, const QVariantList &values) {
    // On the server one round trip through libpq, on a connection made again if the server had
    // ended it.
    if (SqlDialect::IsPostgres(db)) {
        if (ServerResult::Lost(db)) {
            // A transaction on a lost connection is gone with it: its remaining statements must not
            // run on a new one, each committed on its own.
            if (InTransaction(db))
                throw EDatabaseError(QStringLiteral("The connection to the database server was lost; this change "
                                                    "was not saved."));
            Database::Reconnect(db);
        }
        return ServerResult::Exec(db, text, values);
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(text))
        Raise(query.lastError());
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        Raise(query.lastError());
    return query;
}

bool ConnectionLost(const QSqlDatabase &db) { return SqlDialect::IsPostgres(db) && ServerResult::Lost(db); }

bool Reconnect(const QSqlDatabase &db) {
    if (!ConnectionLost(db))
        return true;
    try {
        Database::Reconnect(db);
        return true;
    } catch (const VolumetraError &) {
        return false;
    }
}

QVariant Value(const QSqlQuery &query, int column) {
    const QVariant value = query.value(column);
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(DbDate::ToText(value.toDateTime()));
    return value;
}

QVariant Scalar(const QSqlDatabase &db, const QString &text, const QVariantList &values) {
    QSqlQuery query = Exec(db, text, values);
    return query.next() ? Value(query, 0) : QVariant();
}

QString Identifier(const QString &column) {
    static const QStringList keywords = {QStringLiteral("number"), QStringLiteral("timestamp"), QStringLiteral("key"),
                                         QStringLiteral("value"), QStringLiteral("precision")};
    return keywords.contains(column.toLower()) ? '"' + column + '"' : column;
}

Transaction::Transaction(QSqlDatabase db) : m_db(std::move(db)) {
    // The driver's own BEGIN is deferred; COMMIT and ROLLBACK stay the driver's. SqlDialect gives
    // the server the same single writer.
    if (SqlDialect::IsPostgres(m_db)) {
        if (ServerResult::Lost(m_db))
            Database::Reconnect(m_db);
        // Sent with the first statement, saving a round trip; a refused lock ends the transaction
        // through the rollback of this object.
        ServerResult::BeginLater(m_db);
    } else {
        Exec(m_db, QStringLiteral("BEGIN IMMEDIATE"));
    }
    m_open = true;
    MarkTransaction(m_db, true);
}

Transaction::~Transaction() { rollback(); }

void Transaction::rollback() {
    if (m_open) {
        // A transaction that ran nothing was never begun on the server.
        if (!(SqlDialect::IsPostgres(m_db) && ServerResult::EndPending(m_db)))
            m_db.rollback();
        MarkTransaction(m_db, false);
    }
    m_open = false;
}

void Transaction::commit() {
    if (SqlDialect::IsPostgres(m_db) && ServerResult::EndPending(m_db)) {
        m_open = false;
        MarkTransaction(m_db, false);
        return;
    }
    if (!m_db.commit()) {
        // The server ends a transaction whose commit fails; the file keeps it open for the rollback.
        if (SqlDialect::IsPostgres(m_db)) {
            m_open = false;
            MarkTransaction(m_db, false);
        }
        Raise(m_db.lastError());
    }
    m_open = false;
    MarkTransaction(m_db, false);
}

} // namespace Sql
