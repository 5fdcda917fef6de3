#include "EngineTest.h"
#include "FixtureDatabase.h"
#include "OpenMainWindow.h"
#include "TestMessageService.h"
#include "XlsxSheet.h"
#include "admin/AdministrationArea.h"
#include "admin/BalanceMaintenancePanel.h"
#include "admin/MasterDataListForm.h"
#include "base/Globals.h"
#include "base/VolumetraError.h"
#include "db/Sql.h"
#include "main/MainForm.h"
#include "main/MainWindowReports.h"
#include "reports/SpreadsheetExport.h"

#include <QDesktopServices>
#include <QDir>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
// Excel's day number of a date-time (days since 1899-12-30, the time as a fraction).
double ExcelDay(const QDateTime &t) {
    return QDate(1899, 12, 30).daysTo(t.date()) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

// Stands in for the desktop: records the files it is asked to open, in a temporary folder that
// the exports go to.
class Desktop : public QObject {
    Q_OBJECT
public:
    QTemporaryDir temp;
    QStringList opened;
    QByteArray previousTemp = qgetenv("TMPDIR");

    Desktop() {
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
    }
    ~Desktop() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        qputenv("TMPDIR", previousTemp);
    }
public slots:
    void open(const QUrl &url) { opened << url.toLocalFile(); }
};
} // namespace

class SpreadsheetExportDb : public EngineTest {};

TEST_P(SpreadsheetExportDb, TitlesAndFileName) {
    const struct {
        const char *title;
        const char *column;
    } cases[] = {{"Limit [%] +/-", "Limit (%) +/-"},       {"Check No.", "Check No"},
                 {"Volume [\u00b5l]", "Volume (\u00b5l)"}, {"Inventory no.", "Inventory no"},
                 {"Temp. [\u00b0C]", "Temp (\u00b0C)"},    {"Name / serial number", "Name / serial number"}};
    for (const auto &c : cases)
        EXPECT_EQ(SpreadsheetExport::SanitiseTitle(QString::fromUtf8(c.title)), QString::fromUtf8(c.column)) << c.title;
    EXPECT_EQ(SpreadsheetExport::FileName(QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9))),
              "2024-03-07 14-05-09  Volumetra Export.xlsx");
}

TEST_P(SpreadsheetExportDb, CellsKeepTheirKind) {
    QTemporaryDir dir;
    const QString file = dir.filePath("list.xlsx");
    const QDateTime stamp(QDate(2026, 3, 10), QTime(14, 30, 15));
    const QVector<QVariantList> rows = {
        {qlonglong(42), 1250.5, QStringLiteral("00123"), QStringLiteral("2026-03-10 14:30:15.000"), QVariant()},
        {-3, 0.001, QStringLiteral("Pipetta \u00e4\u00f6\u00fc"), QDate(2026, 1, 5), QStringLiteral("1/5/26")},
    };
    SpreadsheetExport::Write(file, {"Check No.", "Volume [\u00b5l]", "Serial", "Timestamp", "Last check"},
                             int(rows.size()), [&](int r, int c) { return rows[r][c]; });

    const XlsxSheet sheet = XlsxSheet::Read(file);
    EXPECT_EQ(sheet.sheetName, "Sheet1");
    ASSERT_EQ(sheet.rows.size(), 3);
    EXPECT_EQ(sheet.text(0, 0), "Check No");
    EXPECT_EQ(sheet.text(0, 1), "Volume (\u00b5l)");
    EXPECT_NE(sheet.cell(0, 0).style, 0) << "the header is bold";
    EXPECT_EQ(sheet.frozenPane, "A2");

    EXPECT_EQ(sheet.cell(1, 0).kind, XlsxCell::Number);
    EXPECT_EQ(sheet.cell(1, 0).number, 42);
    EXPECT_EQ(sheet.cell(1, 1).number, 1250.5);
    EXPECT_EQ(sheet.cell(2, 0).number, -3);
    EXPECT_EQ(sheet.cell(2, 1).number, 0.001);
    // Text stays text, leading zeros and all.
    EXPECT_EQ(sheet.cell(1, 2).kind, XlsxCell::Text);
    EXPECT_EQ(sheet.text(1, 2), "00123");
    EXPECT_EQ(sheet.text(2, 2), "Pipetta \u00e4\u00f6\u00fc");
    // Dates, from the database's text form or a date value, become dates with a date format.
    EXPECT_EQ(sheet.cell(1, 3).kind, XlsxCell::Number);
    EXPECT_NEAR(sheet.cell(1, 3).number, ExcelDay(stamp), 1e-9);
    EXPECT_NE(sheet.cell(1, 3).style, 0);
    EXPECT_EQ(sheet.cell(2, 3).number, ExcelDay(QDateTime(QDate(2026, 1, 5), QTime(0, 0))));
    // Empty stays empty; a text that merely looks like a date stays text.
    EXPECT_EQ(sheet.cell(1, 4).kind, XlsxCell::Empty);
    EXPECT_EQ(sheet.text(2, 4), "1/5/26");
    // Every column as wide as its longest content.
    ASSERT_EQ(sheet.widths.size(), 5);
    EXPECT_GE(sheet.widths[3], 19);
    EXPECT_LT(sheet.widths[0], sheet.widths[3]);
}

