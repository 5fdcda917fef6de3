// "Excel export" of every list window: the list as shown (all its columns, hidden or not, in
// display order; all its rows, in its order) into a new spreadsheet file in the export folder,
// then opened with the desktop's application for it.
#pragma once

#include <QString>
#include <QVector>

class QAbstractItemModel;
class QTableView;

namespace ExcelTools {
// Writes and opens the file; the file's path. Where the desktop has no application for the file,
// the user is told where it was written. The grid's current row and selection stay as they are.
QString ExportGridToSpreadsheet(QTableView *grid);
// Writes the model's rows into the file: the given columns in that order (all when empty), each
// cell the model's stored value (edit role) where it gives one, else its text.
void WriteModel(const QString &fileName, const QAbstractItemModel &model, QVector<int> columns = {});
} // namespace ExcelTools
