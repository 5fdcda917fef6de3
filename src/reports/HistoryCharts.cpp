#include "HistoryCharts.h"

#include <QAreaSeries>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

namespace HistoryCharts {

namespace {
const QColor kRed(255, 128, 128);
const QColor kGreen(198, 251, 202);
const QColor kPoint(0, 0, 160);

void Reset(QChart &chart) {
    chart.removeAllSeries();
    for (QAbstractAxis *axis : chart.axes()) {
        chart.removeAxis(axis);
        delete axis;
    }
    chart.legend()->hide();
    chart.setTitle(QString());
    chart.setBackgroundRoundness(0);
    chart.setMargins(QMargins(4, 4, 4, 4));
}

void Attach(QChart &chart, QAbstractSeries *series, QAbstractAxis *x, QAbstractAxis *y) {
    chart.addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

void Area(QChart &chart, const QString &name, const QVector<QPointF> &points, const QColor &colour, QAbstractAxis *x,
          QAbstractAxis *y) {
    auto *upper = new QLineSeries;
    upper->replace(QList<QPointF>(points.begin(), points.end()));
    // The bands stand on zero, not on the bottom of the axis.
    auto *lower = new QLineSeries;
    for (const QPointF &p : points)
        lower->append(p.x(), 0);
    auto *area = new QAreaSeries(upper, lower);
    upper->setParent(area);
    lower->setParent(area);
    area->setName(name);
    area->setBrush(colour);
    area->setPen(Qt::NoPen);
    Attach(chart, area, x, y);
}

void Line(QChart &chart, const QString &name, const QVector<QPointF> &points, QAbstractAxis *x, QAbstractAxis *y) {
    auto *line = new QLineSeries;
    line->setName(name);
    line->setPen(QPen(QColor(192, 192, 192), 1.5));
    line->replace(QList<QPointF>(points.begin(), points.end()));
    Attach(chart, line, x, y);
}

void Points(QChart &chart, const QString &name, const QVector<QPointF> &points, QAbstractAxis *x, QAbstractAxis *y) {
    auto *scatter = new QScatterSeries;
    scatter->setName(name);
    scatter->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    scatter->setMarkerSize(6); // radius 3
    scatter->setColor(kPoint);
    scatter->setBorderColor(kPoint);
    scatter->replace(QList<QPointF>(points.begin(), points.end()));
    Attach(chart, scatter, x, y);
}

std::pair<QDateTimeAxis *, QValueAxis *> Axes(QChart &chart, double timeMin, double timeMax, double low, double high,
                                              const QString &title) {
    auto *x = new QDateTimeAxis;
    x->setFormat(QStringLiteral("yyyy-MM-dd"));
    x->setLabelsAngle(-90);
    auto *y = new QValueAxis;
    y->setLabelFormat(QStringLiteral("%.2f"));
    y->setTitleText(title);
    chart.addAxis(x, Qt::AlignBottom);
    chart.addAxis(y, Qt::AlignLeft);
    x->setRange(QDateTime::fromMSecsSinceEpoch(qint64(timeMin)), QDateTime::fromMSecsSinceEpoch(qint64(timeMax)));
    y->setRange(low, high);
    return {x, y};
}

QList<QPointF> PointsOf(const QAbstractSeries *series) {
    if (const auto *xy = qobject_cast<const QXYSeries *>(series))
        return xy->points();
    return {};
}
} // namespace

void Fill(QChart &volumeChart, QChart &imprecisionChart, const PipetteHistory::Charts &data) {
    Reset(volumeChart);
    Reset(imprecisionChart);
    {
        auto [x, y] = Axes(volumeChart, data.timeMin, data.timeMax, data.volumeMin, data.volumeMax,
                           QStringLiteral("Mean volume [\u00b5l]"));
        Area(volumeChart, QStringLiteral("AccuracyHigh"), data.accuracyHigh, kRed, x, y);
        Area(volumeChart, QStringLiteral("AccuracyOk"), data.accuracyOk, kGreen, x, y);
        Area(volumeChart, QStringLiteral("AccuracyLow"), data.accuracyLow, kRed, x, y);
        Line(volumeChart, QStringLiteral("TestVolume"), data.testVolume, x, y);
        Points(volumeChart, QStringLiteral("Measurements"), data.measurements, x, y);
    }
    {
        auto [x, y] = Axes(imprecisionChart, data.timeMin, data.timeMax, data.imprecisionMin, data.imprecisionMax,
                           QStringLiteral("Imprecision [%]"));
        Area(imprecisionChart, QStringLiteral("RedHigh"), data.redHigh, kRed, x, y);
        Area(imprecisionChart, QStringLiteral("Green"), data.green, kGreen, x, y);
        Line(imprecisionChart, QStringLiteral("Line"), data.zeroLine, x, y);
        Points(imprecisionChart, QStringLiteral("DataPoints"), data.dataPoints, x, y);
    }
}

void Copy(const QChart &source, QChart &target) {
    Reset(target);
    QAbstractAxis *x = nullptr, *y = nullptr;
    for (QAbstractAxis *axis : source.axes()) {
        QAbstractAxis *copy = nullptr;
        if (const auto *time = qobject_cast<const QDateTimeAxis *>(axis)) {
            auto *t = new QDateTimeAxis;
            t->setFormat(time->format());
            t->setRange(time->min(), time->max());
            copy = t;
        } else if (const auto *value = qobject_cast<const QValueAxis *>(axis)) {
            auto *v = new QValueAxis;
            v->setLabelFormat(value->labelFormat());
            v->setRange(value->min(), value->max());
            copy = v;
        } else {
            continue;
        }
        copy->setLabelsAngle(axis->labelsAngle());
        copy->setTitleText(axis->titleText());
        copy->setLabelsFont(axis->labelsFont());
        copy->setTitleFont(axis->titleFont());
        target.addAxis(copy, axis->alignment());
        (axis->orientation() == Qt::Horizontal ? x : y) = copy;
    }
    if (!x || !y)
        return;
    for (const QAbstractSeries *series : source.series()) {
        if (const auto *area = qobject_cast<const QAreaSeries *>(series)) {
            const QList<QPointF> points = PointsOf(area->upperSeries());
            Area(target, area->name(), QVector<QPointF>(points.begin(), points.end()), area->brush().color(), x, y);
        } else if (const auto *scatter = qobject_cast<const QScatterSeries *>(series)) {
            const QList<QPointF> points = scatter->points();
            Points(target, scatter->name(), QVector<QPointF>(points.begin(), points.end()), x, y);
            static_cast<QScatterSeries *>(target.series().last())->setColor(scatter->color());
        } else if (const auto *line = qobject_cast<const QLineSeries *>(series)) {
            const QList<QPointF> points = line->points();
            Line(target, line->name(), QVector<QPointF>(points.begin(), points.end()), x, y);
            static_cast<QLineSeries *>(target.series().last())->setPen(line->pen());
        }
    }
}

} // namespace HistoryCharts
