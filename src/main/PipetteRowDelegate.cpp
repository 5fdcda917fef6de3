#include "PipetteRowDelegate.h"

#include "PipetteOverview.h"
#include "PipetteOverviewModel.h"

#include <QPainter>

void PipetteRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const bool selected = opt.state & QStyle::State_Selected;
    const auto kind = PipetteOverview::RowKind(index.data(PipetteOverviewModel::RowKindRole).toInt());
    painter->fillRect(opt.rect, PipetteOverview::RowColour(kind, selected));
    opt.state &= ~QStyle::State_Selected;
    opt.state &= ~QStyle::State_HasFocus;
    opt.backgroundBrush = Qt::NoBrush;
    opt.palette.setColor(QPalette::Text, Qt::black);
    QStyledItemDelegate::paint(painter, opt, index);
}
