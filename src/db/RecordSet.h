// The rows of a query, read at once: column names and values. Screens and reports read rows by
// column name (the aliases of their statements).
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QVector>

class RecordSet {
public:
    static RecordSet Load(const QSqlDatabase &db, const QString &text, const QVariantList &values = {});
    // The same rows as Load, read straight from the SQLite connection under it, without the
    // generic SQL layer's bookkeeping per value: for the large lists a user waits for.
    static RecordSet LoadDirect(const QSqlDatabase &db, const QString &text, const QVariantList &values = {});

    int columnCount() const { return int(m_fields.size()); }
    int rowCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const QStringList &fields() const { return m_fields; }
    // The index of a column (first match, ignoring case), -1 when absent.
    int indexOf(const QString &field) const;
    QVariant value(int row, int column) const { return m_rows.at(row).at(column); }
    QVariant value(int row, const QString &field) const;
    // One row as column name and value; empty for a row that is not there.
    QVariantMap RowMap(int row) const;

    // Rows of another load of the same statement, so a grid can take what changed instead of
    // reloading everything.
    void AppendRow(const RecordSet &from, int fromRow) { m_rows.append(from.m_rows.at(fromRow)); }
    void ReplaceRow(int row, const RecordSet &from, int fromRow) { m_rows[row] = from.m_rows.at(fromRow); }

private:
    static RecordSet Read(const QSqlDatabase &db, const QString &text, QSqlQuery &query);

    QStringList m_fields;
    QVector<QVector<QVariant>> m_rows;
};
