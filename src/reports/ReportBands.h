// The bands every printout of the program shares: the page header with the department's logo and
// name, the page footer with program, print time and "n / N", and the fonts they use.
#pragma once

#include "BandReport.h"

#include <QDateTime>
#include <QSqlDatabase>

namespace ReportBands {
QFont Font(double points, bool bold = false);

struct Header {
    QImage departmentLogo; // scaled here for print
    QString departmentName;
    bool programLogo = true;
};
BandReport::Band PageHeader(const QPaintDevice &device, const Header &header);
// The department's name and logo as stored; empty for a department that is not there.
Header DepartmentHeader(const QSqlDatabase &db, int departmentId);

// A horizontal rule, the program's name and version at the left, the print date and time in the
// middle, the page number and count at the right.
BandReport::Band PageFooter(const QPaintDevice &device, const QString &programTitle, const QDateTime &printedAt);
} // namespace ReportBands
