// The grid of the main window: the overview rows with the columns, titles and alignment of the
// pipette list, the filter on loaded rows and the row colours.
#pragma once

#include "db/RecordSet.h"

#include <QAbstractTableModel>

class PipetteOverviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Validity,
        LastCheck,
        LastResult,
        NextCheckIn,
        Manufacturer,
        NameSerialNo,
        InventoryNo,
        Volume,
        Channels,
        Type,
        Laboratory,
        Operator,
        Method,
        Status,
        Notes,
        ColumnCount
    };
    // The row's colour class (PipetteOverview::RowKind as int), for the delegate and for tests.
    static constexpr int RowKindRole = Qt::UserRole + 1;
    static constexpr int PipetteIdRole = Qt::UserRole + 2;

    explicit PipetteOverviewModel(QObject *parent = nullptr);

    void setRows(RecordSet rows);
    const RecordSet &rows() const { return m_rows; }
    void setReminderLimit(int days);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    RecordSet m_rows;
    int m_reminderLimit = 7;
    int m_fieldIndex[ColumnCount];
    int m_validityIndex = -1, m_dueDaysIndex = -1, m_idIndex = -1, m_lastCheckIndex = -1;
    QVector<int> m_kinds;
};
