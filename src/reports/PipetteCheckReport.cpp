#include "PipetteCheckReport.h"
#include "base/NumberText.h"

#include "CheckReportData.h"
#include "ReportBands.h"
#include "base/Clock.h"
#include "base/Services.h"
#include "base/Util.h"
#include "check/DecisionRule.h"
#include "db/CheckSeal.h"

#include <QLocale>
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
        {"Location:", "Ort:"},
        {"Date:", "Datum:"},
        {"Signature:", "Unterschrift:"},
    };
    return labels;
}

using ReportBands::Font;

// Column x positions (mm) of the result lines; the last entry is the right edge.
// The timestamp column takes a date with seconds in either language.
const double kCols[] = {0, 33, 44, 63, 79, 96, 112, 129, 145, 169, 190};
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
         m_header.isEmpty() ? QString() : NumberText::General(m_header.value(0, "pipette_end_volume").toDouble()),
         false},
        {L("Number of channels:"), header("pipette_channels"), false},
        {L("Type:"), header("pipette_type_name"), false},
        {L("Laboratory:"), header("lab_name"), false},
        {L("Check"), QString(), true},
        {L("Number:"), check("pipette_check_number"), false},
        {L("Start:"), check("pipette_check_timestamp"), false},
        {L("Operator:"), check("operator_display"), false},
        {L("Method:"), check("method_name"), false},
        {L("Comment:"), check("pipette_check_notes"), false},
    };
    QVector<Row> right = {
        {L("Balance"), QString(), true},
        {L("Manufacturer / model:"), check("balance_name"), false},
        {L("Serial number:"), check("balance_serial_no"), false},
        {L("Operation mode:"), check("balance_connected_display2"), false},
        {L("Environment sensor:"), check("env_sensor_name"), true},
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
    const QStringList row2 = {
        QString(),     QString(),  L("Measured"),           L("Target"),    L("Measured"), L("Limit"),
        L("Measured"), L("Limit"), QStringLiteral("(k=2)"), L("Decision 2")};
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
    }

    // The summary: the result, then location, date and signature.
    const QString status = check("check_status_name");
    const QString rule = DecisionRule::Name(
        DecisionRule::FromValue(checkRow < 0 ? 0 : checks.value(checkRow, "method_decision_rule").toInt()), lang);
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
    const QString location = m_in.location;
    const QString date = QLocale().toString(m_printedAt.date(), QLocale::ShortFormat);
    const double locationHeight = ReportCanvas::ParagraphHeight(device, normal, 50, location);
    report.setSummary(
        {[=](const QPaintDevice &) { return 5 * line + locationHeight + 10; },
         [=](ReportCanvas &c, double top, const BandReport::Page &) {
             c.Frame(0, top + 2, width, line + 2);
             c.Text(2, top + 3, 30, line, Qt::AlignLeft | Qt::AlignVCenter, L("Result:"), bold);
             c.Text(32, top + 3, width - 34, line, Qt::AlignLeft | Qt::AlignVCenter, status, bold);
             c.Text(0, top + line + 5, 40, line, Qt::AlignLeft | Qt::AlignVCenter, L("Decision rule:"), bold);
             c.Text(40, top + line + 5, width - 40, line, Qt::AlignLeft | Qt::AlignVCenter, rule, normal);
             c.Text(0, top + 2 * line + 5, 40, line, Qt::AlignLeft | Qt::AlignVCenter, L("Seal:"), bold);
             c.Text(40, top + 2 * line + 5, width - 40, line, Qt::AlignLeft | Qt::AlignVCenter, seal, digits);
             const double y = top + 3 * line + 6;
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
