// Paints the rows of a master-data list by their record's state: active white, inactive light
// red, each a shade of blue when selected.
#pragma once

#include <QStyledItemDelegate>

class ActiveRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static QColor RowColour(bool active, bool selected);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
