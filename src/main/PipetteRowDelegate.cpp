#include "PipetteRowDelegate.h"

#include "PipetteOverview.h"
#include "PipetteOverviewModel.h"

#include <QPainter>

void PipetteRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    // The row colour is painted here, not given as the model's background, because the base class
    // would paint that over it without regard to the selection.
    QStyleOptionViewItem opt(option);
    const bool selected = opt.state & QStyle::State_Selected;
    const auto kind = PipetteOverview::RowKind(index.data(PipetteOverviewModel::RowKindRole).toInt());
    painter->fillRect(opt.rect, PipetteOverview::RowColour(kind, selected));
    opt.state &= ~QStyle::State_Selected;
    opt.state &= ~QStyle::State_HasFocus;
    opt.palette.setColor(QPalette::Text, Qt::black);
    QStyledItemDelegate::paint(painter, opt, index);
}
