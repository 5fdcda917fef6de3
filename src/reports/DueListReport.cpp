#include "DueListReport.h"

#include "BandReport.h"
#include "ListReport.h"
#include "SpreadsheetExport.h"
#include "app/Clock.h"
#include "app/Services.h"

#include <QLocale>

namespace {
struct ColumnText {
    const char *english;
    const char *german;
    double width;
    Qt::Alignment alignment;
};
const ColumnText kColumns[] = {
    {"Next due date", "N\u00e4chste Pr\u00fcf.", 24, Qt::AlignLeft},
    {"Due in", "F\u00e4llig in", 15, Qt::AlignRight},
    {"Manufacturer", "Hersteller", 23, Qt::AlignLeft},
    {"Name / serial no.", "Name / Seriennr.", 27, Qt::AlignLeft},
    {"Inventory no.", "Inventarnr.", 22, Qt::AlignLeft},
    {"Volume", "Volumen", 14, Qt::AlignRight},
    {"Channels", "Kan\u00e4le", 15, Qt::AlignHCenter},
    {"Type", "Art", 14, Qt::AlignLeft},
    {"Laboratory", "Labor", 19, Qt::AlignLeft},
    {"Operator", "Operator", 17, Qt::AlignLeft},
};

QString Text(const char *english, const char *german, int language) {
    return QString::fromUtf8(language == 2 ? german : english);
}

QString TitleText(int language) {
    return Text("Pipettes due for checking", "Demn\u00e4chst zu pr\u00fcfende Pipetten", language);
}

ListReport::Content Content(const DueListReport::Input &in, const QList<DueList::Row> &rows) {
    ListReport::Content content;
    content.header = {in.departmentLogo, in.departmentName, true};
    content.programTitle = in.programTitle;
    content.printedAt = Services::clock().now();
    content.title = TitleText(in.reportLanguage);
    for (const ColumnText &c : kColumns)
        content.columns.append({Text(c.english, c.german, in.reportLanguage), c.width, c.alignment});
    const QLocale locale;
    content.rows.reserve(rows.size());
    for (const DueList::Row &r : rows)
        content.rows.append({locale.toString(r.nextCheckDate, QLocale::ShortFormat), r.dueDaysDisplay, r.manufacturer,
                             r.nameSerialNo, r.inventoryNo, locale.toString(r.endVolume, 'g', 15),
                             QString::number(r.channels), r.pipetteType, r.lab, r.operatorInitials});
    return content;
}
} // namespace

QString DueListReport::Title() const { return TitleText(m_in.reportLanguage); }

int DueListReport::Prepare(QPagedPaintDevice &device) {
    BandReport::SetUpPage(device);
    m_rows = DueList::Load(m_db, m_in.departmentId, m_in.days);
    return ListReport::Build(device, Content(m_in, m_rows)).Prepare(device);
}

void DueListReport::Print(QPagedPaintDevice &device) {
    BandReport::SetUpPage(device);
    m_rows = DueList::Load(m_db, m_in.departmentId, m_in.days);
    ListReport::Build(device, Content(m_in, m_rows)).Print(device);
}

void DueListReport::SaveSpreadsheet(const QString &fileName) {
    m_rows = DueList::Load(m_db, m_in.departmentId, m_in.days);
    QStringList titles;
    for (const ColumnText &c : kColumns)
        titles << Text(c.english, c.german, m_in.reportLanguage);
    // The columns of the printout, with the day count as a number rather than its display text.
    SpreadsheetExport::Write(fileName, titles, int(m_rows.size()), [this](int row, int column) -> QVariant {
        const DueList::Row &r = m_rows.at(row);
        const QVariant values[] = {r.nextCheckDate, r.dueDays,  r.manufacturer, r.nameSerialNo, r.inventoryNo,
                                   r.endVolume,     r.channels, r.pipetteType,  r.lab,          r.operatorInitials};
        return values[column];
    });
}
