// "Excel export" of every list window: the list as shown (all its columns, hidden or not, in
// display order; all its rows, in its order) into a new spreadsheet file in the export folder,
// then opened with the desktop's application for it.
#pragma once

#include <QString>

class QTableView;

namespace ExcelTools {
// Writes and opens the file; the file's path. Where the desktop has no application for the file,
// the user is told where it was written. The grid's current row and selection stay as they are.
QString ExportGridToSpreadsheet(QTableView *grid);
} // namespace ExcelTools
