#include "CheckFixture.h"
#include "EngineTest.h"
#include "ModalHelper.h"
#include "Screenshot.h"
#include "db/Sql.h"
#include "reports/CheckChart.h"
#include "reports/PipetteCheckReportsForm.h"
#include "reports/ReportPreview.h"
#include "reports/WarningCellDelegate.h"
#include "widgets/RecordSetModel.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

namespace {
QColor CellColour(QTableView *grid, int row, int column) {
    const QImage image = grid->viewport()->grab().toImage();
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    return image.pixelColor(cell.right() - 2, cell.center().y());
}
} // namespace

class ReportsBrowserDb : public EngineTest {};

TEST_P(ReportsBrowserDb, APipetteWithoutChecks) {
    CheckFixture c;
    const int pipette = c.f.AddPipette("P-EMPTY", QDate(2026, 6, 1));
    TPipetteCheckReportsFm form(c.f.dp(), {});
    form.Load(pipette);
    EXPECT_EQ(form.checksModel()->rowCount(), 0);
    EXPECT_EQ(form.SelectedCheckId(), -1);
    EXPECT_FALSE(form.summaryButton()->isEnabled());
    EXPECT_FALSE(form.fullButton()->isEnabled());
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(form.chart(i)->isVisibleTo(&form));
}

TEST_P(ReportsBrowserDb, ChecksResultsChartsAndWarnings) {
    CheckFixture c;
    const int method = c.f.AddMethod("Two volumes", 3, {{100, 1, 1}, {200, 1, 1}});
    const int pipette = c.f.AddPipetteWithMethod("PA-CHART", method, 2);
    c.Begin(pipette);
    // Channel 1 of 100 ul far too low (-1.20 %), the rest fine; one wild weighing at 200 ul.
    c.Weigh({98.8, 98.8, 98.8, 100, 100, 100, 200, 200, 200, 200, 200, 212});
    TPipetteCheckReportsFm form(c.f.dp(), {});
    form.resize(1200, 900);
    form.show();
    form.Load(pipette);
    ASSERT_EQ(form.checksModel()->rowCount(), 1);
    EXPECT_EQ(form.checksModel()->index(0, 1).data().toString(), "Failed");
    EXPECT_TRUE(form.summaryButton()->isEnabled());
    ASSERT_EQ(form.resultsModel()->rowCount(), 4);
    EXPECT_EQ(form.resultsModel()->index(0, 4).data().toString(), "-1.20");
    EXPECT_EQ(form.resultsModel()->index(0, 3).data().toString(), "98.800000");
    // The expanded uncertainty of each mean volume, as stored with the result.
    EXPECT_EQ(form.resultsModel()->headerData(9, Qt::Horizontal).toString(), "Uncertainty U [\u00b5l]");
    for (int r = 0; r < 4; ++r) {
        const RecordSet stored =
            RecordSet::Load(c.f.db(), "SELECT uncertainty, coverage_factor FROM channel_result WHERE id = ?",
                            {form.resultsModel()->rows().value(r, "channel_result_id")});
        const double u = stored.value(0, "uncertainty").toDouble(), k = stored.value(0, "coverage_factor").toDouble();
        EXPECT_GT(u, 0);
        // With its coverage factor where that is not 2.
        EXPECT_EQ(form.resultsModel()->index(r, 9).data().toString(),
                  QLocale().toString(u, 'f', 4) +
                      (k == 2 ? QString() : " (k = " + QLocale().toString(k, 'f', 2) + ")"));
    }

    // Two test volumes: two charts, each half the strip; the others hidden.
    EXPECT_TRUE(form.chart(0)->isVisibleTo(&form));
    EXPECT_TRUE(form.chart(1)->isVisibleTo(&form));
    EXPECT_FALSE(form.chart(2)->isVisibleTo(&form));
    const int half = form.chartStrip()->width() / 2;
    EXPECT_EQ(form.chart(0)->geometry(), QRect(0, 0, half, form.chartStrip()->height()));
    EXPECT_EQ(form.chart(1)->geometry().x(), half);
    EXPECT_EQ(form.chart(0)->title(), "Test volume: 100 [\u00b5l]");
    EXPECT_EQ(form.chart(0)->measurementCount(), 6);
    // The value axis reaches the wildest weighing plus 20 % of the band's half width.
    EXPECT_NEAR(form.chart(1)->valueMax(), 212 + 0.2 * 2, 1e-9);
    EXPECT_NEAR(form.chart(1)->valueMin(), 198 - 0.2 * 2, 1e-9);
    EXPECT_NEAR(form.chart(0)->valueMin(), 98.8 - 0.2, 1e-9);
    SaveScreenshot(&form, "reports-browser");

    // Warning cells: the failed status; |-1.20| above 1.00; the failed result.
    QApplication::processEvents();
    EXPECT_EQ(CellColour(form.checksGrid(), 0, 1), QColor(218, 144, 162)); // selected and failed
    EXPECT_EQ(CellColour(form.checksGrid(), 0, 0), QColor(189, 211, 239));
    form.resultsGrid()->selectRow(1);
    EXPECT_EQ(CellColour(form.resultsGrid(), 0, 4), QColor(255, 153, 153));
    EXPECT_EQ(CellColour(form.resultsGrid(), 0, 8), QColor(255, 153, 153));
    EXPECT_EQ(CellColour(form.resultsGrid(), 0, 6), QColor(Qt::white));
    EXPECT_EQ(CellColour(form.resultsGrid(), 1, 4), QColor(189, 211, 239));
    EXPECT_EQ(form.weighingsModel()->rowCount(), 3);

    // The summary of the selected check goes to the preview.
    int printed = -1;
    form.ShowPreview = [&](PipetteCheckReport &report) {
        QPdfWriter writer(QDir::temp().filePath("volumetra-browser-test.pdf"));
        printed = report.Prepare(writer);
    };
    form.summaryButton()->click();
    EXPECT_EQ(printed, 1);
}

