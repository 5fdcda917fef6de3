// A small band-report engine on Qt's painting: page header and footer on every page, a title on
// the first page, a column header on every page, detail bands kept together in groups, and a
// summary after the last detail. Pages are laid out first, so every footer knows the page count.
#pragma once

#include <QFont>
#include <QImage>
#include <QPagedPaintDevice>
#include <QRectF>
#include <QVector>
#include <functional>

class QPainter;

// Drawing in millimetres of the printable area; fonts keep their point sizes.
class ReportCanvas {
public:
    ReportCanvas(QPainter &painter, const QPaintDevice &device);
    double dotsPerMm() const { return m_dpmm; }
    void Text(double x, double y, double w, double h, int flags, const QString &text, const QFont &font);
    void Line(double x1, double y1, double x2, double y2, double widthMm = 0.2);
    void Frame(double x, double y, double w, double h);
    void Fill(double x, double y, double w, double h, const QColor &colour);
    // An image at its size on a screen of 96 dots per inch, with its top-left corner at (x, y).
    void Image(double x, double y, const QImage &image);
    // Free painting (a chart, say) into the rectangle, given in device units to the callback.
    void Paint(double x, double y, double w, double h, const std::function<void(QPainter &, const QRectF &)> &paint) {
        paint(m_painter, R(x, y, w, h));
    }
    // The height of one line of text in millimetres.
    static double LineHeight(const QPaintDevice &device, const QFont &font);
    // The height of a text wrapped into the width, in millimetres.
    static double TextHeight(const QPaintDevice &device, const QFont &font, double width, const QString &text);
    // Free text (a comment, a name, a note) wrapped into the width: at blanks where it can, anywhere
    // in a word longer than the width, at its own line breaks. Nothing is cut: a signed record
    // shows every character that was stored.
    void Paragraph(double x, double y, double w, const QString &text, const QFont &font);
    static double ParagraphHeight(const QPaintDevice &device, const QFont &font, double width, const QString &text);

private:
    QRectF R(double x, double y, double w, double h) const {
        return QRectF(x * m_dpmm, y * m_dpmm, w * m_dpmm, h * m_dpmm);
    }
    QPainter &m_painter;
    double m_dpmm;
};

class BandReport {
public:
    struct Page {
        int number = 1;
        int count = 1;
    };
    struct Band {
        // The band's height in millimetres on the device.
        std::function<double(const QPaintDevice &device)> height;
        // Draws the band with its top-left corner at (0, top) of the printable area, in millimetres.
        std::function<void(ReportCanvas &canvas, double top, const Page &page)> draw;
    };

    void setPageHeader(Band band) { m_pageHeader = std::move(band); }
    void setTitle(Band band) { m_title = std::move(band); }
    void setColumnHeader(Band band) { m_columnHeader = std::move(band); }
    void setSummary(Band band) { m_summary = std::move(band); }
    void setPageFooter(Band band) { m_pageFooter = std::move(band); }
    // A group of detail bands that start on the same page (a result line, its sub-header and its
    // first weighing, say). A group taller than a page starts on a page of its own and runs on.
    void addDetailGroup(QVector<Band> group) { m_details.append(std::move(group)); }

    // A4 portrait with 10 mm margins on the device; bands measure against it.
    static void SetUpPage(QPagedPaintDevice &device);
    // Lays the pages out on the device; the page count.
    int Prepare(QPagedPaintDevice &device);
    // Lays out and paints every page.
    void Print(QPagedPaintDevice &device);

    // Millimetres to device units and back.
    static double Dots(const QPaintDevice &device, double mm) { return mm * device.logicalDpiY() / 25.4; }
    // The printable width in millimetres.
    static double PrintableWidth(const QPaintDevice &device) { return device.width() * 25.4 / device.logicalDpiX(); }
    static double PrintableHeight(const QPaintDevice &device) { return device.height() * 25.4 / device.logicalDpiY(); }

private:
    struct Placed {
        const Band *band;
        double top;
    };
    QVector<QVector<Placed>> Layout(QPagedPaintDevice &device) const;

    Band m_pageHeader, m_title, m_columnHeader, m_summary, m_pageFooter;
    QVector<QVector<Band>> m_details;
};
