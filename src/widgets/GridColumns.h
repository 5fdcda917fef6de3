// Column widths of the program's grids: fitted to their content, but never wider than a cap, so
// one long value (a 255-character inventory number) cannot push the other columns off the screen.
// The full text stays in the cell's tooltip. Sizing reads a sample of rows, not every row: the
// rows on screen and those around them are what a user sees.
#pragma once

class QTableView;

namespace GridColumns {
constexpr int MaximumWidth = 320;
// Rows read beyond the visible ones when sizing.
constexpr int SampleRows = 60;

void FitToContents(QTableView *grid, int maximumWidth = MaximumWidth);
// Back to the first column with the current row in view; a reload or a switch of department must
// not leave the grid scrolled sideways.
void ScrollHome(QTableView *grid);
} // namespace GridColumns
