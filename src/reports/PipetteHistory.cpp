#include "PipetteHistory.h"

#include "db/DbDate.h"
#include "db/Sql.h"

#include <algorithm>
#include <cmath>

namespace PipetteHistory {

QVector<double> TestVolumes(const QSqlDatabase &db, int pipetteId) {
    QSqlQuery q = Sql::Exec(db, QStringLiteral(R"(SELECT DISTINCT channel_result.test_volume AS TestVolume
FROM channel_result
INNER JOIN pipette_check ON pipette_check.id = channel_result.fk_pipette_check
WHERE pipette_check.fk_pipette = ? AND channel_result.test_volume IS NOT NULL
ORDER BY channel_result.test_volume)"),
                            {pipetteId});
    QVector<double> volumes;
    while (q.next())
        volumes.append(q.value(0).toDouble());
    return volumes;
}

Charts Load(const QSqlDatabase &db, int pipetteId, double testVolume) {
    QSqlQuery q = Sql::Exec(db, QStringLiteral(R"(SELECT channel_result."timestamp", channel_result.volume_mean,
       channel_result.accuracy_spec, channel_result."precision", channel_result.precision_spec
FROM channel_result
INNER JOIN pipette_check ON pipette_check.id = channel_result.fk_pipette_check
WHERE
      pipette_check.fk_pipette = ?
  AND channel_result.test_volume = ?
ORDER BY channel_result."timestamp", channel_result.id)"),
                            {pipetteId, testVolume});
    const double v = testVolume;
    constexpr double kDay = 86400000.0;
    Charts c;
    double earliest = 0, latest = 0, smallest = v, largest = v, imprecision = 0;
    while (q.next()) {
        const QDateTime time = DbDate::FromVariant(q.value(0));
        if (!time.isValid())
            continue; // a result without its time has no place on a time axis
        const double t = double(time.toMSecsSinceEpoch());
        const double mean = q.value(1).toDouble();
        const double limit = q.value(2).toDouble();
        const double precision = q.value(3).toDouble();
        const double precisionLimit = q.value(4).toDouble();
        const double hi = v + v * limit / 100;
        const double lo = v - v * limit / 100;
        c.accuracyHigh.append({t, 2 * v});
        c.accuracyOk.append({t, hi});
        c.accuracyLow.append({t, lo});
        c.measurements.append({t, mean});
        c.redHigh.append({t, 10});
        c.green.append({t, precisionLimit});
        c.dataPoints.append({t, precision});
        earliest = c.results == 0 ? t : std::min(earliest, t);
        latest = c.results == 0 ? t : std::max(latest, t);
        smallest = std::min({smallest, mean, lo, hi});
        largest = std::max({largest, mean, lo, hi});
        imprecision = std::max({imprecision, precision, precisionLimit});
        ++c.results;
    }
    if (c.results == 0)
        return c;
    // One hundredth of the span and a little more than an hour on each side of the results.
    const double margin = 0.01 * (latest - earliest) + 0.05 * kDay;
    c.timeMin = earliest - margin;
    c.timeMax = latest + margin;
    // A flat band (a limit of 0 and every mean on target) still gets an axis that shows it.
    const double span = largest > smallest ? largest - smallest : std::max(std::abs(v), 1.0) * 0.1;
    c.volumeMin = smallest - 0.05 * span;
    c.volumeMax = largest + 0.05 * span;
    if (imprecision <= 0)
        imprecision = 1;
    c.imprecisionMin = -0.05 * imprecision;
    c.imprecisionMax = 1.05 * imprecision;
    c.testVolume = {{c.timeMin, v}, {c.timeMax, v}};
    c.zeroLine = {{c.timeMin, 0}, {c.timeMax, 0}};
    return c;
}

} // namespace PipetteHistory
