// Filters the loaded rows of a list: a row stays when the text occurs (LIKE '%text%', ignoring
// case, "%" and "_" as wildcards) in any of the given columns.
#pragma once

#include "base/LikePattern.h"

#include <QSortFilterProxyModel>
#include <QStringList>
#include <optional>

class RecordSetFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setFilterFields(const QStringList &fields) { m_fields = fields; }
    // An empty text removes the filter.
    void setFilterText(const QString &text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QStringList m_fields;
    std::optional<LikePattern> m_pattern;
};
