#include "EngineTest.h"
#include "FixtureDatabase.h"
#include "ModalHelper.h"
#include "OpenMainWindow.h"
#include "PdfText.h"
#include "base/Globals.h"
#include "db/DbDate.h"
#include "db/Sql.h"
#include "main/MainForm.h"
#include "main/MainWindowReports.h"
#include "main/PipetteOverviewModel.h"
#include "reports/HistoryCharts.h"
#include "reports/PipetteHistory.h"
#include "reports/PipetteHistoryForm.h"

#include <QAreaSeries>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QTableView>
#include <QTemporaryDir>
#include <QValueAxis>
#include <gtest/gtest.h>

namespace {
constexpr double kDay = 86400000.0;

struct Result {
    QDateTime time;
    double volume, mean, limit, precision, precisionLimit;
};

struct History {
    FixtureDatabase f;
    int pipette = f.AddPipette("PH-1", FixtureDatabase::Now().date().addDays(100));

    // One check per result, whatever its status.
    void Add(const Result &r, int status = 3) {
        const int check = f.AddCheck(pipette, status, r.time);
        Sql::Exec(f.db(),
                  "INSERT INTO channel_result (fk_pipette_check, test_volume_no, test_volume, channel, \"timestamp\", "
                  "volume_mean, accuracy_spec, \"precision\", precision_spec) VALUES (?, 1, ?, 1, ?, ?, ?, ?, ?)",
                  {check, r.volume, DbDate::ToText(r.time), r.mean, r.limit, r.precision, r.precisionLimit});
    }
};

double Ms(const QDateTime &t) { return double(t.toMSecsSinceEpoch()); }

QStringList SeriesNames(const QChart *chart) {
    QStringList names;
    for (const QAbstractSeries *s : chart->series())
        names << s->name();
    return names;
}

QList<QPointF> SeriesPoints(const QChart *chart, const QString &name) {
    for (const QAbstractSeries *s : chart->series()) {
        if (s->name() != name)
            continue;
        if (const auto *area = qobject_cast<const QAreaSeries *>(s))
            return area->upperSeries()->points();
        if (const auto *xy = qobject_cast<const QXYSeries *>(s))
            return xy->points();
    }
    return {};
}

std::pair<double, double> ValueRange(const QChart *chart) {
    const auto *axis = qobject_cast<QValueAxis *>(chart->axes(Qt::Vertical).value(0));
    return axis ? std::make_pair(axis->min(), axis->max()) : std::make_pair(0.0, 0.0);
}

std::pair<double, double> TimeRange(const QChart *chart) {
    const auto *axis = qobject_cast<QDateTimeAxis *>(chart->axes(Qt::Horizontal).value(0));
    return axis ? std::make_pair(Ms(axis->min()), Ms(axis->max())) : std::make_pair(0.0, 0.0);
}

const QDateTime kFirst(QDate(2026, 1, 12), QTime(10, 0));
} // namespace

class PipetteHistoryDb : public EngineTest {};
VOLUMETRA_ON_BOTH_ENGINES(PipetteHistoryDb);

TEST_P(PipetteHistoryDb, NeverChecked) {
    History h;
    EXPECT_TRUE(PipetteHistory::TestVolumes(h.f.db(), h.pipette).isEmpty());
    const PipetteHistory::Charts c = PipetteHistory::Load(h.f.db(), h.pipette, 10);
    EXPECT_EQ(c.results, 0);
    EXPECT_TRUE(c.measurements.isEmpty());
    EXPECT_TRUE(c.testVolume.isEmpty());
}

