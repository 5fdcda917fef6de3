#include "PipetteOverviewModel.h"
#include "base/NumberText.h"

#include "PipetteOverview.h"

#include <QLocale>

namespace {
struct ColumnDef {
    const char *title;
    const char *field;
    bool rightAligned;
};
const ColumnDef kColumns[PipetteOverviewModel::ColumnCount] = {
    {"Validity", "ValidityDisplay", false},
    {"Last check", "LastCheckDateDisplay", false},
    {"Last result", "LastCheckResultDisplay", false},
    {"Next check in", "DueDaysDisplay", true},
    {"Manufacturer", "ManufacturerDisplay", false},
    {"Name / serial number", "name_serial_no", false},
    {"Inventory number", "inventory_no", false},
    {"Volume", "end_volume", true},
    {"Channels", "channels", false},
    {"Type", "Pipette_typeDisplay", false},
    {"Laboratory", "LabDisplay", false},
    {"Operator", "OperatorDisplay", false},
    {"Method", "method_name", false},
    {"Status", "StatusDisplay", false},
    {"Notes", "DescriptionDisplay", false},
};

} // namespace

PipetteOverviewModel::PipetteOverviewModel(QObject *parent) : QAbstractTableModel(parent) {
    std::fill(std::begin(m_fieldIndex), std::end(m_fieldIndex), -1);
}

void PipetteOverviewModel::setRows(RecordSet rows) {
    beginResetModel();
    m_rows = std::move(rows);
    for (int c = 0; c < ColumnCount; ++c)
        m_fieldIndex[c] = m_rows.indexOf(QLatin1String(kColumns[c].field));
    m_validityIndex = m_rows.indexOf(QStringLiteral("Validity"));
    m_dueDaysIndex = m_rows.indexOf(QStringLiteral("DueDays"));
    m_lastCheckIndex = m_rows.indexOf(QStringLiteral("LastCheckDate"));
    m_idIndex = m_rows.indexOf(QStringLiteral("PipetteId"));
    m_kinds.resize(m_rows.rowCount());
    for (int r = 0; r < m_rows.rowCount(); ++r)
        m_kinds[r] = int(PipetteOverview::Classify(m_rows.value(r, m_validityIndex), m_rows.value(r, m_dueDaysIndex),
                                                   m_reminderLimit));
    endResetModel();
}

void PipetteOverviewModel::setReminderLimit(int days) {
    if (days == m_reminderLimit)
        return;
    m_reminderLimit = days;
    if (!m_rows.isEmpty())
        setRows(m_rows);
}

int PipetteOverviewModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows.rowCount(); }

int PipetteOverviewModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant PipetteOverviewModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid())
        return QVariant();
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: { // the full text of a cell that a capped column cuts
        const int field = m_fieldIndex[index.column()];
        return field < 0 ? QVariant() : QVariant(NumberText::Display(m_rows.value(row, field)));
    }
    case Qt::EditRole: {
        // The stored value behind the shown text (the spreadsheet export keeps numbers and dates):
        // the day count and the date behind their display texts.
        int field = m_fieldIndex[index.column()];
        if (index.column() == NextCheckIn)
            field = m_dueDaysIndex;
        else if (index.column() == LastCheck)
            field = m_lastCheckIndex;
        return field < 0 ? QVariant() : m_rows.value(row, field);
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (kColumns[index.column()].rightAligned ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::ForegroundRole:
        return QColor(Qt::black);
    case RowKindRole:
        return m_kinds.at(row);
    case PipetteIdRole:
        return m_rows.value(row, m_idIndex);
    default:
        return QVariant();
    }
}

QVariant PipetteOverviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromUtf8(kColumns[section].title);
    return QAbstractTableModel::headerData(section, orientation, role);
}
