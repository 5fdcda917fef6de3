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

    explicit RecordSetModel(QVector<Column> columns, QObject *parent = nullptr);

    void setRows(RecordSet rows);
    const RecordSet &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The style of the program's grids: black text, the selected row light blue.
    static QString GridStyleSheet();

private:
    QVector<Column> m_columns;
    QVector<int> m_fieldIndex;
    RecordSet m_rows;
};