TEST_P(SpreadsheetExportDb, EmptyListAndUnwritableFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("empty.xlsx");
    SpreadsheetExport::Write(file, {"Name", "Active"}, 0, [](int, int) { return QVariant(); });
    const XlsxSheet sheet = XlsxSheet::Read(file);
    ASSERT_EQ(sheet.rows.size(), 1);
    EXPECT_EQ(sheet.text(0, 0), "Name");
    EXPECT_EQ(sheet.text(0, 1), "Active");

    const QString bad = dir.filePath("no such folder/list.xlsx");
    try {
        SpreadsheetExport::Write(bad, {"Name"}, 0, [](int, int) { return QVariant(); });
        ADD_FAILURE() << "no error for an unwritable file";
    } catch (const VolumetraError &error) {
        EXPECT_TRUE(error.message().contains(bad)) << error.message().toStdString();
    }
}

TEST_P(SpreadsheetExportDb, AStoredNulDoesNotCutTheCell) {
    QTemporaryDir dir;
    const QString file = dir.filePath("notes.xlsx");
    const QString notes = QStringLiteral("before") + QChar(0) + QStringLiteral("after");
    SpreadsheetExport::Write(file, {"Notes"}, 1, [&](int, int) { return QVariant(notes); });
    EXPECT_EQ(XlsxSheet::Read(file).text(1, 0), QStringLiteral("before\ufffdafter"));
}

