#include "ListReport.h"

#include <algorithm>
#include <memory>

BandReport ListReport::Build(const QPaintDevice &device, const Content &content) {
    using ReportBands::Font;
    const QFont normal = Font(8), bold = Font(7.5, true), title = Font(13, true);
    const double line = ReportCanvas::LineHeight(device, normal);
    const double titleLine = ReportCanvas::LineHeight(device, title);
    const double width = BandReport::PrintableWidth(device);
    // The declared widths are scaled to the printable width, so any device's margins fit them.
    double declared = 0;
    for (const Column &c : content.columns)
        declared += c.width;
    QVector<double> left, widths;
    double x = 0;
    for (const Column &c : content.columns) {
        left.append(x);
        widths.append(declared > 0 ? c.width * width / declared : 0);
        x += widths.last();
    }
    // Shared by every detail line rather than copied into each.
    auto flags = std::make_shared<QVector<int>>();
    for (const Column &c : content.columns)
        flags->append(int(c.alignment) | Qt::AlignTop | Qt::TextWordWrap);
    const double pad = 0.8;
    const int columns = int(content.columns.size());

    BandReport report;
    report.setPageHeader(ReportBands::PageHeader(device, content.header));

    const bool subtitle = !content.subtitleLabel.isEmpty();
    const double titleHeight = titleLine + 2 + (subtitle ? line + 1 : 0);
    report.setTitle({[=](const QPaintDevice &) { return titleHeight; },
                     [=, text = content.title, label = content.subtitleLabel,
                      value = content.subtitleValue](ReportCanvas &c, double top, const BandReport::Page &) {
                         c.Text(0, top + 1, width, titleLine, Qt::AlignLeft | Qt::AlignVCenter, text, title);
                         if (subtitle) {
                             const double y = top + titleLine + 2;
                             c.Text(0, y, 45, line, Qt::AlignLeft | Qt::AlignVCenter, label, bold);
                             c.Text(45, y, width - 45, line, Qt::AlignLeft | Qt::AlignVCenter, value, normal);
                         }
                     }});

    double headerHeight = line;
    QStringList titles;
    for (const Column &c : content.columns)
        titles << c.title;
    for (int i = 0; i < columns; ++i)
        headerHeight = std::max(headerHeight,
                                ReportCanvas::TextHeight(device, bold, widths[i] - 2 * pad, content.columns[i].title));
    headerHeight += 2;
    report.setColumnHeader({[=](const QPaintDevice &) { return headerHeight + 1; },
                            [=](ReportCanvas &c, double top, const BandReport::Page &) {
                                c.Line(0, top, width, top);
                                for (int i = 0; i < columns; ++i)
                                    c.Text(left[i] + pad, top + 1, widths[i] - 2 * pad, headerHeight - 2, flags->at(i),
                                           titles[i], bold);
                                c.Line(0, top + headerHeight, width, top + headerHeight);
                            }});

    for (const QStringList &row : content.rows) {
        double rowHeight = line;
        for (int i = 0; i < columns && i < row.size(); ++i)
            if (!row[i].isEmpty())
                rowHeight = std::max(rowHeight, ReportCanvas::TextHeight(device, normal, widths[i] - 2 * pad, row[i]));
        rowHeight += 0.6;
        report.addDetailGroup({{[=](const QPaintDevice &) { return rowHeight; },
                                [=](ReportCanvas &c, double top, const BandReport::Page &) {
                                    for (int i = 0; i < columns && i < row.size(); ++i)
                                        c.Text(left[i] + pad, top + 0.3, widths[i] - 2 * pad, rowHeight, flags->at(i),
                                               row[i], normal);
                                }}});
    }
    report.setPageFooter(ReportBands::PageFooter(device, content.programTitle, content.printedAt));
    return report;
}
