#include "DueListReport.h"

#include "BandReport.h"
#include "ListReport.h"
#include "SpreadsheetExport.h"
#include "base/Clock.h"
#include "base/Services.h"

#include <QLocale>

namespace {
// Column widths in mm, in the order of DueList's columns.
const double kWidths[DueList::ColumnCount] = {24, 15, 23, 27, 22, 14, 15, 14, 19, 17};

ListReport::Content Content(const DueListReport::Input &in, const QList<DueList::Row> &rows) {
    ListReport::Content content;
    content.header = {in.departmentLogo, in.departmentName, true};
    content.programTitle = in.programTitle;
    content.printedAt = Services::clock().now();
    content.title = DueList::Title(in.reportLanguage);
    const QStringList titles = DueList::ColumnTitles(in.reportLanguage);
    for (int c = 0; c < DueList::ColumnCount; ++c)
        content.columns.append({titles.at(c), kWidths[c], DueList::ColumnAlignment(c)});
    const QLocale locale;
    content.rows.reserve(rows.size());
    for (const DueList::Row &r : rows)
        content.rows.append({locale.toString(r.nextCheckDate, QLocale::ShortFormat), r.dueDaysDisplay, r.manufacturer,
                             r.nameSerialNo, r.inventoryNo, locale.toString(r.endVolume, 'g', 15),
                             QString::number(r.channels), r.pipetteType, r.lab, r.operatorInitials});
    return content;
}
} // namespace

QString DueListReport::Title() const { return DueList::Title(m_in.reportLanguage); }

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
    const QStringList titles = DueList::ColumnTitles(m_in.reportLanguage);
    // The columns of the printout, with the day count as a number rather than its display text.
    SpreadsheetExport::Write(fileName, titles, int(m_rows.size()), [this](int row, int column) -> QVariant {
        const DueList::Row &r = m_rows.at(row);
        const QVariant values[] = {r.nextCheckDate, r.dueDays,  r.manufacturer, r.nameSerialNo, r.inventoryNo,
                                   r.endVolume,     r.channels, r.pipetteType,  r.lab,          r.operatorInitials};
        return values[column];
    });
}
