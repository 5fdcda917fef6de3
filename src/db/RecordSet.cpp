/*
 * Loads the whole result of a query into memory as field names plus rows of QVariant. Load runs
 * the query through Sql::Exec, and Read copies every value with Sql::Value. LoadDirect skips that
 * work for each value: it reads a PostgreSQL server result directly, or steps an SQLite statement
 * on the driver's native handle. It falls back to Load or Read when neither applies. Afterwards
 * indexOf, value and RowMap look values up by field name.
 */
#include "RecordSet.h"

#include "ServerResult.h"
#include "Sql.h"
#include "SqlDialect.h"

#include "base/VolumetraError.h"

#include <QSqlDriver>
#include <QSqlRecord>
#include <sqlite3.h>

RecordSet RecordSet::Load(const QSqlDatabase &db, const QString &text, const QVariantList &values) {
    QSqlQuery query = Sql::Exec(db, text, values);
    return Read(db, text, query);
}

RecordSet RecordSet::Read(const QSqlDatabase &db, const QString &text, QSqlQuery &query) {
    RecordSet result;
    const QSqlRecord record = query.record();
    const int columns = record.count();
    // Names come from SqlDialect::FieldNames, which is given the statement text as well as the
    // record.
    result.m_fields = SqlDialect::FieldNames(db, text, record);
    while (query.next()) {
        QVector<QVariant> row(columns);
        for (int i = 0; i < columns; ++i)
            row[i] = Sql::Value(query, i);
        result.m_rows.append(std::move(row));
    }
    return result;
}

namespace {
// Frees the statement however the reading ends.
struct Statement {
    // Null until prepare succeeds. sqlite3_finalize does nothing on a null handle, so the
    // destructor is harmless after a failed prepare.
    sqlite3_stmt *handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

// Throws with the connection's latest SQLite message; a Statement in scope is finalized during
// unwinding.
[[noreturn]] void Raise(sqlite3 *db) { throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(db))); }

void Bind(sqlite3 *db, sqlite3_stmt *statement, int index, const QVariant &value) {
    int rc = SQLITE_OK;
    // A null of any type binds as NULL, before its type is looked at.
    if (value.isNull()) {
        rc = sqlite3_bind_null(statement, index);
    } else {
        switch (value.metaType().id()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(statement, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            // Every integer kind is bound as a 64-bit integer.
            rc = sqlite3_bind_int64(statement, index, value.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(statement, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes; the copy is needed because the local
            // array is gone before the statement steps.
            rc = sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // Every other type, dates included, is bound as its UTF-8 text.
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        Raise(db);
}
} // namespace

RecordSet RecordSet::LoadDirect(const QSqlDatabase &db, const QString &text, const QVariantList &values) {
    if (SqlDialect::IsPostgres(db)) {
        // Read straight from the server's result, without QSqlQuery's bookkeeping per value.
        QSqlQuery query = Sql::Exec(db, text, values);
        const auto *rows = dynamic_cast<const ServerResult *>(query.result());
        // A result that is not a ServerResult still gets the ordinary read.
        if (!rows)
            return Read(db, text, query);
        RecordSet result;
        const int columns = rows->columns();
        result.m_fields = SqlDialect::FieldNames(db, text, rows->fields());
        result.m_rows.reserve(rows->rows());
        for (int r = 0; r < rows->rows(); ++r) {
            QVector<QVariant> row(columns);
            for (int c = 0; c < columns; ++c)
                row[c] = rows->valueAt(r, c);
            result.m_rows.append(std::move(row));
        }
        return result;
    }
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // With no driver, or with a handle of another type, the ordinary path runs.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return Load(db, text, values);
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.data());
    const QByteArray sql = text.toUtf8();
    Statement statement;
    if (sqlite3_prepare_v2(connection, sql.constData(), int(sql.size()), &statement.handle, nullptr) != SQLITE_OK)
        Raise(connection);
    // SQLite numbers its parameters from 1, so value i binds to position i + 1.
    for (int i = 0; i < values.size(); ++i)
        Bind(connection, statement.handle, i + 1, values.at(i));
    RecordSet result;
    const int columns = sqlite3_column_count(statement.handle);
    // Here the names are SQLite's own column names; they do not pass through
    // SqlDialect::FieldNames.
    for (int i = 0; i < columns; ++i)
        result.m_fields << QString::fromUtf8(sqlite3_column_name(statement.handle, i));
    for (;;) {
        const int rc = sqlite3_step(statement.handle);
        if (rc == SQLITE_DONE)
            break;
        // Any step result other than a row or the end, such as busy or an error, throws.
        if (rc != SQLITE_ROW)
            Raise(connection);
        QVector<QVariant> row(columns);
        for (int i = 0; i < columns; ++i) {
            switch (sqlite3_column_type(statement.handle, i)) {
            // Each value keeps the storage type of its cell, not the column's declared type: an
            // integer cell gives a qlonglong.
            case SQLITE_INTEGER:
                row[i] = QVariant(qlonglong(sqlite3_column_int64(statement.handle, i)));
                break;
            case SQLITE_FLOAT:
                row[i] = QVariant(sqlite3_column_double(statement.handle, i));
                break;
            case SQLITE_BLOB:
                row[i] = QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(statement.handle, i)),
                                             sqlite3_column_bytes(statement.handle, i)));
                break;
            case SQLITE_TEXT:
                row[i] =
                    QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement.handle, i)),
                                               sqlite3_column_bytes(statement.handle, i)));
                break;
            default:
                // NULL as Qt's own SQLite driver gives it: a null text, valid but empty, so that
                // callers telling "no value" from "no such column" see the same either way.
                row[i] = QVariant(QMetaType::fromType<QString>());
                break;
            }
        }
        result.m_rows.append(std::move(row));
    }
    return result;
}

int RecordSet::indexOf(const QString &field) const {
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant RecordSet::value(int row, const QString &field) const {
    const int column = indexOf(field);
    // An unknown field gives an invalid QVariant.
    return column < 0 ? QVariant() : m_rows.at(row).at(column);
}

QVariantMap RecordSet::RowMap(int row) const {
    QVariantMap map;
    // A row outside the set gives an empty map.
    if (row < 0 || row >= rowCount())
        return map;
    for (int c = 0; c < columnCount(); ++c)
        map.insert(m_fields.at(c), m_rows.at(row).at(c));
    return map;
}
