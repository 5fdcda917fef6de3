#pragma once

#include "base/LikePattern.h"

#include <QSortFilterProxyModel>
#include <optional>

// Keeps the rows whose manufacturer, name / serial number or inventory number is LIKE the filter.
class PipetteFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // An empty text removes the filter.
    void setFilterText(const QString &text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    std::optional<LikePattern> m_pattern;
};
