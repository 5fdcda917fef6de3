#include "PipetteFilterModel.h"

#include "PipetteOverview.h"
#include "PipetteOverviewModel.h"

void PipetteFilterModel::setFilterText(const QString &text) {
    if (text.isEmpty())
        m_pattern.reset();
    else
        m_pattern.emplace(PipetteOverview::FilterPattern(text));
    invalidateFilter();
}

bool PipetteFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const {
    if (!m_pattern)
        return true;
    const auto *model = static_cast<const PipetteOverviewModel *>(sourceModel());
    const RecordSet &rows = model->rows();
    return PipetteOverview::FilterAccepts(*m_pattern,
                                          rows.value(sourceRow, QStringLiteral("ManufacturerDisplay")).toString(),
                                          rows.value(sourceRow, QStringLiteral("name_serial_no")).toString(),
                                          rows.value(sourceRow, QStringLiteral("inventory_no")).toString());
}
