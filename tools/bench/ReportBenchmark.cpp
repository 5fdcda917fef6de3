// The list export and the due-list printout at size, each next to a bare baseline measured in the
// same run, with the ratio:
// - the spreadsheet export of a 10,000-row list (the grid model read cell by cell, types kept)
//   against libxlsxwriter writing the same cells from plain arrays;
// - the due-list printout of a department of 2,000 pipettes (query, layout, PDF) against the band
//   engine printing the same rows, already in memory, to the same kind of PDF.
// The database is made once in VOLUMETRA_REPORT_BENCH_DB (default
// /tmp/volumetra-bench/report/Volumetra.db) and reused.
#include "ConsoleMessageService.h"
#include "LargeDatabase.h"
#include "base/Services.h"
#include "db/Database.h"
#include "db/DbDate.h"
#include "reports/DueList.h"
#include "reports/DueListReport.h"
#include "reports/ListReport.h"
#include "reports/SpreadsheetExport.h"
#include "widgets/RecordSetModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include <xlsxwriter.h>

namespace {
// An empty or unset variable falls back to the default path.
QString BenchFile() {
    const QString file = qEnvironmentVariable("VOLUMETRA_REPORT_BENCH_DB");
    return file.isEmpty() ? QStringLiteral("/tmp/volumetra-bench/report/Volumetra.db") : file;
}

// The median of the runs' times in milliseconds; the two sides run alternately so that both meet
// the same machine load.
std::pair<double, double> Measure(int runs, const std::function<void()> &subject, const std::function<void()> &bare) {
    // a collects the subject's times and b the baseline's, one entry per run.
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        subject();
        a.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        bare();
        b.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    // Takes the middle element, or the upper of the two middle ones when runs is even, e.g. index
    // 2 of 4. runs must be at least 1, which main ensures.
    return {a[a.size() / 2], b[b.size() / 2]};
}

// Prints both medians and their quotient subject / bare, e.g. 150 ms against 100 ms prints ratio
// 1.50.
void Report(const char *what, std::pair<double, double> times, const char *bareWhat) {
    std::printf("%-44s %9.1f ms\n%-44s %9.1f ms\nratio %.2f\n\n", what, times.first, bareWhat, times.second,
                times.first / times.second);
}

// A list of 10,000 rows of the kinds a list shows: ids, names, volumes, counts, dates, texts.
RecordSet LargeList(const QSqlDatabase &db) {
    // A recursive CTE counts i from 1 to 10,000, and each column is derived from i. For example, i
    // = 9 gives volume 9 × 20 + 0.5 = 180.5, 10 channels and status Inactive. Months run from 1 to
    // 12 and days from 1 to 28, so every date is valid.
    return RecordSet::Load(
        db, QStringLiteral(R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
SELECT i AS id, 'Pipette ' || i AS name, 'INV-' || printf('%05d', i) AS inventory,
       (i % 50) * 20.0 + 0.5 AS volume, 1 + i % 12 AS channels,
       printf('2026-%02d-%02d 00:00:00.000', 1 + i % 12, 1 + i % 28) AS next_check,
       'Lab ' || (i % 7) AS lab, IIF(i % 9 = 0, 'Inactive', 'Active') AS status FROM n)"));
}

// Writes the same sheet layout as the export: a bold title row frozen at the top, then one row per
// date entry. Columns 0, 3 and 4 are numbers, column 5 is a date in yyyy-mm-dd, the rest are
// strings, and every column is 14 wide. text and numbers must have at least as many entries as
// dates.
void BareXlsx(const QString &file, const std::vector<std::string> &titles,
              const std::vector<std::vector<std::string>> &text, const std::vector<std::vector<double>> &numbers,
              const std::vector<lxw_datetime> &dates) {
    lxw_workbook *workbook = workbook_new(QFile::encodeName(file).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Sheet1");
    lxw_format *bold = workbook_add_format(workbook);
    format_set_bold(bold);
    lxw_format *date = workbook_add_format(workbook);
    format_set_num_format(date, "yyyy-mm-dd");
    for (size_t c = 0; c < titles.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), titles[c].c_str(), bold);
    worksheet_freeze_panes(sheet, 1, 0);
    for (size_t r = 0; r < dates.size(); ++r) {
        // Row 0 holds the titles, so data row r is written to sheet row r + 1.
        const lxw_row_t row = lxw_row_t(r + 1);
        worksheet_write_number(sheet, row, 0, numbers[r][0], nullptr);
        worksheet_write_string(sheet, row, 1, text[r][0].c_str(), nullptr);
        worksheet_write_string(sheet, row, 2, text[r][1].c_str(), nullptr);
        worksheet_write_number(sheet, row, 3, numbers[r][1], nullptr);
        worksheet_write_number(sheet, row, 4, numbers[r][2], nullptr);
        // Copied because worksheet_write_datetime takes a non-const pointer.
        lxw_datetime d = dates[r];
        worksheet_write_datetime(sheet, row, 5, &d, date);
        worksheet_write_string(sheet, row, 6, text[r][2].c_str(), nullptr);
        worksheet_write_string(sheet, row, 7, text[r][3].c_str(), nullptr);
    }
    for (size_t c = 0; c < titles.size(); ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), 14, nullptr);
    // Closing the workbook is what writes the file, so it belongs inside the timed part.
    workbook_close(workbook);
}

// Every call makes its own writer at 300 dpi, so both sides of a comparison pay the same setup
// cost.
void PrintPdf(const QString &file, const std::function<void(QPdfWriter &)> &print) {
    QPdfWriter writer(file);
    writer.setResolution(300);
    print(writer);
}
} // namespace

