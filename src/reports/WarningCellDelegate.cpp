#include "WarningCellDelegate.h"

#include <QPainter>

QColor WarningCellDelegate::CellColour(bool warning, bool selected) {
    if (warning)
        return selected ? QColor(218, 144, 162) : QColor(255, 153, 153);
    return selected ? QColor(189, 211, 239) : QColor(Qt::white);
}

void WarningCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    QStyleOptionViewItem opt(option);
    const bool selected = opt.state & QStyle::State_Selected;
    painter->fillRect(opt.rect, CellColour(m_warning && m_warning(index), selected));
    opt.state &= ~QStyle::State_Selected;
    opt.state &= ~QStyle::State_HasFocus;
    opt.palette.setColor(QPalette::Text, Qt::black);
    QStyledItemDelegate::paint(painter, opt, index);
}
