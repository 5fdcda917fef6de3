// The data of the check reports: a pipette's header row, its checks, a check's results and a
// result's weighings, read with the aliases the browser and the printouts show.
#pragma once

#include "db/RecordSet.h"

namespace CheckReportData {
RecordSet PipetteHeader(const QSqlDatabase &db, int pipetteId);
// Every check of the pipette whose status, operator, method, balance, sensor and tip exist; the SOP
// may be missing. Ordered by number.
RecordSet Checks(const QSqlDatabase &db, int pipetteId);
// The results of a check; volumeMeanFormat is "#,##0.000000" on screen, "#,##0.000" on paper. The
// expanded uncertainty (k = 2) of the mean volume shows "-" where a result has none.
RecordSet Results(const QSqlDatabase &db, int checkId, const QString &volumeMeanFormat,
                  const QString &uncertaintyFormat = QStringLiteral("#,##0.0000"));
// The environment over a check's weighings (lowest and highest temperature, pressure, humidity and
// conversion factor) and its end (the last weighing, formatted as the start is); null without
// weighings.
RecordSet CheckEnvironment(const QSqlDatabase &db, int checkId);
// The weighings of one result; volumeFormat as above.
RecordSet Weighings(const QSqlDatabase &db, int resultId, const QString &massFormat, const QString &factorFormat);
// The weighings of one test volume of a check with their results, for its chart.
RecordSet ChartPoints(const QSqlDatabase &db, int checkId, int testVolumeNo);
} // namespace CheckReportData
