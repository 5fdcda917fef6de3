#include "Sql.h"

#include "app/VolumetraError.h"

#include <QSqlError>

namespace Sql {

namespace {
[[noreturn]] void Raise(const QSqlError &error) {
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.text();
    throw EDatabaseError(text);
}
} // namespace

QSqlQuery Exec(const QSqlDatabase &db, const QString &text, const QVariantList &values) {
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

QVariant Scalar(const QSqlDatabase &db, const QString &text, const QVariantList &values) {
    QSqlQuery query = Exec(db, text, values);
    return query.next() ? query.value(0) : QVariant();
}

QString Identifier(const QString &column) {
    static const QStringList keywords = {QStringLiteral("number"), QStringLiteral("timestamp"), QStringLiteral("key"),
                                         QStringLiteral("value"), QStringLiteral("precision")};
    return keywords.contains(column.toLower()) ? '"' + column + '"' : column;
}

Transaction::Transaction(QSqlDatabase db) : m_db(std::move(db)) {
    if (m_db.driverName() == QLatin1String("QSQLITE")) {
        // The driver's own BEGIN is deferred; COMMIT and ROLLBACK stay the driver's.
        Exec(m_db, QStringLiteral("BEGIN IMMEDIATE"));
    } else if (!m_db.transaction()) {
        Raise(m_db.lastError());
    }
    m_open = true;
}

Transaction::~Transaction() {
    if (m_open)
        m_db.rollback();
}

void Transaction::rollback() {
    if (m_open)
        m_db.rollback();
    m_open = false;
}

void Transaction::commit() {
    if (!m_db.commit())
        Raise(m_db.lastError());
    m_open = false;
}

} // namespace Sql
