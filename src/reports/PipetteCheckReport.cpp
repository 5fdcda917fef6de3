#include "PipetteCheckReport.h"
#include "base/NumberText.h"

#include "CheckReportData.h"
#include "ReportBands.h"
#include "base/Clock.h"
#include "base/Services.h"
#include "base/Util.h"
#include "check/CheckRun.h"
#include "check/DecisionRule.h"
#include "check/MeasurementUncertainty.h"
#include "db/CheckSeal.h"

#include <QLocale>
#include <cmath>
#include <map>
#include <numeric>

namespace {
const std::map<QString, QString> &German() {
    static const std::map<QString, QString> labels = {
        {"Pipette Check Report (Summary)", "Pipettenpr\u00fcfbericht"},
        {"Pipette Check Report (Full Details)", "Pipettenpr\u00fcfbericht"},
        {"Pipette", "Pipette"},
        {"Manufacturer:", "Hersteller:"},
        {"Name / serial number:", "Name / Seriennr.:"},
        {"Inventory number:", "Inventarnummer:"},
        {"Maximum volume:", "Maximalvolumen:"},
        {"Number of channels:", "Anzahl Kan\u00e4le:"},
        {"Type:", "Art:"},
        {"Laboratory:", "Labor:"},
        {"Check", "Pr\u00fcfung"},
        {"Number:", "Nummer:"},
        {"Start:", "Beginn:"},
        {"Operator:", "Operator:"},
        {"Method:", "Methode:"},
        {"Comment:", "Kommentar:"},
        {"Balance", "Waage"},
        {"Manufacturer / model:", "Hersteller / Modell:"},
        {"Serial number:", "Seriennummer:"},
        {"Operation mode:", "Betriebsmodus:"},
        {"Environment sensor:", "Umgebungssensor"},
        {"Pipette tips", "Pipettenspitzen"},
        {"Tip type:", "Typ:"},
        {"Catalog number:", "Katalognummer:"},
        {"Lot number:", "Chargennummer:"},
        {"Standard Operating Procedure", "Standardarbeitsanweisung"},
        {"Title:", "Titel:"},
        {"Version:", "Version:"},
        {"Results by test volume and channel (mean value)", "Pr\u00fcfresultate nach Testvolumen und Kanal"},
        {"Results by test volume and channel, including individual values",
         "Pr\u00fcfresultate nach Testvolumen und Kanal, inkl. Rohdaten"},
        {"Timestamp", "Zeitstempel"},
        {"Channel", "Kanal"},
        {"Test volume", "Volumen"},
        {"Measured", "Gemessen"},
        {"Target", "Ziel"},
        {"Mean", "Mittel"},
        {"Inaccuracy", "Systemat. Messabw."},
        {"Imprecision", "Zuf\u00e4llige Messabw."},
        {"Limit", "Limit"},
        {"Decision", "Kanal-"},
        {"Decision 2", "resultat"},
        {"Measured value", "Messwert"},
        {"Seal:", "Siegel:"},
        {"no.", "Nr."},
        {"audit trail", "Audit-Trail"},
        {"not sealed", "nicht versiegelt"},
        {"Temp. [\u00b0C]", "Temp. [\u00b0C]"},
        {"Press. [hPa]", "Druck [hPa]"},
        {"Rel. hum. [%]", "Feucht. [%]"},
        {"Conv. factor", "Konv.-Faktor"},
        {"Volume [\u00b5l]", "Volumen [\u00b5l]"},
        {"Result:", "Resultat:"},
        {"Uncertainty", "Messunsicherheit"},
        {"Decision rule:", "Entscheidungsregel:"},
        {"End:", "Ende:"},
        {"Balance note:", "Hinweis zur Waage:"},
        {"Temperature:", "Temperatur:"},
        {"Pressure:", "Luftdruck:"},
        {"Humidity:", "Luftfeuchte:"},
        {"Conversion factor:", "Umrechnungsfaktor:"},
        {"Notes:", "Hinweise:"},
        {"Uncertainty budget", "Messunsicherheitsbudget"},
        {"Component", "Komponente"},
        {"Value", "Wert"},
        {"Distribution", "Verteilung"},
        {"Std. uncertainty", "Std.-Unsicherheit"},
        {"Sensitivity", "Sensitivit\u00e4t"},
        {"Contribution [\u00b5l]", "Beitrag [\u00b5l]"},
        {"Repeatability of the mean", "Wiederholbarkeit des Mittelwerts"},
        {"Balance readability", "Ablesbarkeit der Waage"},
        {"Balance calibration", "Kalibrierung der Waage"},
        {"Evaporation", "Verdunstung"},
        {"Temperature", "Temperatur"},
        {"Air pressure", "Luftdruck"},
        {"Humidity", "Luftfeuchte"},
        {"normal, s/\u221an", "normal, s/\u221an"},
        {"rectangular, 2 readings, d/\u221a6", "rechteckig, 2 Ablesungen, d/\u221a6"},
        {"normal, k = 1", "normal, k = 1"},
        {"rectangular, a/\u221a3", "rechteckig, a/\u221a3"},
        {"Combined standard uncertainty u_c", "Kombinierte Standardunsicherheit u_c"},
        {"Effective degrees of freedom \u03bd_eff", "Effektive Freiheitsgrade \u03bd_eff"},
        {"Coverage factor k (95.45 %)", "Erweiterungsfaktor k (95,45 %)"},
        {"Expanded uncertainty U", "Erweiterte Messunsicherheit U"},
        {"Budget not recorded with this result (evaluated before the budget was stored, k = 2).",
         "Budget zu diesem Resultat nicht gespeichert (berechnet, bevor das Budget gespeichert wurde, k = 2)."},
        {"Location:", "Ort:"},
        {"Date:", "Datum:"},
        {"Signature:", "Unterschrift:"},
    };
    return labels;
}

using ReportBands::Font;

// Column x positions (mm) of the result lines; the last entry is the right edge.
// The timestamp column takes a date with seconds in either language.
const double kCols[] = {0, 33, 44, 61, 75, 90, 104, 119, 132, 163, 190};
constexpr int kColumnCount = 10, kDecisionColumn = 9;
// Columns of the weighing lines.
const double kSub[] = {0, 8, 42, 76, 94, 114, 132, 160, 190};
} // namespace

