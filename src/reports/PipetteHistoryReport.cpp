#include "PipetteHistoryReport.h"

#include "BandReport.h"
#include "HistoryCharts.h"
#include "PipetteCheckReport.h"
#include "ReportBands.h"
#include "base/Clock.h"
#include "base/Services.h"

#include <QChart>
#include <QGraphicsScene>
#include <QPainter>

namespace {
QString TitleText(int language) {
    return language == 2 ? QStringLiteral("Pipettenstatistik ") : QStringLiteral("Pipette statistics");
}

// Paints the chart into the rectangle as it would look in a window of the rectangle's size on a
// screen, so fonts and markers keep their proportions on paper.
void RenderChart(QChart &chart, QPainter &painter, const QRectF &target, double widthMm, double heightMm) {
    const QSizeF size(widthMm * 96 / 25.4, heightMm * 96 / 25.4);
    QGraphicsScene scene;
    scene.addItem(&chart);
    chart.setGeometry(QRectF(QPointF(0, 0), size));
    scene.setSceneRect(QRectF(QPointF(0, 0), size));
    scene.render(&painter, target, QRectF(QPointF(0, 0), size));
    scene.removeItem(&chart); // the chart belongs to the report, not to the scene
}
} // namespace

PipetteHistoryReport::PipetteHistoryReport(Input input)
    : m_in(std::move(input)), m_volume(std::make_unique<QChart>()), m_imprecision(std::make_unique<QChart>()) {}

PipetteHistoryReport::~PipetteHistoryReport() = default;

QString PipetteHistoryReport::Title() const { return TitleText(m_in.reportLanguage); }

BandReport PipetteHistoryReport::Build(const QPaintDevice &device) {
    using ReportBands::Font;
    // Each run starts from empty charts and takes everything over from the window's charts.
    if (m_in.volumeChart)
        HistoryCharts::Copy(*m_in.volumeChart, *m_volume);
    if (m_in.imprecisionChart)
        HistoryCharts::Copy(*m_in.imprecisionChart, *m_imprecision);

    const int lang = m_in.reportLanguage;
    const QFont normal = Font(9), bold = Font(9, true), title = Font(13, true);
    const double line = ReportCanvas::LineHeight(device, normal);
    const double titleLine = ReportCanvas::LineHeight(device, title);
    const double width = BandReport::PrintableWidth(device);

    BandReport report;
    report.setPageHeader(ReportBands::PageHeader(device, {m_in.departmentLogo, m_in.departmentName}));
    const QString heading = TitleText(lang);
    const QStringList labels = {PipetteCheckReport::Label("Manufacturer:", lang),
                                PipetteCheckReport::Label("Name / serial number:", lang),
                                PipetteCheckReport::Label("Inventory number:", lang)};
    const QStringList values = {m_in.manufacturer, m_in.nameSerialNo, m_in.inventoryNo};
    const double titleHeight = titleLine + 2 + 3 * line + 3;
    report.setTitle({[=](const QPaintDevice &) { return titleHeight; },
                     [=](ReportCanvas &c, double top, const BandReport::Page &) {
                         c.Text(0, top + 1, width, titleLine, Qt::AlignLeft | Qt::AlignVCenter, heading, title);
                         for (int i = 0; i < 3; ++i) {
                             const double y = top + titleLine + 2 + i * line;
                             c.Text(0, y, 45, line, Qt::AlignLeft | Qt::AlignVCenter, labels[i], bold);
                             c.Text(45, y, width - 45, line, Qt::AlignLeft | Qt::AlignVCenter, values[i], normal);
                         }
                     }});
    // Both charts, one above the other, in what the page leaves between title and footer.
    const double chartHeight = 105;
    QChart *volume = m_volume.get();
    QChart *imprecision = m_imprecision.get();
    report.setSummary({[=](const QPaintDevice &) { return 2 * chartHeight + 4; },
                       [=](ReportCanvas &c, double top, const BandReport::Page &) {
                           c.Paint(0, top, width, chartHeight, [&](QPainter &p, const QRectF &r) {
                               RenderChart(*volume, p, r, width, chartHeight);
                           });
                           c.Paint(0, top + chartHeight + 4, width, chartHeight, [&](QPainter &p, const QRectF &r) {
                               RenderChart(*imprecision, p, r, width, chartHeight);
                           });
                       }});
    report.setPageFooter(ReportBands::PageFooter(device, m_in.programTitle, Services::clock().now()));
    return report;
}

int PipetteHistoryReport::Prepare(QPagedPaintDevice &device) {
    BandReport::SetUpPage(device);
    return Build(device).Prepare(device);
}

void PipetteHistoryReport::Print(QPagedPaintDevice &device) {
    BandReport::SetUpPage(device);
    Build(device).Print(device);
}
