#include "RecordSetFilterModel.h"

#include "RecordSetModel.h"

void RecordSetFilterModel::setFilterText(const QString &text) {
    if (text.isEmpty())
        m_pattern.reset();
    else
        m_pattern.emplace(QLatin1Char('%') + text + QLatin1Char('%'));
    invalidateFilter();
}

bool RecordSetFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const {
    if (!m_pattern)
        return true;
    const RecordSet &rows = static_cast<const RecordSetModel *>(sourceModel())->rows();
    for (const QString &field : m_fields)
        if (m_pattern->matches(rows.value(sourceRow, field).toString()))
            return true;
    return false;
}
