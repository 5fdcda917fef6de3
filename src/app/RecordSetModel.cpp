#include "RecordSetModel.h"
#include "app/NumberText.h"

#include <QColor>
#include <QLocale>

RecordSetModel::RecordSetModel(QVector<Column> columns, QObject *parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)), m_fieldIndex(m_columns.size(), -1) {}

void RecordSetModel::setRows(RecordSet rows) {
    beginResetModel();
    m_rows = std::move(rows);
    for (int c = 0; c < m_columns.size(); ++c)
        m_fieldIndex[c] = m_rows.indexOf(m_columns[c].field);
    m_activeIndex = m_activeField.isEmpty() ? -1 : m_rows.indexOf(m_activeField);
    m_warningIndex = m_warningField.isEmpty() ? -1 : m_rows.indexOf(m_warningField);
    endResetModel();
}

int RecordSetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows.rowCount(); }

int RecordSetModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordSetModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid())
        return QVariant();
    // The tooltip holds the full text of a cell that a capped column cuts.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        const int field = m_fieldIndex[index.column()];
        if (field < 0)
            return QVariant();
        return NumberText::Display(m_rows.value(index.row(), field));
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (m_columns[index.column()].rightAligned ? Qt::AlignRight : Qt::AlignLeft));
    if (role == Qt::ForegroundRole)
        return QColor(Qt::black);
    if (role == WarningRole)
        return m_warningIndex >= 0 && m_rows.value(index.row(), m_warningIndex).toInt() != 0;
    if (role == ActiveRole)
        return m_activeIndex < 0 || m_rows.value(index.row(), m_activeIndex).toInt() != 0;
    return QVariant();
}

QVariant RecordSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}
