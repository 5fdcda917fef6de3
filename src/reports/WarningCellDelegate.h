// Paints the cells of a list: light blue when selected, white otherwise, and light red where the
// list's rule marks a cell as a warning.
#pragma once

#include <QStyledItemDelegate>
#include <functional>

class WarningCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    WarningCellDelegate(std::function<bool(const QModelIndex &)> warning, QObject *parent = nullptr)
        : QStyledItemDelegate(parent), m_warning(std::move(warning)) {}
    static QColor CellColour(bool warning, bool selected);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    std::function<bool(const QModelIndex &)> m_warning;
};
