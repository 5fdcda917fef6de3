#include "CheckFixture.h"
#include "EngineTest.h"
#include "PdfText.h"
#include "admin/AuditTrail.h"
#include "db/CheckSeal.h"
#include "db/RecordSet.h"
#include "db/Sql.h"
#include "reports/PipetteCheckReport.h"

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {
struct ReportFixture : CheckFixture {
    QTemporaryDir dir;
    int pipette = -1;

    // A finished check of a pipette with the given channels and test volumes.
    void Checked(int channels, int volumes, int measurements = 3) {
        QVector<std::array<double, 3>> slotValues;
        for (int v = 0; v < volumes; ++v)
            slotValues.append({10.0 * (v + 1), 2.0, 1.0});
        pipette = f.AddPipetteWithMethod("PA-REPORT", f.AddMethod("Report method", measurements, slotValues), channels);
        Begin(pipette);
        while (!run->finished)
            run->SaveMeasurement(QString::number(run->volume[run->v] * (1 + 0.002 * (run->m - 1)), 'f', 4));
    }

    QStringList Render(PipetteCheckReport::Kind kind, int language, const QString &name = "report.pdf") {
        PipetteCheckReport::Input in;
        in.pipetteId = pipette;
        in.checkId = setup->session.CheckId;
        in.departmentName = "Quality Control";
        in.location = "Basel";
        in.programTitle = "Volumetra 1.0.0";
        in.reportLanguage = language;
        PipetteCheckReport report(f.db(), kind, in);
        const QString file = dir.filePath(name);
        report.SavePdf(file);
        if (!qEnvironmentVariableIsEmpty("VOLUMETRA_SCREENSHOTS"))
            QFile::copy(file, qEnvironmentVariable("VOLUMETRA_SCREENSHOTS") + '/' + name);
        return PdfPages(file);
    }
};
} // namespace

class CheckReportDb : public EngineTest {};

TEST_P(CheckReportDb, SummaryInEnglishAndGerman) {
    ReportFixture r;
    r.Checked(1, 2);
    QStringList pages = r.Render(PipetteCheckReport::Kind::Summary, 0);
    ASSERT_EQ(pages.size(), 1);
    for (const char *text :
         {"Pipette Check Report (Summary)", "Quality Control", "Manufacturer:", "PA-REPORT",
          "Results by test volume and channel (mean value)", "Inaccuracy", "Imprecision", "Decision", "Passed",
          "Result:", "Location:", "Basel", "Signature:", "Volumetra 1.0.0", "Manual (not connected)"})
        EXPECT_TRUE(pages[0].contains(text)) << text;
    EXPECT_FALSE(pages[0].contains("resultat"));
    EXPECT_TRUE(PageNumber(pages[0], 1, 1));

    pages = r.Render(PipetteCheckReport::Kind::Summary, 2);
    ASSERT_EQ(pages.size(), 1);
    for (const char *text : {"Pipettenpr\u00fcfbericht", "Hersteller:", "Anzahl Kan\u00e4le:", "Pr\u00fcfung", "Kanal-",
                             "resultat", "Systemat. Messabw.", "Resultat:", "Unterschrift:", "Passed"})
        EXPECT_TRUE(pages[0].contains(QString::fromUtf8(text))) << text;
    // Back to English in the same run.
    pages = r.Render(PipetteCheckReport::Kind::Summary, 0);
    EXPECT_FALSE(pages[0].contains("resultat"));
}