TEST_P(PipetteHistoryDb, SingleResult) {
    History h;
    h.Add({kFirst, 10, 10.1, 2, 0.5, 1});
    const PipetteHistory::Charts c = PipetteHistory::Load(h.f.db(), h.pipette, 10);
    ASSERT_EQ(c.results, 1);
    const double t = Ms(kFirst);
    EXPECT_EQ(c.accuracyHigh, QVector<QPointF>({{t, 20}}));
    EXPECT_EQ(c.accuracyOk, QVector<QPointF>({{t, 10.2}}));
    EXPECT_EQ(c.accuracyLow, QVector<QPointF>({{t, 9.8}}));
    EXPECT_EQ(c.measurements, QVector<QPointF>({{t, 10.1}}));
    EXPECT_EQ(c.redHigh, QVector<QPointF>({{t, 10}}));
    EXPECT_EQ(c.green, QVector<QPointF>({{t, 1}}));
    EXPECT_EQ(c.dataPoints, QVector<QPointF>({{t, 0.5}}));
    // 0.05 day on each side of the one result; the limit band plus 5 % of it.
    EXPECT_DOUBLE_EQ(c.timeMin, t - 0.05 * kDay);
    EXPECT_DOUBLE_EQ(c.timeMax, t + 0.05 * kDay);
    EXPECT_NEAR(c.volumeMin, 9.8 - 0.02, 1e-12);
    EXPECT_NEAR(c.volumeMax, 10.2 + 0.02, 1e-12);
    EXPECT_EQ(c.testVolume, QVector<QPointF>({{c.timeMin, 10}, {c.timeMax, 10}}));
    EXPECT_NEAR(c.imprecisionMin, -0.05, 1e-12);
    EXPECT_NEAR(c.imprecisionMax, 1.05, 1e-12);
    EXPECT_EQ(c.zeroLine, QVector<QPointF>({{c.timeMin, 0}, {c.timeMax, 0}}));
}

TEST_P(PipetteHistoryDb, TestVolumesLimitChangesAndHighImprecision) {
    History h;
    const QDateTime second = kFirst.addDays(10);
    h.Add({kFirst, 10, 10.05, 2, 0.4, 1});
    h.Add({second, 10, 9.7, 1, 12.5, 0.8}, 4); // a failed check counts too
    h.Add({kFirst.addDays(5), 2.5, 2.6, 4, 1.5, 2}, 2);
    EXPECT_EQ(PipetteHistory::TestVolumes(h.f.db(), h.pipette), QVector<double>({2.5, 10}));

    // Picking 2.5 shows exactly the results at 2.5.
    EXPECT_EQ(PipetteHistory::Load(h.f.db(), h.pipette, 2.5).measurements,
              QVector<QPointF>({{Ms(kFirst.addDays(5)), 2.6}}));

    const PipetteHistory::Charts c = PipetteHistory::Load(h.f.db(), h.pipette, 10);
    ASSERT_EQ(c.results, 2);
    // The green band steps with the limit of each result.
    EXPECT_EQ(c.accuracyOk, QVector<QPointF>({{Ms(kFirst), 10.2}, {Ms(second), 10.1}}));
    EXPECT_EQ(c.accuracyLow, QVector<QPointF>({{Ms(kFirst), 9.8}, {Ms(second), 9.9}}));
    EXPECT_EQ(c.green, QVector<QPointF>({{Ms(kFirst), 1}, {Ms(second), 0.8}}));
    // The span of ten days plus a hundredth of it and 0.05 day on each side.
    const double margin = 0.01 * 10 * kDay + 0.05 * kDay;
    EXPECT_DOUBLE_EQ(c.timeMin, Ms(kFirst) - margin);
    EXPECT_DOUBLE_EQ(c.timeMax, Ms(second) + margin);
    // The mean below the band widens the volume axis: 9.7 .. 10.2.
    EXPECT_NEAR(c.volumeMin, 9.7 - 0.025, 1e-12);
    EXPECT_NEAR(c.volumeMax, 10.2 + 0.025, 1e-12);
    // An imprecision above 10 %: its point stands above the red band, which ends at 10.
    EXPECT_EQ(c.redHigh.last().y(), 10);
    EXPECT_EQ(c.dataPoints.last().y(), 12.5);
    EXPECT_NEAR(c.imprecisionMax, 1.05 * 12.5, 1e-12);
    EXPECT_NEAR(c.imprecisionMin, -0.05 * 12.5, 1e-12);
}

