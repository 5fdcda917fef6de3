#include "BandReport.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace {
double Height(const BandReport::Band &band, const QPaintDevice &device) {
    return band.height ? band.height(device) : 0.0;
}
} // namespace

void BandReport::SetUpPage(QPagedPaintDevice &device) {
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                     QPageLayout::Millimeter));
}

QVector<QVector<BandReport::Placed>> BandReport::Layout(QPagedPaintDevice &device) const {
    SetUpPage(device);
    const double bottom = PrintableHeight(device) - Height(m_pageFooter, device);
    QVector<QVector<Placed>> pages;
    double y = 0;
    const auto place = [&](const Band &band) {
        pages.last().append({&band, y});
        y += Height(band, device);
    };
    const auto newPage = [&] {
        pages.append(QVector<Placed>());
        y = 0;
        place(m_pageHeader);
        if (pages.size() == 1)
            place(m_title);
        place(m_columnHeader);
    };
    newPage();
    const double pageStart = y;
    for (const QVector<Band> &group : m_details) {
        double groupHeight = 0;
        for (const Band &b : group)
            groupHeight += Height(b, device);
        // The group starts on a new page when it does not fit, unless the page holds no detail yet.
        if (y + groupHeight > bottom && y > pageStart + 0.01)
            newPage();
        for (const Band &b : group) {
            if (y + Height(b, device) > bottom && y > pageStart + 0.01)
                newPage();
            place(b);
        }
    }
    if (y + Height(m_summary, device) > bottom)
        newPage();
    place(m_summary);
    return pages;
}

int BandReport::Prepare(QPagedPaintDevice &device) { return int(Layout(device).size()); }

ReportCanvas::ReportCanvas(QPainter &painter, const QPaintDevice &device)
    : m_painter(painter), m_dpmm(device.logicalDpiY() / 25.4) {}

void ReportCanvas::Text(double x, double y, double w, double h, int flags, const QString &text, const QFont &font) {
    m_painter.setFont(font);
    m_painter.setPen(Qt::black);
    m_painter.drawText(R(x, y, w, h), flags, text);
}

void ReportCanvas::Line(double x1, double y1, double x2, double y2, double widthMm) {
    m_painter.setPen(QPen(Qt::black, widthMm * m_dpmm));
    m_painter.drawLine(QPointF(x1 * m_dpmm, y1 * m_dpmm), QPointF(x2 * m_dpmm, y2 * m_dpmm));
}

void ReportCanvas::Frame(double x, double y, double w, double h) {
    m_painter.setPen(QPen(Qt::black, 0.2 * m_dpmm));
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawRect(R(x, y, w, h));
}

void ReportCanvas::Fill(double x, double y, double w, double h, const QColor &colour) {
    m_painter.fillRect(R(x, y, w, h), colour);
}

void ReportCanvas::Image(double x, double y, const QImage &image) {
    if (image.isNull())
        return;
    const double mmPerPixel = 25.4 / 96.0;
    m_painter.drawImage(R(x, y, image.width() * mmPerPixel, image.height() * mmPerPixel), image);
}

double ReportCanvas::LineHeight(const QPaintDevice &device, const QFont &font) {
    return QFontMetricsF(font, &device).height() * 25.4 / device.logicalDpiY();
}

double ReportCanvas::TextHeight(const QPaintDevice &device, const QFont &font, double width, const QString &text) {
    const double dpmm = device.logicalDpiY() / 25.4;
    const QRectF bounds = QFontMetricsF(font, &device)
                              .boundingRect(QRectF(0, 0, width * dpmm, 1e6), Qt::TextWordWrap,
                                            text.isEmpty() ? QStringLiteral(" ") : text);
    return bounds.height() / dpmm;
}

namespace {
QTextOption ParagraphOption() {
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}
} // namespace

void ReportCanvas::Paragraph(double x, double y, double w, const QString &text, const QFont &font) {
    m_painter.setFont(font);
    m_painter.setPen(Qt::black);
    m_painter.drawText(R(x, y, w, 1e5), text, ParagraphOption());
}

double ReportCanvas::ParagraphHeight(const QPaintDevice &device, const QFont &font, double width, const QString &text) {
    const double dpmm = device.logicalDpiY() / 25.4;
    QString laidOut = text.isEmpty() ? QStringLiteral(" ") : text;
    laidOut.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font, const_cast<QPaintDevice *>(&device));
    layout.setTextOption(ParagraphOption());
    double height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width * dpmm);
        height += line.height();
    }
    layout.endLayout();
    return std::max(height / dpmm, LineHeight(device, font));
}

void BandReport::Print(QPagedPaintDevice &device) {
    const QVector<QVector<Placed>> pages = Layout(device);
    QPainter painter(&device);
    ReportCanvas canvas(painter, device);
    const double footerTop = PrintableHeight(device) - Height(m_pageFooter, device);
    for (int p = 0; p < pages.size(); ++p) {
        if (p > 0)
            device.newPage();
        const Page page{p + 1, int(pages.size())};
        for (const Placed &placed : pages[p])
            if (placed.band->draw)
                placed.band->draw(canvas, placed.top, page);
        if (m_pageFooter.draw)
            m_pageFooter.draw(canvas, footerTop, page);
    }
}
