#include "ExcelTools.h"

#include "SpreadsheetExport.h"
#include "base/Clock.h"
#include "base/MessageService.h"
#include "base/Services.h"
#include "base/Util.h"

#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QTableView>
#include <QUrl>

namespace ExcelTools {

QString ExportGridToSpreadsheet(QTableView *grid) {
    const QHeaderView *header = grid->horizontalHeader();
    // Columns in the order the user sees them; the model is only read, so the current row, the
    // selection and whatever follows them stay untouched.
    QVector<int> columns;
    for (int visual = 0; visual < grid->model()->columnCount(); ++visual) {
        const int logical = header->logicalIndex(visual);
        columns.append(logical < 0 ? visual : logical);
    }
    const QString file =
        QDir(Util::GetExportDirectory()).filePath(SpreadsheetExport::FileName(Services::clock().now()));
    SpreadsheetExport::WriteModel(file, *grid->model(), columns);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        Services::messages().ShowMessage(
            QStringLiteral("The list was exported to the file\n%1\nbut no program is set up to open it.")
                .arg(QDir::toNativeSeparators(file)));
    return file;
}

} // namespace ExcelTools
