// A pipette's behaviour over all its checks at one test volume: the points and ranges of the
// volume chart (means against the inaccuracy limits in force for each result) and of the
// imprecision chart (against its limit), computed without any chart object.
#pragma once

#include <QSqlDatabase>

#include <QPointF>
#include <QVector>

namespace PipetteHistory {
// Every test volume the pipette was ever checked at, smallest first.
QVector<double> TestVolumes(const QSqlDatabase &db, int pipetteId);

// x values are times in milliseconds since the epoch, as date-time axes take them.
struct Charts {
    int results = 0;
    // The volume chart, in drawing order.
    QVector<QPointF> accuracyHigh, accuracyOk, accuracyLow, testVolume, measurements;
    // The imprecision chart, in drawing order.
    QVector<QPointF> redHigh, green, zeroLine, dataPoints;
    double timeMin = 0, timeMax = 0;
    double volumeMin = 0, volumeMax = 0;
    double imprecisionMin = 0, imprecisionMax = 0;
};
// Every channel result at the test volume, whatever its check's status, in time order.
Charts Load(const QSqlDatabase &db, int pipetteId, double testVolume);
} // namespace PipetteHistory