namespace {
struct HistoryWindow : EngineTest {
    History h;
    std::unique_ptr<OpenMainWindow> opened;

    // Opens the main window as the program does and presses "Check history" for the pipette; the
    // action runs while the history window is open.
    void OpenHistory(int pipette, const std::function<void(TPipetteHistoryFm *)> &action) {
        opened = std::make_unique<OpenMainWindow>(h.f);
        TMainFm *main = opened->window.get();
        QTableView *grid = main->pipettesGrid();
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->model()->index(r, 0).data(PipetteOverviewModel::PipetteIdRole).toInt() == pipette)
                grid->selectRow(r);
        ASSERT_EQ(main->SelectedPipetteId(), pipette);
        auto *button = main->findChild<QPushButton *>("statisticsButton");
        ASSERT_TRUE(button->isEnabled());
        bool ran = false;
        WhenModal<TPipetteHistoryFm>([&](TPipetteHistoryFm *form) {
            action(form);
            ran = true;
            form->accept();
        });
        button->click();
        EXPECT_TRUE(ran);
    }
};
} // namespace

VOLUMETRA_ON_BOTH_ENGINES(HistoryWindow);

TEST_P(HistoryWindow, NeverCheckedPipette) {
    OpenHistory(h.pipette, [](TPipetteHistoryFm *form) {
        EXPECT_EQ(form->windowTitle(), "Pipette history");
        EXPECT_EQ(form->findChild<QLabel *>("nameLabel")->text(), "PH-1");
        EXPECT_EQ(form->testVolumeCombo()->count(), 0);
        EXPECT_FALSE(form->volumeChartView()->isVisible());
        EXPECT_FALSE(form->imprecisionChartView()->isVisible());
        EXPECT_FALSE(form->printButton()->isEnabled());
        EXPECT_TRUE(form->noDataLabel()->isVisible());
    });
}

TEST_P(HistoryWindow, ChartsFollowTheTestVolumeAndTheWindowSize) {
    h.Add({kFirst, 10, 10.1, 2, 0.5, 1});
    h.Add({kFirst.addDays(3), 2.5, 2.45, 4, 1.5, 2});
    OpenHistory(h.pipette, [](TPipetteHistoryFm *form) {
        QComboBox *volumes = form->testVolumeCombo();
        ASSERT_EQ(volumes->count(), 2);
        EXPECT_EQ(volumes->currentText(), "2.5");
        EXPECT_TRUE(form->printButton()->isEnabled());
        EXPECT_FALSE(form->noDataLabel()->isVisible());
        EXPECT_TRUE(form->volumeChartView()->isVisible());
        const QChart *volume = form->volumeChart();
        const QChart *imprecision = form->imprecisionChart();
        EXPECT_EQ(SeriesNames(volume),
                  QStringList({"AccuracyHigh", "AccuracyOk", "AccuracyLow", "TestVolume", "Measurements"}));
        EXPECT_EQ(SeriesNames(imprecision), QStringList({"RedHigh", "Green", "Line", "DataPoints"}));
        EXPECT_EQ(SeriesPoints(volume, "Measurements").value(0).y(), 2.45);
        const auto *ok = qobject_cast<QAreaSeries *>(volume->series().at(1));
        EXPECT_EQ(ok->brush().color(), QColor(198, 251, 202));
        EXPECT_EQ(qobject_cast<QAreaSeries *>(volume->series().at(0))->brush().color(), QColor(255, 128, 128));
        EXPECT_EQ(qobject_cast<QScatterSeries *>(volume->series().at(4))->color(), QColor(0, 0, 160));
        EXPECT_FALSE(volume->legend()->isVisible());
        EXPECT_EQ(volume->axes(Qt::Vertical).value(0)->titleText(), "Mean volume [\u00b5l]");
        EXPECT_EQ(imprecision->axes(Qt::Vertical).value(0)->titleText(), "Imprecision [%]");
        // 2.5 with a limit of 4 %: 2.4 .. 2.6, plus 5 % of the span.
        EXPECT_NEAR(ValueRange(volume).first, 2.39, 1e-9);
        EXPECT_NEAR(ValueRange(volume).second, 2.61, 1e-9);
        EXPECT_NEAR(TimeRange(volume).first, Ms(kFirst.addDays(3)) - 0.05 * kDay, 1);
        EXPECT_EQ(TimeRange(imprecision), TimeRange(volume));

        volumes->setCurrentIndex(1);
        EXPECT_EQ(SeriesPoints(form->volumeChart(), "Measurements"), QList<QPointF>({{Ms(kFirst), 10.1}}));
        EXPECT_NEAR(ValueRange(form->imprecisionChart()).second, 1.05, 1e-9);

        // Each chart takes half of the height below the selector, 10 pixels apart.
        form->resize(800, 700);
        QApplication::processEvents();
        const QRect a = form->volumeChartView()->geometry(), b = form->imprecisionChartView()->geometry();
        EXPECT_EQ(a.height(), b.height());
        EXPECT_EQ(b.top() - a.bottom() - 1, 10);
        EXPECT_EQ(a.width(), form->volumeChartView()->parentWidget()->width());
        form->resize(1000, 900);
        QApplication::processEvents();
        EXPECT_GT(form->volumeChartView()->height(), a.height());
    });
}

