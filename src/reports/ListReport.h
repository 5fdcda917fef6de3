// A printed list: the shared page header and footer, a bold title (with an optional line of a
// bold label and its value below it), a column header between two rules on every page, and one
// detail line per row, wrapped where a value is longer than its column. Printed even without rows.
#pragma once

#include "BandReport.h"
#include "ReportBands.h"

#include <QStringList>

class ListReport {
public:
    struct Column {
        QString title;
        double width; // millimetres; the columns together take the printable width
        Qt::Alignment alignment = Qt::AlignLeft;
    };
    struct Content {
        ReportBands::Header header;
        QString programTitle;
        QDateTime printedAt;
        QString title;
        QString subtitleLabel, subtitleValue; // the line below the title, when the label is not empty
        QVector<Column> columns;
        QVector<QStringList> rows;
    };

    // The report laid out for the device.
    static BandReport Build(const QPaintDevice &device, const Content &content);
};
