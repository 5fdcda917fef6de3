// Writing a list into a spreadsheet file (Office Open XML, one sheet "Sheet1"): a bold, frozen
// header row of the sanitised column titles, then one row per list row, numbers as numbers and
// dates as dates, every column as wide as its content.
#pragma once

#include <QAbstractItemModel>
#include <QDateTime>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace SpreadsheetExport {
// The column title as a spreadsheet column name: "[" becomes "(", "]" becomes ")", "." goes.
QString SanitiseTitle(const QString &title);
// "2024-03-07 14-05-09  Volumetra Export.xlsx" for 7 March 2024 at 14:05:09 (two blanks).
QString FileName(const QDateTime &at);

// The value of a cell: a number type is written as a number, a date, a date-time or a text in the
// database's date form as a date, anything else as its text; null leaves the cell empty.
using CellValue = std::function<QVariant(int row, int column)>;

// Writes the file (replacing one of the same name); throws VolumetraError with the reason when
// the file cannot be written.
void Write(const QString &fileName, const QStringList &titles, int rowCount, const CellValue &value);

// Writes a list model's rows: the given columns in that order (all when empty) under their header
// titles, each cell the model's stored value (edit role) where it gives one, else its text.
void WriteModel(const QString &fileName, const QAbstractItemModel &model, QVector<int> columns = {});
} // namespace SpreadsheetExport