TEST_P(HistoryWindow, PrintedTwiceInBothLanguages) {
    h.Add({kFirst, 10, 10.1, 2, 0.5, 1});
    h.Add({kFirst.addDays(30), 10, 9.95, 2, 0.7, 1});
    QTemporaryDir dir;
    OpenHistory(h.pipette, [&](TPipetteHistoryFm *form) {
        const QList<QPointF> before = SeriesPoints(form->volumeChart(), "Measurements");
        const int seriesBefore = int(form->volumeChart()->series().size());
        QStringList texts;
        int prints = 0;
        form->ShowPreview = [&](PipetteHistoryReport &report) {
            for (int run = 0; run < 2; ++run) {
                const QString file = dir.filePath(QStringLiteral("history-%1.pdf").arg(prints++));
                ASSERT_TRUE(report.SavePdf(file));
                texts << PdfPages(file).join('\f');
                // The report's own charts are full copies of the window's.
                EXPECT_EQ(SeriesNames(report.volumeChart()), SeriesNames(form->volumeChart()));
                EXPECT_EQ(SeriesPoints(report.imprecisionChart(), "DataPoints"),
                          SeriesPoints(form->imprecisionChart(), "DataPoints"));
                EXPECT_EQ(ValueRange(report.volumeChart()), ValueRange(form->volumeChart()));
            }
        };
        form->printButton()->click();
        h.f.dp().SetCurrentPreferences([&] {
            Preferences p = h.f.dp().CurrentPreferences();
            p.reportLanguage = 2;
            return p;
        }());
        form->printButton()->click();
        ASSERT_EQ(texts.size(), 4);
        EXPECT_EQ(texts[0], texts[1]) << "printing twice gives the same printout";
        for (const char *text : {"Pipette statistics", "Manufacturer:", "Name / serial number:", "Inventory number:",
                                 "PH-1", "Mean volume", "Imprecision [%]", "Volumetra 1.0.0", "2026-01-12"})
            EXPECT_TRUE(texts[0].contains(QString::fromUtf8(text))) << text;
        for (const char *text :
             {"Pipettenstatistik", "Hersteller:", "Name / Seriennr.:", "Inventarnummer:", "Mean volume"})
            EXPECT_TRUE(texts[2].contains(QString::fromUtf8(text))) << text;
        // The window's charts keep their series.
        EXPECT_EQ(SeriesPoints(form->volumeChart(), "Measurements"), before);
        EXPECT_EQ(form->volumeChart()->series().size(), seriesBefore);
    });
}
