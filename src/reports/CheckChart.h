// The chart of one test volume of a check: the limit band in green between red areas, the target
// line, every weighing as a dash and every channel's mean as a diamond, over the channels.
#pragma once

#include <QChartView>
#include <QSqlDatabase>

class QValueAxis;

class CheckChart : public QChartView {
    Q_OBJECT
public:
    explicit CheckChart(QWidget *parent = nullptr);

    // Shows the test volume (index 0 to 3) of the check, or hides the chart (check -1, or the
    // index not below the number of test volumes).
    void UpdateChartData(const QSqlDatabase &db, int checkId, int index, int testVolumes, int channels);

    double valueMin() const { return m_low; }
    double valueMax() const { return m_high; }
    QString title() const;
    int measurementCount() const;
    // Every text the chart shows now (title, axis titles and labels).
    QStringList axisLabels() const;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    double m_low = 0, m_high = 0;
    QValueAxis *m_x, *m_y;
};