// A check that another workstation is weighing: its finished channels have their results, the one
// being weighed is in progress, not failed, neither in its text nor in its colour.
TEST_P(ReportsBrowserDb, TheChannelBeingWeighedIsInProgress) {
    CheckFixture c;
    const int method = c.f.AddMethod("Two volumes", 3, {{100, 1, 1}, {200, 1, 1}});
    const int pipette = c.f.AddPipetteWithMethod("PA-RUNNING", method, 1);
    c.Begin(pipette);
    c.Weigh({100, 100, 100, 200});
    TPipetteCheckReportsFm form(c.f.dp(), {});
    form.resize(1200, 900);
    form.show();
    form.Load(pipette);
    ASSERT_EQ(form.resultsModel()->rowCount(), 2);
    EXPECT_EQ(form.resultsModel()->index(0, 8).data().toString(), "Passed");
    EXPECT_EQ(form.resultsModel()->index(1, 8).data().toString(), "In progress");
    form.resultsGrid()->selectRow(0);
    QApplication::processEvents();
    EXPECT_EQ(CellColour(form.resultsGrid(), 1, 8), QColor(Qt::white));

    // Once its last weighing is stored the channel has its own result.
    c.Weigh({200, 200});
    form.Load(pipette);
    EXPECT_EQ(form.resultsModel()->index(1, 8).data().toString(), "Passed");
}

namespace {
// Pixels of the channel means' fuchsia diamonds in the chart as drawn on screen.
int MeanPixels(CheckChart *chart) {
    const QImage image = chart->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() > 220 && c.green() < 40 && c.blue() > 220;
        }
    return count;
}

// A pipette of the method with one finished check of the three weighings.
int CheckedPipette(CheckFixture &c, int method, const char *serial, std::initializer_list<double> masses) {
    const int pipette = c.f.AddPipetteWithMethod(serial, method, 1);
    c.Begin(pipette);
    c.Weigh(masses);
    return pipette;
}

QStringList Sorted(QStringList list) {
    list.sort();
    return list;
}
} // namespace

