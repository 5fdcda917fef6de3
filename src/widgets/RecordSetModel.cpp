#include "RecordSetModel.h"
#include "base/NumberText.h"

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

void RecordSetModel::mergeRows(const RecordSet &rows, const QString &keyField) {
    if (m_rows.columnCount() == 0) {
        setRows(rows);
        return;
    }
    const int key = m_rows.indexOf(keyField);
    const int fromKey = rows.indexOf(keyField);
    for (int r = 0; r < rows.rowCount(); ++r) {
        // Changed rows are the newest ones, so the search starts at the end.
        int shown = m_rows.rowCount() - 1;
        while (shown >= 0 && m_rows.value(shown, key) != rows.value(r, fromKey))
            --shown;
        if (shown >= 0) {
            m_rows.ReplaceRow(shown, rows, r);
            emit dataChanged(index(shown, 0), index(shown, columnCount() - 1));
        } else {
            beginInsertRows(QModelIndex(), m_rows.rowCount(), m_rows.rowCount());
            m_rows.AppendRow(rows, r);
            endInsertRows();
        }
    }
}

void RecordSetModel::appendRows(const RecordSet &rows) {
    if (m_rows.columnCount() == 0) {
        setRows(rows);
        return;
    }
    if (rows.isEmpty())
        return;
    beginInsertRows(QModelIndex(), m_rows.rowCount(), m_rows.rowCount() + rows.rowCount() - 1);
    for (int r = 0; r < rows.rowCount(); ++r)
        m_rows.AppendRow(rows, r);
    endInsertRows();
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
    // The stored value itself, for those who need its type (the spreadsheet export).
    if (role == Qt::EditRole) {
        const int field = m_fieldIndex[index.column()];
        return field < 0 ? QVariant() : m_rows.value(index.row(), field);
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
