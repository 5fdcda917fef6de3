#include "AuditTrailReport.h"

#include "BandReport.h"
#include "ListReport.h"
#include "base/Clock.h"
#include "base/Lang.h"
#include "base/Services.h"

namespace {
ListReport::Content Content(const AuditTrailReport::Input &in) {
    const int lang = in.reportLanguage;
    ListReport::Content content;
    content.header = {in.departmentLogo, QString(), false};
    content.programTitle = in.programTitle;
    content.printedAt = Services::clock().now();
    content.title = Lang::ReportLabels(lang, 38);
    const bool german = lang == 2;
    const RecordSet &rows = in.entries;
    // The viewer shows the time of the change in its display form.
    const int time = rows.indexOf(QStringLiteral("DatumDisplay")) >= 0 ? rows.indexOf(QStringLiteral("DatumDisplay"))
                                                                       : rows.indexOf(QStringLiteral("Datum"));
    QVector<int> fields;
    if (in.allItems) {
        content.subtitleLabel = QStringLiteral("Filter:");
        content.subtitleValue = in.itemName;
        content.columns = {{QStringLiteral("ID"), 10, Qt::AlignRight},
                           {Lang::ReportLabels(lang, 35), 12},
                           {Lang::ReportLabels(lang, 31), 27},
                           {german ? QStringLiteral("Objekttyp") : QStringLiteral("Item type"), 20},
                           {german ? QStringLiteral("Objekt") : QStringLiteral("Item"), 23},
                           {QStringLiteral("Field"), 21},
                           {Lang::ReportLabels(lang, 32), 25},
                           {Lang::ReportLabels(lang, 33), 25},
                           {Lang::ReportLabels(lang, 34), 27}};
        fields = {rows.indexOf(QStringLiteral("id")),
                  rows.indexOf(QStringLiteral("Vis")),
                  time,
                  rows.indexOf(QStringLiteral("ItemTypeDisplay")),
                  rows.indexOf(QStringLiteral("ItemDisplay")),
                  rows.indexOf(QStringLiteral("field_name")),
                  rows.indexOf(QStringLiteral("OldVal")),
                  rows.indexOf(QStringLiteral("NewVal")),
                  rows.indexOf(QStringLiteral("TrialText"))};
    } else {
        content.subtitleLabel = AuditTrailReport::ItemTypeLabel(in.category, lang);
        content.subtitleValue = in.itemName;
        content.columns = {{QStringLiteral("ID"), 12, Qt::AlignRight}, {Lang::ReportLabels(lang, 35), 14},
                           {Lang::ReportLabels(lang, 31), 28},         {QStringLiteral("Field"), 30},
                           {Lang::ReportLabels(lang, 32), 34},         {Lang::ReportLabels(lang, 33), 34},
                           {Lang::ReportLabels(lang, 34), 38}};
        fields = {rows.indexOf(QStringLiteral("id")),
                  rows.indexOf(QStringLiteral("Vis")),
                  time,
                  rows.indexOf(QStringLiteral("field_name")),
                  rows.indexOf(QStringLiteral("OldVal")),
                  rows.indexOf(QStringLiteral("NewVal")),
                  rows.indexOf(QStringLiteral("TrialText"))};
    }
    for (int r = 0; r < rows.rowCount(); ++r) {
        QStringList cells;
        for (int field : fields)
            cells << (field < 0 ? QString() : rows.value(r, field).toString());
        content.rows.append(cells);
    }
    return content;
}
} // namespace

QString AuditTrailReport::ItemTypeLabel(const QString &category, int reportLanguage) {
    static const struct {
        char letter;
        int label;
    } kLabels[] = {{'B', 16}, {'D', 59}, {'L', 60}, {'M', 43}, {'P', 54}, {'S', 65}, {'V', 15}, {'m', 61}};
    // The letters are compared with their case: "M" is a method, "m" a manufacturer.
    for (const auto &l : kLabels)
        if (category == QLatin1Char(l.letter))
            return Lang::ReportLabels(reportLanguage, l.label);
    return QString();
}

QString AuditTrailReport::Title() const { return Lang::ReportLabels(m_in.reportLanguage, 38); }

int AuditTrailReport::Prepare(QPagedPaintDevice &device) {
    BandReport::SetUpPage(device);
    return ListReport::Build(device, Content(m_in)).Prepare(device);
}

void AuditTrailReport::Print(QPagedPaintDevice &device) {
    BandReport::SetUpPage(device);
    ListReport::Build(device, Content(m_in)).Print(device);
}