// The report carries the check's seal and the audit trail's head as they were at sealing, in the
// short form a person compares; a reprint after later audit entries shows the same.
TEST_P(CheckReportDb, TheSealStandsOnEveryReport) {
    ReportFixture r;
    AuditTrail::AuditChange(r.f.db(), "L", 1, "Name", "a", "b", "renamed", "AK");
    r.Checked(1, 1);
    const CheckSeal::Stamp stamp = CheckSeal::Of(r.f.db(), r.setup->session.CheckId);
    ASSERT_TRUE(stamp.valid());
    const QString seal = QString("Seal: no. %1 %2 (audit trail no. %3 %4)")
                             .arg(stamp.sealNumber)
                             .arg(CheckSeal::ShortForm(stamp.sealHash))
                             .arg(stamp.auditNumber)
                             .arg(CheckSeal::ShortForm(stamp.auditHash));
    EXPECT_EQ(stamp.auditNumber, 1);
    const auto simplified = [](const QString &page) { return page.simplified(); };
    for (auto kind : {PipetteCheckReport::Kind::Summary, PipetteCheckReport::Kind::FullDetails}) {
        const QStringList pages = r.Render(kind, 0);
        EXPECT_TRUE(simplified(pages.last()).contains(seal)) << pages.last().toStdString();
    }
    AuditTrail::AuditChange(r.f.db(), "L", 1, "Name", "b", "c", "renamed again", "AK");
    EXPECT_TRUE(simplified(r.Render(PipetteCheckReport::Kind::Summary, 0).last()).contains(seal));
    const QString german = simplified(r.Render(PipetteCheckReport::Kind::Summary, 2).last());
    EXPECT_TRUE(
        german.contains(QString("Siegel: Nr. %1 %2").arg(stamp.sealNumber).arg(CheckSeal::ShortForm(stamp.sealHash))))
        << german.toStdString();
}

TEST_P(CheckReportDb, ThirtyTwoLinesInOrderAndPageNumbers) {
    ReportFixture r;
    r.Checked(8, 4);
    const QStringList summary = r.Render(PipetteCheckReport::Kind::Summary, 0);
    int lines = 0;
    QStringList order;
    for (const QString &page : summary)
        for (const QString &line : page.split('\n'))
            if (line.contains("Passed") && !line.contains("Result:")) {
                ++lines;
                // Date, time, channel, mean, target, ...
                const QStringList cells = line.simplified().split(' ');
                order << cells.value(2) + '@' + cells.value(4);
            }
    EXPECT_EQ(lines, 32);
    QStringList expected;
    for (int v = 1; v <= 4; ++v)
        for (int k = 1; k <= 8; ++k)
            expected << QString("%1@%2").arg(k).arg(10 * v);
    EXPECT_EQ(order, expected) << "test volume order, then channel order";
    const QStringList full = r.Render(PipetteCheckReport::Kind::FullDetails, 0, "full.pdf");
    ASSERT_GT(full.size(), 1);
    for (int p = 0; p < full.size(); ++p)
        EXPECT_TRUE(PageNumber(full[p], p + 1, int(full.size()))) << "page " << p + 1;
    // Each result line is followed by its sub-header and first weighing on the same page.
    for (const QString &page : full) {
        const QStringList lines = page.split('\n');
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains("Passed") && !lines[i].contains("Result:")) {
                ASSERT_LT(i + 2, lines.size());
                EXPECT_TRUE(lines[i + 1].contains("Measured value") || lines[i + 2].contains("Measured value"));
            }
    }
}

TEST_P(CheckReportDb, InProgressAndWithoutSop) {
    ReportFixture r;
    const int method = r.f.AddMethod("Two", 3, {{10, 2, 1}, {20, 2, 1}});
    r.pipette = r.f.AddPipetteWithMethod("PA-OPEN", method, 1);
    r.Begin(r.pipette);
    r.Weigh({10, 10, 10, 20});
    Sql::Exec(r.f.db(), "UPDATE pipette_check SET fk_sop = NULL");
    const QStringList pages = r.Render(PipetteCheckReport::Kind::Summary, 0);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains("In progress"));
    EXPECT_TRUE(pages[0].contains("PA-OPEN"));
}

// A signed record loses no text: a long comment and a long location wrap instead of being cut.
TEST(CheckReport, LongFreeTextWrapsWhole) {
    ReportFixture r;
    r.Checked(1, 1);
    QString comment;
    for (int i = 1; i <= 20; ++i)
        comment += QString("word%1 ").arg(i);
    comment += QString(100, 'Z') + " FINIS"; // 239 characters: near the column's 255
    Sql::Exec(r.f.db(), "UPDATE pipette_check SET notes = ? WHERE id = ?", {comment, r.setup->session.CheckId});
    for (auto kind : {PipetteCheckReport::Kind::Summary, PipetteCheckReport::Kind::FullDetails}) {
        const QString text = r.Render(kind, 0).join('\n');
        for (const char *part : {"word1", "word10", "word20", "FINIS"})
            EXPECT_TRUE(text.contains(part)) << part;
        // The unbroken run of letters is wrapped, not cut: all 100 letters are printed.
        EXPECT_EQ(text.count('Z'), 100);
        EXPECT_TRUE(text.contains("Signature:"));
    }
}