int main(int argc, char **argv) {
    // Without an explicit platform, widgets render offscreen, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ConsoleMessageService messages;
    Services::setMessages(&messages);
    // The optional first argument sets the run count. A non-number or a value below 1 gives 1, and
    // without it there are 5 runs.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    // The parent directory must exist before Ensure creates the file.
    QDir().mkpath(QFileInfo(BenchFile()).absolutePath());
    LargeDatabase::Size size;
    // 2,500 pipettes with 2,000 in the first department leave 500 for the second. One check and
    // one weighing each keep generation short, since only the pipettes matter here.
    size.departments = 2;
    size.pipettesInFirst = 2000;
    size.pipettes = 2500;
    size.checksPerPipette = 1;
    size.weighingsPerCheck = 1;
    const int department = LargeDatabase::Ensure(BenchFile(), size);
    const QString connection = QStringLiteral("report-bench");
    const QSqlDatabase db = Database::Open(BenchFile(), connection, true);
    QTemporaryDir out;

    // The export.
    RecordSetModel model({{"ID", "id", true},
                          {"Name", "name", false},
                          {"Inventory no.", "inventory", false},
                          {"Volume [\u00b5l]", "volume", true},
                          {"Channels", "channels", true},
                          {"Next check", "next_check", false},
                          {"Laboratory", "lab", false},
                          {"Status", "status", false}});
    // The grid model is filled once, and both sides then read the same 10,000 rows.
    model.setRows(LargeList(db));
    std::vector<std::string> titles;
    for (int c = 0; c < model.columnCount(); ++c)
        titles.push_back(model.headerData(c, Qt::Horizontal).toString().toStdString());
    std::vector<std::vector<std::string>> text;
    std::vector<std::vector<double>> numbers;
    std::vector<lxw_datetime> dates;
    const RecordSet &rows = model.rows();
    // Converts the rows into plain arrays before timing, so the bare side measures only the
    // writing. The column indexes follow LargeList's select order: 0 id, 1 name, 2 inventory, 3
    // volume, 4 channels, 5 next check, 6 lab and 7 status.
    for (int r = 0; r < rows.rowCount(); ++r) {
        text.push_back({rows.value(r, 1).toString().toStdString(), rows.value(r, 2).toString().toStdString(),
                        rows.value(r, 6).toString().toStdString(), rows.value(r, 7).toString().toStdString()});
        numbers.push_back({rows.value(r, 0).toDouble(), rows.value(r, 3).toDouble(), rows.value(r, 4).toDouble()});
        const QDate d = DbDate::DateOf(rows.value(r, 5));
        // Only the date part is kept, and the time fields are zero.
        dates.push_back({d.year(), d.month(), d.day(), 0, 0, 0});
    }
    const auto exportTimes = Measure(
        runs, [&] { SpreadsheetExport::WriteModel(out.filePath("export.xlsx"), model); },
        [&] { BareXlsx(out.filePath("bare.xlsx"), titles, text, numbers, dates); });
    std::printf("%d rows x %d columns\n", model.rowCount(), model.columnCount());
    Report("export of the list (SpreadsheetExport::WriteModel)", exportTimes, "bare libxlsxwriter, same cells");

    // The due list: every pipette of the department within the window, so all 2,000 print.
    DueListReport::Input in;
    in.departmentId = department;
    in.departmentName = QStringLiteral("Benchmark department");
    in.programTitle = QStringLiteral("Volumetra");
    in.days = 100000;
    // Loaded once, outside any timing, to give the bare side its rows in memory.
    const QList<DueList::Row> dueRows = DueList::Load(db, department, in.days);
    ListReport::Content content;
    content.header = {QImage(), in.departmentName, true};
    content.programTitle = in.programTitle;
    content.printedAt = QDateTime::currentDateTime();
    content.title = QStringLiteral("Pipettes due for checking");
    // Ten columns of width 19 each, in the order in which each row's cells are appended below.
    for (const char *title : {"Next due date", "Due in", "Manufacturer", "Name / serial no.", "Inventory no.", "Volume",
                              "Channels", "Type", "Laboratory", "Operator"})
        content.columns.append({QString::fromUtf8(title), 19});
    const QLocale locale;
    // Dates use the default locale's short format, and volumes print up to 15 significant digits.
    for (const DueList::Row &r : dueRows)
        content.rows.append({locale.toString(r.nextCheckDate, QLocale::ShortFormat), r.dueDaysDisplay, r.manufacturer,
                             r.nameSerialNo, r.inventoryNo, locale.toString(r.endVolume, 'g', 15),
                             QString::number(r.channels), r.pipetteType, r.lab, r.operatorInitials});
    int pages = 0;
    const auto dueTimes = Measure(
        runs,
        [&] {
            // The report is built inside the timed lambda, so its own loading and layout count
            // toward the subject's time.
            DueListReport report(db, in);
            PrintPdf(out.filePath("due.pdf"), [&](QPdfWriter &w) { report.Print(w); });
        },
        [&] {
            // The baseline sets up the page the same way and prints the in-memory content through
            // the band engine only.
            PrintPdf(out.filePath("bare-due.pdf"), [&](QPdfWriter &w) {
                BandReport::SetUpPage(w);
                ListReport::Build(w, content).Print(w);
            });
        });
    // A separate untimed pass prepares the layout just to count the pages for the summary line.
    PrintPdf(out.filePath("pages.pdf"), [&](QPdfWriter &w) {
        BandReport::SetUpPage(w);
        pages = ListReport::Build(w, content).Prepare(w);
    });
    std::printf("%d due pipettes on %d pages\n", int(dueRows.size()), pages);
    Report("due-list printout (DueListReport)", dueTimes, "band engine, same rows in memory");
    Database::Close(connection);
    return 0;
}
