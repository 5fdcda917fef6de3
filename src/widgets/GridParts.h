// The read-only grids of the program: whole rows selected one at a time, no row numbers.
#pragma once

#include <QHeaderView>
#include <QTableView>

namespace GridParts {
// With styled true the grid colours its selection itself (black text on light blue); grids whose
// rows a delegate paints pass false.
inline QTableView *NewGrid(QAbstractItemModel *model, const QString &name, QWidget *parent, bool styled = true) {
    auto *grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->setWordWrap(false);
    if (styled)
        grid->setStyleSheet(QStringLiteral("QTableView { background: white; color: black; selection-background-color: "
                                           "rgb(189, 211, 239); selection-color: black; }"));
    return grid;
}
} // namespace GridParts
