// A read-only grid model over the rows of a query: columns declared once with their title, the
// alias they show and their alignment.
#pragma once

#include "db/RecordSet.h"

#include <QAbstractTableModel>
#include <QVector>

class RecordSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString title;
        QString field;
        bool rightAligned = false;
    };

    // Whether a row's record is active, from the column named by setActiveField.
    static constexpr int ActiveRole = Qt::UserRole + 10;
    // Whether an active row is marked as a warning, from the column named by setWarningField.
    static constexpr int WarningRole = Qt::UserRole + 11;

    explicit RecordSetModel(QVector<Column> columns, QObject *parent = nullptr);
    void setActiveField(const QString &field) { m_activeField = field; }
    void setWarningField(const QString &field) { m_warningField = field; }

    void setRows(RecordSet rows);
    // Takes rows of the same statement that were added or changed: a row whose key field matches
    // a shown row replaces it, any other is appended. Shown rows are not reloaded.
    void mergeRows(const RecordSet &rows, const QString &keyField);
    // Appends rows of the same statement after the shown ones.
    void appendRows(const RecordSet &rows);
    const RecordSet &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVector<Column> m_columns;
    QVector<int> m_fieldIndex;
    QString m_activeField;
    int m_activeIndex = -1;
    QString m_warningField;
    int m_warningIndex = -1;
    RecordSet m_rows;
};
