#include "CheckChart.h"

#include "CheckReportData.h"
#include "base/NumberText.h"

#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>

#include <QAreaSeries>
#include <QLineSeries>
#include <QLocale>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>

namespace {
QImage Marker(int width, int height, const QColor &colour, bool diamond) {
    QImage image(std::max(width, height), std::max(width, height), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    if (diamond) {
        const double s = image.width();
        p.drawPolygon(QPolygonF({QPointF(s / 2, 0), QPointF(s, s / 2), QPointF(s / 2, s), QPointF(0, s / 2)}));
    } else {
        p.drawRect(QRectF(0, (image.height() - height) / 2.0, width, height));
    }
    return image;
}

QAreaSeries *Band(QChart *chart, const QColor &colour) {
    auto *upper = new QLineSeries(chart);
    auto *area = new QAreaSeries(upper);
    area->setColor(colour);
    area->setBorderColor(colour);
    area->setPen(Qt::NoPen);
    return area;
}
} // namespace

CheckChart::CheckChart(QWidget *parent)
    : QChartView(new QChart, parent), m_x(new QValueAxis(chart())), m_y(new QValueAxis(chart())) {
    setRenderHint(QPainter::Antialiasing);
    setRubberBand(QChartView::RectangleRubberBand);
    QChart *c = chart();
    c->legend()->hide();
    QFont font = c->titleFont();
    font.setPixelSize(11);
    c->setTitleFont(font);
    // The value labels read "#,##0.00": grouped by the user's locale, two decimals.
    c->setLocalizeNumbers(true);
    QLocale grouped;
    grouped.setNumberOptions(QLocale::DefaultNumberOptions);
    c->setLocale(grouped);

    // The axes stay for the chart's life: axes removed and made anew at every check left their
    // old labels drawn under the new ones.
    m_x->setTitleText(QStringLiteral("Channel no."));
    m_x->setTickType(QValueAxis::TicksDynamic);
    m_x->setTickAnchor(1);
    m_x->setTickInterval(1);
    // Localised labels need a precision in their format; whole numbers are "%.0f".
    m_x->setLabelFormat(QStringLiteral("%.0f"));
    m_x->setGridLineVisible(false);
    m_y->setTitleText(QStringLiteral("Volume [\u00b5l]"));
    m_y->setLabelFormat(QStringLiteral("%.2f"));
    c->addAxis(m_x, Qt::AlignBottom);
    c->addAxis(m_y, Qt::AlignLeft);
}

QStringList CheckChart::axisLabels() const {
    QStringList labels;
    if (!scene())
        return labels;
    for (QGraphicsItem *item : scene()->items()) {
        if (!item->isVisible())
            continue;
        if (auto *text = dynamic_cast<QGraphicsTextItem *>(item))
            labels << text->toPlainText();
        else if (auto *simple = dynamic_cast<QGraphicsSimpleTextItem *>(item))
            labels << simple->text();
    }
    return labels;
}

QString CheckChart::title() const { return chart()->title(); }

int CheckChart::measurementCount() const {
    const auto series = chart()->series();
    return series.size() > 4 ? int(static_cast<QScatterSeries *>(series.at(4))->count()) : 0;
}

void CheckChart::mouseDoubleClickEvent(QMouseEvent *event) {
    chart()->zoomReset();
    QChartView::mouseDoubleClickEvent(event);
}

void CheckChart::UpdateChartData(const QSqlDatabase &db, int checkId, int index, int testVolumes, int channels) {
    // Whether the chart is shown is decided here, not read back from the widget: while the browser
    // is still being loaded before it opens, every chart is invisible.
    const bool shown = checkId >= 0 && index < testVolumes;
    setVisible(shown);
    QChart *c = chart();
    c->removeAllSeries();
    c->zoomReset();
    c->setTitle(QString());
    if (!shown)
        return;

    const RecordSet points = CheckReportData::ChartPoints(db, checkId, index + 1);
    double target = 0, half = 0;
    m_low = 0;
    m_high = 0;
    if (!points.isEmpty()) {
        target = points.value(0, "test_volume").toDouble();
        c->setTitle(QStringLiteral("Test volume: %1 [\u00b5l]").arg(NumberText::Plain(target, 0)));
        half = target * points.value(0, "accuracy_spec").toDouble() / 100;
        m_low = target - half;
        m_high = target + half;
    }
    auto *measurements = new QScatterSeries(c);
    measurements->setLightMarker(Marker(5, 1, QColor(0, 0, 160), false));
    measurements->setMarkerSize(5);
    auto *means = new QScatterSeries(c);
    means->setLightMarker(Marker(9, 9, QColor(255, 0, 255), true));
    means->setMarkerSize(9);
    for (int r = 0; r < points.rowCount(); ++r) {
        const double channel = points.value(r, "channel").toDouble();
        const double volume = points.value(r, "volume_ul").toDouble();
        measurements->append(channel, volume);
        means->append(channel, points.value(r, "volume_mean").toDouble());
        m_low = std::min(m_low, volume);
        m_high = std::max(m_high, volume);
    }
    m_low -= 0.2 * half;
    m_high += 0.2 * half;

    // Drawn in this order, the band between V - h and V + h shows green, the rest red.
    const double right = channels + 1;
    const struct {
        double level;
        QColor colour;
    } bands[] = {{2 * m_high, QColor(255, 128, 128)},
                 {target + half, QColor(198, 251, 202)},
                 {target - half, QColor(255, 128, 128)}};
    for (const auto &b : bands) {
        QAreaSeries *area = Band(c, b.colour);
        area->upperSeries()->append(0, b.level);
        area->upperSeries()->append(right, b.level);
        c->addSeries(area);
    }
    auto *line = new QLineSeries(c);
    line->setColor(QColor(192, 192, 192));
    line->append(0, target);
    line->append(right, target);
    c->addSeries(line);
    c->addSeries(measurements);
    c->addSeries(means);

    m_x->setRange(0.1, channels + 0.9);
    m_y->setRange(m_low, m_high);
    for (QAbstractSeries *s : c->series()) {
        s->attachAxis(m_x);
        s->attachAxis(m_y);
    }
}
