#include "RecordSet.h"

#include "Sql.h"
#include "SqlDialect.h"

#include <QSqlRecord>

RecordSet RecordSet::Load(const QSqlDatabase &db, const QString &text, const QVariantList &values) {
    QSqlQuery query = Sql::Exec(db, text, values);
    RecordSet result;
    const QSqlRecord record = query.record();
    const int columns = record.count();
    result.m_fields = SqlDialect::FieldNames(db, text, record);
    while (query.next()) {
        QVector<QVariant> row(columns);
        for (int i = 0; i < columns; ++i)
            row[i] = Sql::Value(query, i);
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
    return column < 0 ? QVariant() : m_rows.at(row).at(column);
}

QVariantMap RecordSet::RowMap(int row) const {
    QVariantMap map;
    if (row < 0 || row >= rowCount())
        return map;
    for (int c = 0; c < columnCount(); ++c)
        map.insert(m_fields.at(c), m_rows.at(row).at(c));
    return map;
}
