#include "GridColumns.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace GridColumns {

void FitToContents(QTableView *grid, int maximumWidth) {
    QHeaderView *header = grid->horizontalHeader();
    header->setResizeContentsPrecision(SampleRows);
    grid->resizeColumnsToContents();
    for (int c = 0; c < header->count(); ++c)
        if (header->sectionSize(c) > maximumWidth)
            header->resizeSection(c, maximumWidth);
}

void ScrollHome(QTableView *grid) {
    grid->horizontalScrollBar()->setValue(0);
    const QModelIndex current = grid->currentIndex();
    if (current.isValid())
        grid->scrollTo(current.siblingAtColumn(0));
}

} // namespace GridColumns
