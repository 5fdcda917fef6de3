#include "ReportBands.h"

#include "base/ProductPicture.h"
#include "base/Util.h"
#include "db/Sql.h"

#include <QLocale>

namespace ReportBands {

QFont Font(double points, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

BandReport::Band PageHeader(const QPaintDevice &device, const Header &header) {
    const double width = BandReport::PrintableWidth(device);
    QImage departmentLogo;
    Util::ScaleReportLogo(header.departmentLogo, departmentLogo);
    const QImage programLogo = header.programLogo ? ProductPicture::Draw(60).toImage() : QImage();
    const QString department = header.departmentName;
    return {[](const QPaintDevice &) { return 20.0; },
            [=](ReportCanvas &c, double top, const BandReport::Page &) {
                c.Image(0, top, departmentLogo);
                c.Image(width - programLogo.width() * 25.4 / 96, top, programLogo);
                if (!department.isEmpty())
                    c.Text(30, top, width - 60, 16, Qt::AlignCenter, department, Font(12, true));
                c.Line(0, top + 18, width, top + 18);
            }};
}

Header DepartmentHeader(const QSqlDatabase &db, int departmentId) {
    Header header;
    QSqlQuery q = Sql::Exec(db, QStringLiteral("SELECT Deparment, logo FROM department WHERE id = ?"), {departmentId});
    if (q.next()) {
        header.departmentName = q.value(0).toString();
        const QByteArray logo = q.value(1).toByteArray();
        if (!logo.isEmpty())
            header.departmentLogo = QImage::fromData(logo);
    }
    return header;
}

BandReport::Band PageFooter(const QPaintDevice &device, const QString &programTitle, const QDateTime &printedAt) {
    const double width = BandReport::PrintableWidth(device);
    const QFont small = Font(7);
    const double line = ReportCanvas::LineHeight(device, Font(8));
    const QString printed = QLocale().toString(printedAt.date(), QLocale::ShortFormat) + QStringLiteral("  ") +
                            QLocale().toString(printedAt.time(), QLocale::ShortFormat);
    return {[=](const QPaintDevice &) { return line + 2; },
            [=](ReportCanvas &c, double top, const BandReport::Page &page) {
                c.Line(0, top + 0.5, width, top + 0.5);
                c.Text(0, top + 1, 70, line, Qt::AlignLeft | Qt::AlignVCenter, programTitle, small);
                c.Text(70, top + 1, width - 140, line, Qt::AlignHCenter | Qt::AlignVCenter, printed, small);
                c.Text(width - 70, top + 1, 70, line, Qt::AlignRight | Qt::AlignVCenter,
                       QStringLiteral("%1 / %2").arg(page.number).arg(page.count), small);
            }};
}

} // namespace ReportBands