// Opened as the main window opens it: loaded while hidden, then shown modally.
TEST(ReportsBrowser, ChartsAreDrawnWhenOpenedFromTheMainWindow) {
    CheckFixture c;
    const int method = c.f.AddMethod("One litre", 3, {{1000, 1, 1}});
    const int single = CheckedPipette(c, method, "PA-SINGLE", {1000, 1001, 999});
    const int two = CheckedPipette(c, method, "PA-TWO", {1000, 1001, 999});
    c.Begin(two);
    c.Weigh({1100, 1100, 1100});

    TPipetteCheckReportsFm form(c.f.dp(), {});
    bool seen = false;
    WhenModal<TPipetteCheckReportsFm>([&](TPipetteCheckReportsFm *w) {
        QApplication::processEvents();
        seen = true;
        EXPECT_TRUE(w->chart(0)->isVisible());
        EXPECT_EQ(w->chart(0)->measurementCount(), 3);
        EXPECT_EQ(w->chart(0)->title(), "Test volume: 1000 [\u00b5l]");
        EXPECT_GT(MeanPixels(w->chart(0)), 0);
        // The value axis groups thousands ("#,##0.00"); the title does not ("0"); the channels are numbered.
        EXPECT_TRUE(w->chart(0)->axisLabels().contains("1"));
        EXPECT_TRUE(w->chart(0)->axisLabels().contains("1,000.00"))
            << w->chart(0)->axisLabels().join('|').toStdString();
        SaveScreenshot(w, "reports-browser-single");
        w->reject();
    });
    form.Execute(single);
    EXPECT_TRUE(seen);

    // Switching checks replaces the axis labels instead of drawing the new ones over the old.
    seen = false;
    WhenModal<TPipetteCheckReportsFm>([&](TPipetteCheckReportsFm *w) {
        QApplication::processEvents();
        seen = true;
        ASSERT_EQ(w->checksModel()->rowCount(), 2);
        const QStringList newest = Sorted(w->chart(0)->axisLabels());
        EXPECT_GT(MeanPixels(w->chart(0)), 0);
        w->checksGrid()->selectRow(0);
        QApplication::processEvents();
        const QStringList first = Sorted(w->chart(0)->axisLabels());
        EXPECT_NE(first, newest);
        w->checksGrid()->selectRow(1);
        QApplication::processEvents();
        EXPECT_EQ(Sorted(w->chart(0)->axisLabels()), newest);
        w->reject();
    });
    form.Execute(two);
    EXPECT_TRUE(seen);
}

TEST(ReportPreview, PdfFileNames) {
    EXPECT_EQ(ReportPreview::SuggestedFileName({"PA-100/17", "check 3", "2026-03-10"}),
              "PA-100_17 - check 3 - 2026-03-10.pdf");
    EXPECT_EQ(ReportPreview::SuggestedFileName({"a:b*c?", "", "d\"e<f>g|h\\i"}), "a_b_c_ - d_e_f_g_h_i.pdf");
    EXPECT_EQ(ReportPreview::SuggestedFileName({}), "report.pdf");
    EXPECT_EQ(ReportPreview::WithPdfSuffix("/tmp/summary"), "/tmp/summary.pdf");
    EXPECT_EQ(ReportPreview::WithPdfSuffix("/tmp/summary.PDF"), "/tmp/summary.PDF");
    EXPECT_EQ(ReportPreview::WithPdfSuffix("/tmp/summary.pdf.txt"), "/tmp/summary.pdf.txt.pdf");
}

// The summary opens in the preview at page width, and "Save as PDF..." names the check.
TEST(ReportsBrowser, PreviewOpensAtPageWidthWithAPdfName) {
    CheckFixture c;
    const int method = c.f.AddMethod("One litre", 3, {{1000, 1, 1}});
    const int pipette = CheckedPipette(c, method, "PA-PRINT", {1000, 1001, 999});
    TPipetteCheckReportsFm form(c.f.dp(), {});
    form.Load(pipette);
    EXPECT_EQ(form.PdfFileName(), "PA-PRINT - check 1 - 2026-03-10.pdf");
    bool seen = false;
    WhenModal<QPrintPreviewDialog>([&](QPrintPreviewDialog *preview) {
        seen = true;
        auto *view = preview->findChild<QPrintPreviewWidget *>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->zoomMode(), QPrintPreviewWidget::FitToWidth);
        EXPECT_NE(preview->findChild<QAction *>("savePdfAction"), nullptr);
        preview->reject();
    });
    form.PrintReport();
    EXPECT_TRUE(seen);
}

VOLUMETRA_ON_BOTH_ENGINES(ReportsBrowserDb);