TEST(CheckReport, UncertaintyOfEveryResultAndTheDecisionRuleInBothLanguages) {
    ReportFixture r;
    r.f.balanceId();
    Sql::Exec(r.f.db(), "UPDATE balance SET calibration_uncertainty_mg = 0.001"); // the scatter dominates
    r.Checked(2, 2);
    const RecordSet results = RecordSet::Load(r.f.db(),
                                              "SELECT uncertainty, coverage_factor FROM channel_result WHERE "
                                              "fk_pipette_check = ? ORDER BY test_volume_no, channel",
                                              {r.setup->session.CheckId});
    ASSERT_EQ(results.rowCount(), 4);
    QStringList values;
    for (int i = 0; i < 4; ++i) {
        ASSERT_FALSE(results.value(i, 0).isNull());
        // Three weighings: k from their few degrees of freedom, printed beside U.
        const double k = results.value(i, 1).toDouble();
        ASSERT_GT(k, 2.0);
        values << QLocale().toString(results.value(i, 0).toDouble(), 'f', 3) +
                      " (k = " + QLocale().toString(k, 'f', 2) + ")";
    }
    for (PipetteCheckReport::Kind kind : {PipetteCheckReport::Kind::Summary, PipetteCheckReport::Kind::FullDetails}) {
        const QString english = r.Render(kind, 0).join('\n');
        for (const char *text : {"Uncertainty", "Decision rule:", "Simple acceptance"})
            EXPECT_TRUE(english.contains(text)) << text;
        // Each result line carries its own uncertainty after the imprecision limit.
        const QStringList lines = english.split('\n');
        for (const QString &value : values)
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString &l) {
                return l.contains(QRegularExpression("1\\.00\\s+" + QRegularExpression::escape(value) + "\\s+Passed"));
            })) << value.toStdString();
        const QString german = r.Render(kind, 2, "report-de.pdf").join('\n');
        for (const char *text : {"Messunsicherheit", "Entscheidungsregel:", "Einfache Akzeptanz"})
            EXPECT_TRUE(german.contains(QString::fromUtf8(text))) << text;
        EXPECT_FALSE(german.contains("Uncertainty"));
    }
    // A guard-banded method says so; a result without an uncertainty prints "-".
    Sql::Exec(r.f.db(), "UPDATE method SET decision_rule = 1");
    Sql::Exec(r.f.db(), "UPDATE channel_result SET uncertainty = NULL WHERE channel = 2");
    const QString page = r.Render(PipetteCheckReport::Kind::Summary, 0, "report-guard.pdf").join('\n');
    EXPECT_TRUE(page.contains("Guard-banded (error plus measurement uncertainty within the limit, ILAC-G8)"));
    EXPECT_TRUE(page.contains(QRegularExpression("1\\.00\\s+-\\s+Passed")));
    // A result stored before k was worked out keeps its U with k = 2, printed without a factor.
    Sql::Exec(r.f.db(), "UPDATE channel_result SET uncertainty = 0.0123, coverage_factor = 2 WHERE channel = 2");
    const QString old = r.Render(PipetteCheckReport::Kind::Summary, 0, "report-old.pdf").join('\n');
    EXPECT_TRUE(old.contains(QRegularExpression(
        "1\\.00\\s+" + QRegularExpression::escape(QLocale().toString(0.0123, 'f', 3)) + "\\s+Passed")));
}