QString PipetteCheckReport::Label(const char *english, int reportLanguage) {
    const QString key = QString::fromUtf8(english);
    if (reportLanguage != 2) {
        if (key == QLatin1String("Decision 2"))
            return QString();
        if (key == QLatin1String("Tip type:"))
            return QStringLiteral("Type:");
        return key;
    }
    const auto it = German().find(key);
    return it == German().end() ? key : it->second;
}

PipetteCheckReport::PipetteCheckReport(QSqlDatabase db, Kind kind, Input input)
    : m_db(std::move(db)), m_kind(kind), m_in(std::move(input)) {}

void PipetteCheckReport::Build(const QPaintDevice &device) {
    // Every run reads the data afresh and applies the current language.
    m_printedAt = Services::clock().now();
    m_header = CheckReportData::PipetteHeader(m_db, m_in.pipetteId);
    const RecordSet checks = CheckReportData::Checks(m_db, m_in.pipetteId);
    int checkRow = -1;
    for (int r = 0; r < checks.rowCount(); ++r)
        if (checks.value(r, "pipette_check_id").toInt() == m_in.checkId)
            checkRow = r;
    const bool full = m_kind == Kind::FullDetails;
    m_results = CheckReportData::Results(m_db, m_in.checkId, QStringLiteral("#,##0.000"), QStringLiteral("#,##0.000"));
    m_weighings.clear();
    const int lang = m_in.reportLanguage;
    const auto L = [lang](const char *text) { return Label(text, lang); };
    const auto header = [this](const char *field) {
        return m_header.isEmpty() ? QString() : m_header.value(0, field).toString();
    };
    const auto check = [&checks, checkRow](const char *field) {
        return checkRow < 0 ? QString() : checks.value(checkRow, field).toString();
    };
    const QFont normal = Font(8), bold = Font(8, true), title = Font(13, true), small = Font(7);
    const double line = ReportCanvas::LineHeight(device, normal);
    const double width = BandReport::PrintableWidth(device);

    BandReport report;
    report.setPageHeader(ReportBands::PageHeader(device, {m_in.departmentLogo, m_in.departmentName}));

    // The environment over the weighings: one value, or the lowest and highest.
    const RecordSet environment = CheckReportData::CheckEnvironment(m_db, m_in.checkId);
    const auto range = [&environment](const char *name, int decimals, const QString &unit) {
        const QVariant low = environment.isEmpty()
                                 ? QVariant()
                                 : environment.value(0, QString::fromLatin1(name) + QStringLiteral("_min"));
        const QVariant high = environment.isEmpty()
                                  ? QVariant()
                                  : environment.value(0, QString::fromLatin1(name) + QStringLiteral("_max"));
        if (low.isNull())
            return QString();
        const QString from = NumberText::Plain(low.toDouble(), decimals);
        const QString to = NumberText::Plain(high.toDouble(), decimals);
        return (from == to ? from : from + QStringLiteral(" \u2013 ") + to) + unit;
    };

    // The title: two columns of labelled fields.
    struct Row {
        QString label, value;
        bool caption;
    };
    QVector<Row> left = {
        {L("Pipette"), QString(), true},
        {L("Manufacturer:"), header("manufacturer_name"), false},
        {L("Name / serial number:"), header("name_serial_no"), false},
        {L("Inventory number:"), header("inventory_no"), false},
        {L("Maximum volume:"),
         m_header.isEmpty()
             ? QString()
             : NumberText::General(m_header.value(0, "pipette_end_volume").toDouble()) + QStringLiteral(" \u00b5l"),
         false},
        {L("Number of channels:"), header("pipette_channels"), false},
        {L("Type:"), header("pipette_type_name"), false},
        {L("Laboratory:"), header("lab_name"), false},
        {L("Check"), QString(), true},
        {L("Number:"), check("pipette_check_number"), false},
        {L("Start:"), check("pipette_check_timestamp"), false},
        {L("End:"), environment.isEmpty() ? QString() : environment.value(0, "check_end").toString(), false},
        {L("Operator:"), check("operator_display"), false},
        {L("Method:"), check("method_name"), false},
        {L("Comment:"), check("pipette_check_notes"), false},
    };
    if (!check("pipette_check_balance_note").isEmpty())
        left.append({L("Balance note:"), check("pipette_check_balance_note"), false});
    QVector<Row> right = {
        {L("Balance"), QString(), true},
        {L("Manufacturer / model:"), check("balance_name"), false},
        {L("Serial number:"), check("balance_serial_no"), false},
        {L("Operation mode:"), check("balance_connected_display2"), false},
        {L("Environment sensor:"), check("env_sensor_name"), true},
        {L("Temperature:"), range("temperature", 1, QStringLiteral(" \u00b0C")), false},
        {L("Pressure:"), range("pressure", 1, QStringLiteral(" hPa")), false},
        {L("Humidity:"), range("humidity", 1, QStringLiteral(" %")), false},
        {L("Conversion factor:"), range("factor", 4, QStringLiteral(" \u00b5l/mg")), false},
        {L("Pipette tips"), QString(), true},
        {L("Manufacturer:"), check("tip_manufacturer"), false},
        {L("Tip type:"), check("tip_type"), false},
        {L("Catalog number:"), check("tip_catalog_no"), false},
        {L("Lot number:"), check("pipette_check_tip_lot_no"), false},
        {L("Standard Operating Procedure"), QString(), true},
        {L("Title:"), check("sop_name"), false},
        {L("Number:"), check("sop_number"), false},
        {L("Version:"), check("sop_version"), false},
    };
    const QString reportTitle = full ? L("Pipette Check Report (Full Details)") : L("Pipette Check Report (Summary)");
    const QString caption = full ? L("Results by test volume and channel, including individual values")
                                 : L("Results by test volume and channel (mean value)");
    const double titleLine = ReportCanvas::LineHeight(device, title);
    // Every value wraps into its column and its row grows with it; a long comment is printed whole.
    const double valueWidth = width / 2 - 40;
    const auto rowHeights = [&](const QVector<Row> &rows) {
        QVector<double> heights;
        for (const Row &r : rows)
            heights << (r.value.isEmpty()
                            ? line
                            : ReportCanvas::ParagraphHeight(device, r.caption ? bold : normal, valueWidth, r.value));
        return heights;
    };
    const QVector<double> leftHeights = rowHeights(left), rightHeights = rowHeights(right);
    const double columnsHeight = std::max(std::accumulate(leftHeights.begin(), leftHeights.end(), 0.0),
                                          std::accumulate(rightHeights.begin(), rightHeights.end(), 0.0));
    const double titleHeight = titleLine + 2 + columnsHeight + 3 + line + 2;
    report.setTitle({[=](const QPaintDevice &) { return titleHeight; },
                     [=](ReportCanvas &c, double top, const BandReport::Page &) {
                         double y = top + 1;
                         c.Text(0, y, width, 8, Qt::AlignLeft | Qt::AlignVCenter, reportTitle, title);
                         y += titleLine + 2;
                         const auto column = [&](const QVector<Row> &rows, const QVector<double> &heights, double x) {
                             double ry = y;
                             for (int i = 0; i < rows.size(); ++i) {
                                 const Row &r = rows[i];
                                 c.Text(x, ry, r.caption && r.value.isEmpty() ? width / 2 - 2 : 40, line,
                                        Qt::AlignLeft | Qt::AlignVCenter, r.label, r.caption ? bold : normal);
                                 if (!r.value.isEmpty())
                                     c.Paragraph(x + 38, ry, valueWidth, r.value, r.caption ? bold : normal);
                                 ry += heights[i];
                             }
                         };
                         column(left, leftHeights, 0);
                         column(right, rightHeights, width / 2);
                         c.Text(0, top + titleHeight - line - 2, width, line, Qt::AlignLeft | Qt::AlignVCenter, caption,
                                bold);
                     }});

    // The column header: four text rows in a frame.
    const QStringList row1 = {L("Timestamp"), L("Channel"),     L("Test volume"), QString(),        L("Inaccuracy"),
                              QString(),      L("Imprecision"), QString(),        L("Uncertainty"), L("Decision")};
    const QStringList row2 = {QString(),  QString(),     L("Measured"), L("Target"),         L("Measured"),
                              L("Limit"), L("Measured"), L("Limit"),    QStringLiteral("U"), L("Decision 2")};
    const QStringList row3 = {QString(), QString(), L("Mean"), QString(), QString(), QStringLiteral("+/-"),
                              QString(), QString(), QString(), QString()};
    const QStringList row4 = {QString(),
                              QString(),
                              QStringLiteral("[\u00b5l]"),
                              QStringLiteral("[\u00b5l]"),
                              QStringLiteral("[%]"),
                              QStringLiteral("[%]"),
                              QStringLiteral("[%]"),
                              QStringLiteral("[%]"),
                              QStringLiteral("[\u00b5l]"),
                              QString()};
    const double headLine = ReportCanvas::LineHeight(device, small);
    report.setColumnHeader({[=](const QPaintDevice &) { return 4 * headLine + 2; },
                            [=](ReportCanvas &c, double top, const BandReport::Page &) {
                                c.Frame(0, top, width, 4 * headLine + 1);
                                const QStringList *rows[4] = {&row1, &row2, &row3, &row4};
                                for (int r = 0; r < 4; ++r)
                                    for (int col = 0; col < kColumnCount; ++col) {
                                        // The spanning captions of row 1 stand over two columns.
                                        const bool spans = r == 0 && (col == 2 || col == 4 || col == 6);
                                        const double x = kCols[col];
                                        const double w = (spans ? kCols[col + 2] : kCols[col + 1]) - x;
                                        c.Text(x + 0.5, top + 0.5 + r * headLine, w - 1, headLine,
                                               (col == 0 || col == kDecisionColumn ? Qt::AlignLeft : Qt::AlignHCenter) |
                                                   Qt::AlignVCenter,
                                               rows[r]->at(col), small);
                                    }
                            }});

    // The details.
    const QStringList subHeader = {QString(),         L("Timestamp"),     L("Measured value"), L("Temp. [\u00b0C]"),
                                   L("Press. [hPa]"), L("Rel. hum. [%]"), L("Conv. factor"),   L("Volume [\u00b5l]")};
    for (int r = 0; r < m_results.rowCount(); ++r) {
        QStringList values;
        for (const char *field :
             {"channel_result_timestamp", "channel", "volume_mean", "test_volume", "accuracy", "accuracy_spec",
              "precision", "precision_spec", "uncertainty", "channel_result_display"})
            values << m_results.value(r, field).toString();
        const double resultHeight = line + (full ? 1.0 : 0.0);
        BandReport::Band resultLine{
            [=](const QPaintDevice &) { return resultHeight; },
            [=](ReportCanvas &c, double top, const BandReport::Page &) {
                if (full) {
                    c.Line(0, top, width, top, 0.15);
                    c.Line(0, top + resultHeight, width, top + resultHeight, 0.15);
                }
                for (int col = 0; col < kColumnCount; ++col)
                    c.Text(kCols[col] + 0.5, top + (full ? 0.5 : 0), kCols[col + 1] - kCols[col] - 1, line,
                           (col == 0 || col == kDecisionColumn ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter,
                           values[col], col == kDecisionColumn ? bold : normal);
            }};
        if (!full) {
            report.addDetailGroup({resultLine});
            continue;
        }
        const RecordSet weighings =
            CheckReportData::Weighings(m_db, m_results.value(r, "channel_result_id").toInt(),
                                       QStringLiteral("#,##0.000"), QStringLiteral("#,##0.000000"));
        m_weighings.append(weighings);
        BandReport::Band sub{[=](const QPaintDevice &) { return line; },
                             [=](ReportCanvas &c, double top, const BandReport::Page &) {
                                 for (int col = 1; col < 8; ++col)
                                     c.Text(kSub[col], top, kSub[col + 1] - kSub[col], line,
                                            (col >= 3 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter,
                                            subHeader[col], small);
                             }};
        QVector<BandReport::Band> group{resultLine, sub};
        QVector<BandReport::Band> rest;
        for (int w = 0; w < weighings.rowCount(); ++w) {
            QStringList cells;
            for (const char *field : {"measurement_no", "timestamp", "mass_raw", "temperature", "pressure", "humidity",
                                      "conversion_factor", "volume_ul"})
                cells << weighings.value(w, field).toString();
            BandReport::Band weighing{[=](const QPaintDevice &) { return line; },
                                      [=](ReportCanvas &c, double top, const BandReport::Page &) {
                                          for (int col = 0; col < 8; ++col) {
                                              int align = Qt::AlignLeft;
                                              if (col == 0 || col == 7)
                                                  align = Qt::AlignRight;
                                              else if (col >= 3 && col <= 5)
                                                  align = Qt::AlignHCenter;
                                              c.Text(kSub[col], top, kSub[col + 1] - kSub[col] - 1, line,
                                                     align | Qt::AlignVCenter, cells[col], normal);
                                          }
                                      }};
            (w == 0 ? group : rest).append(weighing);
        }
        report.addDetailGroup(group);
        for (const BandReport::Band &b : rest)
            report.addDetailGroup({b});
        for (const QVector<BandReport::Band> &budgetGroup : BudgetBands(device, r))
            report.addDetailGroup(budgetGroup);
    }

    // The summary: the result, then location, date and signature.
    const QString status = check("check_status_name");

    const QString location = m_in.location;
    const QString date = QLocale().toString(m_printedAt.date(), QLocale::ShortFormat);
    const double locationHeight = ReportCanvas::ParagraphHeight(device, normal, 50, location);
    // What the uncertainty says about the results: where it leaves no judgement, and where it takes
    // more than a third of the permissible systematic error.
    QStringList notes;
    const DecisionRule::Rule decisionRule =
        DecisionRule::FromValue(checkRow < 0 ? 0 : checks.value(checkRow, "method_decision_rule").toInt());
    for (int r = 0; r < m_results.rowCount(); ++r) {
        const QVariant uncertainty = m_results.value(r, "uncertainty_value");
        if (uncertainty.isNull() || m_results.value(r, "channel_result_display").toString() == "In progress")
            continue;
        const double u = uncertainty.toDouble(), volume = m_results.value(r, "test_volume_value").toDouble();
        const double limit = m_results.value(r, "accuracy_spec_value").toDouble();
        const QString where =
            (lang == 2 ? QStringLiteral("%1 \u00b5l, Kanal %2: ") : QStringLiteral("%1 \u00b5l, channel %2: "))
                .arg(NumberText::General(volume), m_results.value(r, "channel").toString());
        if (DecisionRule::Judge(decisionRule, m_results.value(r, "accuracy_value").toDouble(), limit,
                                m_results.value(r, "precision_value").toDouble(),
                                m_results.value(r, "precision_spec_value").toDouble(), u,
                                volume) == DecisionRule::Verdict::NotJudgeable)
            notes << where +
                         (lang == 2
                              ? QStringLiteral("mit dieser Messunsicherheit nicht beurteilbar (U = %1 % des "
                                               "Testvolumens, Limit +/- %2 %); keine Aussage \u00fcber die Pipette.")
                              : QStringLiteral("cannot be judged with this measurement uncertainty (U = %1 % of "
                                               "the test volume, limit +/- %2 %); this says nothing about the "
                                               "pipette."))
                             .arg(NumberText::Plain(u / volume * 100, 2), NumberText::Plain(limit, 2));
        const double ratio = DecisionRule::UncertaintyRatio(u, volume, limit);
        if (ratio > DecisionRule::kMaxUncertaintyRatio)
            notes << where + (lang == 2
                                  ? QStringLiteral("U ist das %1-fache der maximal zul\u00e4ssigen systematischen "
                                                   "Messabweichung (mehr als 1/3).")
                                  : QStringLiteral("U is %1 times the maximum permissible systematic error (more "
                                                   "than 1/3)."))
                                 .arg(NumberText::Plain(ratio, 2));
    }
    // The seal and the audit trail's head as they were at sealing: a paper or PDF copy keeps them
    // outside the database, and a reprint shows the same.
    const CheckSeal::Stamp stamp = CheckSeal::Of(m_db, m_in.checkId);
    const QString seal =
        stamp.valid() ? QStringLiteral("%1 %2  %3   (%4 %5 %6  %7)")
                            .arg(L("no."))
                            .arg(stamp.sealNumber)
                            .arg(CheckSeal::ShortForm(stamp.sealHash), L("audit trail"), L("no."))
                            .arg(stamp.auditNumber)
                            .arg(stamp.auditNumber > 0 ? CheckSeal::ShortForm(stamp.auditHash) : QStringLiteral("-"))
                      : L("not sealed");
    // Hex digits in a fixed-pitch face: no ligature joins "ff" or "fi", so the printed digits and
    // a copy of the PDF's text compare as typed.
    QFont digits(QStringLiteral("DejaVu Sans Mono"));
    digits.setStyleHint(QFont::Monospace);
    digits.setPointSizeF(normal.pointSizeF());
    const QString notesText = notes.join('\n');
    const QString rule = DecisionRule::Name(decisionRule, lang);
    const double notesHeight =
        notes.isEmpty() ? 0.0 : ReportCanvas::ParagraphHeight(device, normal, width - 22, notesText) + 2;
    report.setSummary({[=](const QPaintDevice &) { return 6 * line + locationHeight + notesHeight + 10; },
                       [=](ReportCanvas &c, double top, const BandReport::Page &) {
                           c.Frame(0, top + 2, width, line + 2);
                           c.Text(2, top + 3, 30, line, Qt::AlignLeft | Qt::AlignVCenter, L("Result:"), bold);
                           c.Text(32, top + 3, width - 34, line, Qt::AlignLeft | Qt::AlignVCenter, status, bold);
                           c.Text(0, top + line + 5, 40, line, Qt::AlignLeft | Qt::AlignVCenter, L("Decision rule:"),
                                  bold);
                           c.Text(40, top + line + 5, width - 40, line, Qt::AlignLeft | Qt::AlignVCenter, rule, normal);
                           c.Text(0, top + 2 * line + 5, 40, line, Qt::AlignLeft | Qt::AlignVCenter, L("Seal:"), bold);
                           c.Text(40, top + 2 * line + 5, width - 40, line, Qt::AlignLeft | Qt::AlignVCenter, seal,
                                  digits);
                           if (!notes.isEmpty()) {
                               c.Text(0, top + 3 * line + 6, 22, line, Qt::AlignLeft | Qt::AlignVCenter, L("Notes:"),
                                      bold);
                               c.Paragraph(22, top + 3 * line + 6, width - 22, notesText, normal);
                           }
                           const double y = top + 4 * line + 6 + notesHeight;
                           c.Text(0, y, 20, line, Qt::AlignLeft | Qt::AlignVCenter, L("Location:"), bold);
                           c.Paragraph(20, y, 50, location, normal);
                           c.Text(72, y, 16, line, Qt::AlignLeft | Qt::AlignVCenter, L("Date:"), bold);
                           c.Text(88, y, 30, line, Qt::AlignLeft | Qt::AlignVCenter, date, normal);
                           c.Text(120, y, 24, line, Qt::AlignLeft | Qt::AlignVCenter, L("Signature:"), bold);
                           c.Line(144, y + line, width, y + line);
                       }});

    report.setPageFooter(ReportBands::PageFooter(device, m_in.programTitle, m_printedAt));
    m_report = std::move(report);
}

QVector<QVector<BandReport::Band>> PipetteCheckReport::BudgetBands(const QPaintDevice &device, int resultRow) const {
    const int lang = m_in.reportLanguage;
    const auto L = [lang](const char *text) { return Label(text, lang); };
    const QFont normal = Font(7), bold = Font(7, true);
    const double line = ReportCanvas::LineHeight(device, normal);
    // Component, value, distribution, standard uncertainty, sensitivity, contribution.
    static const double kBudget[] = {8, 52, 72, 112, 137, 162, 190};
    const auto row = [=](const QStringList &cells, const QFont &font) {
        return BandReport::Band{[=](const QPaintDevice &) { return line; },
                                [=](ReportCanvas &c, double top, const BandReport::Page &) {
                                    for (int col = 0; col < cells.size() && col < 6; ++col) {
                                        if (cells[col].isEmpty())
                                            continue;
                                        // A text runs on over the empty cells after it.
                                        int next = col + 1;
                                        while (next < 6 && (next >= cells.size() || cells[next].isEmpty()))
                                            ++next;
                                        const bool right = col >= 3;
                                        const double x = kBudget[col];
                                        const double w = (right ? kBudget[col + 1] : kBudget[next]) - x - 1;
                                        c.Text(x, top, w, line,
                                               (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, cells[col],
                                               font);
                                    }
                                }};
    };
    const QVariant readability = m_results.value(resultRow, "budget_readability_mg");
    if (readability.isNull()) {
        // A result without an uncertainty has no budget to show; one from before has only its U.
        if (m_results.value(resultRow, "uncertainty_value").isNull())
            return {};
        return {{row({L("Budget not recorded with this result (evaluated before the budget was stored, k = 2).")},
                     normal)}};
    }
    UncertaintyInputs in = CheckRun::WeighingInputs(m_db, m_results.value(resultRow, "channel_result_id").toInt());
    in.readability = readability.toDouble();
    in.calibration = m_results.value(resultRow, "budget_calibration_mg").toDouble();
    in.evaporation = m_results.value(resultRow, "budget_evaporation_mg").toDouble();
    in.temperatureHalfWidth = m_results.value(resultRow, "budget_temperature_c").toDouble();
    in.pressureHalfWidth = m_results.value(resultRow, "budget_pressure_hpa").toDouble();
    in.humidityHalfWidth = m_results.value(resultRow, "budget_humidity_rh").toDouble();
    const MeasurementUncertainty u = MeasurementUncertainty::Evaluate(in);
    if (!u.valid)
        return {};
    const QLocale &locale = NumberText::Locale(false);
    const auto g = [&locale](double value) { return locale.toString(value, 'g', 3); };
    const auto with = [&g](double value, const char *unit) { return g(value) + QString::fromUtf8(unit); };
    const int n = int(in.volumes.size());
    const double sd = u.repeatability * std::sqrt(double(n));
    const double z = in.conversionFactor;
    const double sqrt3 = std::sqrt(3.0);
    QVector<QVector<BandReport::Band>> groups;
    QVector<BandReport::Band> first{row({L("Uncertainty budget"), L("Value"), L("Distribution"), L("Std. uncertainty"),
                                         L("Sensitivity"), L("Contribution [\u00b5l]")},
                                        bold),
                                    row({L("Repeatability of the mean"), QStringLiteral("s = ") + with(sd, " \u00b5l"),
                                         L("normal, s/\u221an") + QStringLiteral(", n = %1").arg(n),
                                         with(u.repeatability, " \u00b5l"), QStringLiteral("1"), g(u.repeatability)},
                                        normal)};
    groups.append(first);
    const struct {
        const char *name;
        QString value, distribution;
        double standard;
        const char *unit;
        double sensitivity;
        const char *sensitivityUnit;
        double contribution;
    } components[] = {
        {"Balance readability", QStringLiteral("d = ") + with(in.readability, " mg"),
         L("rectangular, 2 readings, d/\u221a6"), in.readability / std::sqrt(6.0), " mg", z, " \u00b5l/mg",
         u.readability},
        {"Balance calibration", QStringLiteral("u = ") + with(in.calibration, " mg"), L("normal, k = 1"),
         in.calibration, " mg", z, " \u00b5l/mg", u.calibration},
        {"Evaporation", QStringLiteral("e = ") + with(in.evaporation, " mg"), L("rectangular, a/\u221a3"),
         in.evaporation / sqrt3, " mg", z, " \u00b5l/mg", u.evaporation},
        {"Temperature", QStringLiteral("a = ") + with(in.temperatureHalfWidth, " \u00b0C"), L("rectangular, a/\u221a3"),
         in.temperatureHalfWidth / sqrt3, " \u00b0C", u.temperatureSensitivity, " \u00b5l/\u00b0C", u.temperature},
        {"Air pressure", QStringLiteral("a = ") + with(in.pressureHalfWidth, " hPa"), L("rectangular, a/\u221a3"),
         in.pressureHalfWidth / sqrt3, " hPa", u.pressureSensitivity, " \u00b5l/hPa", u.pressure},
        {"Humidity", QStringLiteral("a = ") + with(in.humidityHalfWidth, " %RH"), L("rectangular, a/\u221a3"),
         in.humidityHalfWidth / sqrt3, " %RH", u.humiditySensitivity, " \u00b5l/%RH", u.humidity},
    };
    for (const auto &c : components)
        groups.append(QVector<BandReport::Band>{row({L(c.name), c.value, c.distribution, with(c.standard, c.unit),
                                                     with(c.sensitivity, c.sensitivityUnit), g(c.contribution)},
                                                    normal)});
    const QString nu = std::isinf(u.effectiveDegreesOfFreedom) ? QStringLiteral("\u221e")
                                                               : QString::number(u.effectiveDegreesOfFreedom);
    groups.append(QVector<BandReport::Band>{row(
        {L("Combined standard uncertainty u_c"), QString(), QString(), QString(), QString(), g(u.combined)}, bold)});
    groups.append(QVector<BandReport::Band>{row({L("Effective degrees of freedom \u03bd_eff"), nu}, normal)});
    groups.append(QVector<BandReport::Band>{
        row({L("Coverage factor k (95.45 %)"), NumberText::Plain(u.coverageFactor, 2)}, normal)});
    groups.append(
        {row({L("Expanded uncertainty U"), QString(), QString(), QString(), QString(), g(u.expanded)}, bold)});
    return groups;
}

int PipetteCheckReport::Prepare(QPagedPaintDevice &device) {
    BandReport::SetUpPage(device);
    Build(device);
    return m_report.Prepare(device);
}

void PipetteCheckReport::Print(QPagedPaintDevice &device) {
    BandReport::SetUpPage(device);
    Build(device);
    m_report.Print(device);
}

QString PipetteCheckReport::Title() const {
    return m_kind == Kind::FullDetails ? Label("Pipette Check Report (Full Details)", m_in.reportLanguage)
                                       : Label("Pipette Check Report (Summary)", m_in.reportLanguage);
}
