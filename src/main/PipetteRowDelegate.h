#pragma once

#include <QStyledItemDelegate>

// Paints every cell in its row's colour, selected or not, with black text.
class PipetteRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
