#include "ActiveRowDelegate.h"

#include "RecordSetModel.h"

#include <QPainter>

QColor ActiveRowDelegate::RowColour(bool active, bool selected) {
    if (active)
        return selected ? QColor(189, 211, 239) : QColor(Qt::white);
    return selected ? QColor(236, 212, 219) : QColor(255, 223, 221);
}

void ActiveRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    QStyleOptionViewItem opt(option);
    const bool selected = opt.state & QStyle::State_Selected;
    const QColor colour = index.data(RecordSetModel::WarningRole).toBool()
                              ? (selected ? QColor(218, 144, 162) : QColor(255, 153, 153))
                              : RowColour(index.data(RecordSetModel::ActiveRole).toBool(), selected);
    painter->fillRect(opt.rect, colour);
    opt.state &= ~QStyle::State_Selected;
    opt.state &= ~QStyle::State_HasFocus;
    opt.palette.setColor(QPalette::Text, Qt::black);
    QStyledItemDelegate::paint(painter, opt, index);
}