TEST_P(SpreadsheetExportDb, MainWindowPipetteList) {
    Desktop desktop;
    FixtureDatabase f;
    const QDate today = FixtureDatabase::Now().date();
    const QDateTime checked(today.addDays(-30), QTime(9, 0));
    f.AddCheck(f.AddPipette("SN-1", today.addDays(90), true, -1, "0042"), 3, checked);
    f.AddPipette("SN-2", today.addDays(-2), true, -1, "INV-2");
    f.AddPipette("SN-3", today.addDays(5), true, -1, "INV-3");
    OpenMainWindow opened(f);
    TMainFm &window = *opened.window;
    QTableView *grid = window.pipettesGrid();
    grid->selectRow(2);
    const int selected = window.SelectedPipetteId();
    QSignalSpy rowChanges(grid->selectionModel(), &QItemSelectionModel::currentRowChanged);

    auto *button = window.findChild<QPushButton *>("excelButton");
    ASSERT_TRUE(button->isEnabled());
    button->click();

    ASSERT_EQ(desktop.opened.size(), 1);
    const QString file = desktop.opened[0];
    EXPECT_EQ(QFileInfo(file).absolutePath(), QDir(desktop.temp.path()).filePath("volumetra"));
    EXPECT_EQ(QFileInfo(file).fileName(), "2026-03-10 14-30-00  Volumetra Export.xlsx");
    const XlsxSheet sheet = XlsxSheet::Read(file);
    ASSERT_EQ(sheet.rows.size(), 4);
    const QAbstractItemModel *model = grid->model();
    for (int c = 0; c < model->columnCount(); ++c)
        EXPECT_EQ(sheet.text(0, c), model->headerData(c, Qt::Horizontal).toString().remove('.')) << c;
    // The rows in the list's order: overdue first.
    EXPECT_EQ(sheet.text(1, 5), "SN-2");
    EXPECT_EQ(sheet.text(2, 5), "SN-3");
    EXPECT_EQ(sheet.text(3, 5), "SN-1");
    EXPECT_EQ(sheet.text(3, 6), "0042");
    // "Next check in" as a number of days, "Volume" as a number, "Last check" as a date.
    EXPECT_EQ(sheet.cell(1, 3).kind, XlsxCell::Number);
    EXPECT_EQ(sheet.cell(1, 3).number, -2);
    EXPECT_EQ(sheet.cell(3, 7).number, 100);
    EXPECT_EQ(sheet.cell(3, 1).number, ExcelDay(checked));
    EXPECT_EQ(sheet.cell(1, 1).kind, XlsxCell::Empty) << "never checked: " << sheet.text(1, 1).toStdString();
    // The list stands where it stood, and nothing followed a row change.
    EXPECT_EQ(grid->currentIndex().row(), 2);
    EXPECT_EQ(window.SelectedPipetteId(), selected);
    EXPECT_EQ(rowChanges.count(), 0);
}

TEST_P(SpreadsheetExportDb, MasterDataListWithHiddenColumnAndDetailPart) {
    Desktop desktop;
    FixtureDatabase f;
    QMainWindow main;
    AdministrationArea area(f.dp(), &main);
    area.login().LoadSession(f.db(), f.departmentId());
    area.SetDepartment(f.departmentId());
    f.balanceId(); // one balance
    Sql::Exec(f.db(),
              "INSERT INTO balance (Typ, SerNr, inventory_no, Active) VALUES ('Second balance', 'B-2', 'I-2', -1)");
    TMasterDataListFm *list = area.listForm("balance");
    ASSERT_NE(list, nullptr);
    list->FormShow();
    QTableView *grid = list->grid();
    ASSERT_GE(grid->model()->rowCount(), 2);
    grid->selectRow(1);
    const int selected = list->SelectedId();
    grid->setColumnHidden(0, true);
    QSignalSpy rowChanges(grid->selectionModel(), &QItemSelectionModel::currentRowChanged);

    list->button("excelButton")->click();
    ASSERT_EQ(desktop.opened.size(), 1);
    const XlsxSheet sheet = XlsxSheet::Read(desktop.opened[0]);
    ASSERT_EQ(sheet.rows.size(), grid->model()->rowCount() + 1);
    EXPECT_EQ(sheet.text(0, 0), grid->model()->headerData(0, Qt::Horizontal).toString().remove('.'))
        << "hidden columns are exported too";
    EXPECT_EQ(list->SelectedId(), selected);
    EXPECT_EQ(rowChanges.count(), 0);

    // The services list below the balances exports the same way, here with its header only.
    auto *services = area.balanceMaintenance()->findChild<QPushButton *>("serviceExcelButton");
    ASSERT_NE(services, nullptr);
    services->click();
    ASSERT_EQ(desktop.opened.size(), 2);
    EXPECT_EQ(XlsxSheet::Read(desktop.opened[1]).rows.size(), 1);
}

#include "SpreadsheetExportTest.moc"

VOLUMETRA_ON_BOTH_ENGINES(SpreadsheetExportDb);