TEST(CheckReport, TheFullReportPrintsEachResultsBudgetInBothLanguages) {
    ReportFixture r;
    r.f.balanceId(); // the fixture's balance, made now rather than with the pipette
    Sql::Exec(r.f.db(),
              "UPDATE balance SET readability_mg = 0.001, calibration_uncertainty_mg = 0.004, "
              "thermometer_uncertainty_c = 0.2, barometer_uncertainty_hpa = 1, hygrometer_uncertainty_rh = 3");
    r.Checked(1, 1, 4);
    const RecordSet stored = RecordSet::Load(r.f.db(), "SELECT * FROM channel_result");
    ASSERT_EQ(stored.rowCount(), 1);
    const double u = stored.value(0, "uncertainty").toDouble();
    const double k = stored.value(0, "coverage_factor").toDouble();
    const QString english = r.Render(PipetteCheckReport::Kind::FullDetails, 0, "budget-en.pdf").join('\n');
    const QLocale locale;
    const auto g = [&locale](double v) { return locale.toString(v, 'g', 3); };
    // One row per component: its name, the input as the balance record gave it, the distribution.
    for (const QString &line :
         {QString("Uncertainty budget"), QString("Repeatability of the mean"), QString("n = 4"),
          QString("Balance readability d = ") + g(0.001) + " mg rectangular, 2 readings, d/\u221a6",
          QString("Balance calibration u = ") + g(0.004) + " mg normal, k = 1",
          QString("Temperature a = ") + g(0.2) + " \u00b0C rectangular, a/\u221a3", QString("Air pressure a = 1 hPa"),
          QString("Humidity a = 3 %RH"), QString("Combined standard uncertainty u_c"),
          QString("Coverage factor k (95.45 %) ") + QLocale().toString(k, 'f', 2),
          QString("Expanded uncertainty U ") + g(u)})
        EXPECT_TRUE(english.simplified().contains(line)) << line.toStdString();
    // Four weighings with a calibration uncertainty of a third of the repeatability: few degrees of
    // freedom ("ff" comes back from the PDF as a ligature).
    const int dof = stored.value(0, "effective_dof").toInt();
    EXPECT_GE(dof, 3);
    EXPECT_LT(dof, 10);
    EXPECT_GT(k, 2.2);
    EXPECT_TRUE(english.simplified().contains(
        QRegularExpression("degrees of freedom \u03bd_e\\S+ " + QString::number(dof) + " ")));
    const QString german = r.Render(PipetteCheckReport::Kind::FullDetails, 2, "budget-de.pdf").join('\n');
    for (const char *line : {"Messunsicherheitsbudget", "Wiederholbarkeit des Mittelwerts", "Ablesbarkeit der Waage",
                             "rechteckig, 2 Ablesungen, d/\u221a6", "Kalibrierung der Waage", "Verdunstung",
                             "Temperatur", "Luftdruck", "Luftfeuchte", "Kombinierte Standardunsicherheit u_c",
                             "Freiheitsgrade \u03bd_e", "Erweiterte Messunsicherheit U"})
        EXPECT_TRUE(german.contains(QString::fromUtf8(line))) << line;
    EXPECT_FALSE(german.contains("Uncertainty budget"));
    // The summary has no budget.
    EXPECT_FALSE(r.Render(PipetteCheckReport::Kind::Summary, 0).join('\n').contains("Uncertainty budget"));
}

TEST(CheckReport, TheSummaryNamesTheEnvironmentTheEndAndTheVolumeUnit) {
    ReportFixture r;
    r.Checked(1, 1);
    Sql::Exec(r.f.db(), "UPDATE raw_data SET temperature = 21.5, pressure = 966.2, humidity = 41.0, "
                        "conversion_factor = 1.00311 WHERE measurement_no = 1");
    const QString end =
        Sql::Scalar(r.f.db(), "SELECT FORMAT(MAX(\"timestamp\"), 'General Date') FROM raw_data").toString();
    const QString page = r.Render(PipetteCheckReport::Kind::Summary, 0).join('\n').simplified();
    const QLocale l;
    for (const QString &text :
         {QString("Maximum volume: 100 \u00b5l"), "End: " + end,
          "Temperature: 20" + QString(l.decimalPoint()) + "0 \u2013 21" + QString(l.decimalPoint()) + "5 \u00b0C",
          "Pressure: 966" + QString(l.decimalPoint()) + "2 \u2013 1013" + QString(l.decimalPoint()) + "0 hPa",
          "Humidity: 41" + QString(l.decimalPoint()) + "0 \u2013 50" + QString(l.decimalPoint()) + "0 %",
          "Conversion factor: 1" + QString(l.decimalPoint()) + "0000 \u2013 1" + QString(l.decimalPoint()) +
              "0031 \u00b5l/mg"})
        EXPECT_TRUE(page.contains(text)) << text.toStdString() << "\n" << page.toStdString();
}

VOLUMETRA_ON_BOTH_ENGINES(CheckReportDb);
