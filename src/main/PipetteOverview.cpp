#include "PipetteOverview.h"

#include "base/Clock.h"
#include "base/LikePattern.h"
#include "base/Services.h"
#include "db/DbDate.h"

namespace PipetteOverview {

namespace {
// The first step computes the per-pipette values once (MATERIALIZED, so no expression is
// evaluated again for each use of its alias) and finds the latest completed check once; the next
// ones read that check and derive the validity and the display texts, so every alias means what
// its name says. "Now" is read once for the whole statement, not per row.
const char *const kOverviewHead = R"(WITH d AS MATERIALIZED (
    SELECT
        DATEDIFF('d', ?, pipette.next_check_date) AS DateDueDays
      , (SELECT pipette_check.id FROM pipette_check
           WHERE fk_pipette = pipette.id AND (fk_check_status = 3 OR fk_check_status = 4)
           ORDER BY pipette_check."timestamp" DESC, pipette_check.id DESC LIMIT 1) AS LastCheckId
      , pipette.id AS PipetteId
      , pipette.active AS PipetteActive
      , IIF(pipette.active <> 0, 'Active', 'Inactive') AS StatusDisplay
      , SUBSTR(pipette.notes, 1, 100) AS DescriptionDisplay
      , manufacturer.Producent AS ManufacturerDisplay
      , pipette_type.name AS Pipette_typeDisplay
      , method.Methodnam AS method_name
      , operator.Visum AS OperatorDisplay
      , lab.Labor AS LabDisplay
      , sop.name AS SopDisplay
      , pipette.*
    FROM pipette
    INNER JOIN manufacturer ON manufacturer.id = pipette.fk_manufacturer
    INNER JOIN pipette_type ON pipette_type.id = pipette.fk_pipette_type
    INNER JOIN method       ON method.id = pipette.fk_method
    INNER JOIN operator     ON operator.id = pipette.fk_operator
    INNER JOIN lab          ON lab.id = pipette.fk_lab
    INNER JOIN sop          ON sop.id = pipette.fk_sop
    WHERE
            (pipette.fk_department = ?))";
const char *const kOnlyActive = "\n      AND (pipette.active <> 0)";
// A pipette is valid only with a latest completed check that passed: one whose checks were all
// cancelled or interrupted has never been shown to work, whatever its due date says, and is due
// now (today, or the day it became overdue), as in the due list and the reminders.
const char *const kOverviewTail = R"(
), v AS MATERIALIZED (
  SELECT d.*
    , lc."timestamp" AS LastCheckDate
    , lc.fk_check_status AS LastCheckResult
    , IIF(    (d.PipetteActive = 0)
           OR (lc.fk_check_status IS NULL)
           OR (lc.fk_check_status = 4)
           OR (d.DateDueDays <= 0)
        , 0, -1) AS Validity
    , CASE WHEN (lc.fk_check_status IS NULL OR lc.fk_check_status = 4)
                AND (d.DateDueDays IS NULL OR d.DateDueDays > 0) THEN -1 ELSE 0 END AS DueNow
  FROM d LEFT JOIN pipette_check lc ON lc.id = d.LastCheckId
), w AS MATERIALIZED (
  SELECT v.*
    , CASE WHEN v.DueNow <> 0 THEN 0 ELSE v.DateDueDays END AS DueDays
    , CASE WHEN v.DueNow <> 0 THEN ? ELSE v.next_check_date END AS DueDate
  FROM v
)
SELECT w.*
  , FORMAT(w.DueDays, '0') || ' days' AS DueDaysDisplay
  , IIF(w.Validity <> 0, 'Valid', 'Invalid') AS ValidityDisplay
  , IIF(w.LastCheckDate IS NULL, '-', FORMAT(w.LastCheckDate, 'Short Date')) AS LastCheckDateDisplay
  , IIF(w.LastCheckResult IS NULL, '-', IIF(w.LastCheckResult = 3, 'Passed', 'Failed')) AS LastCheckResultDisplay
FROM w
ORDER BY w.DueDate, w.ManufacturerDisplay, w.name_serial_no)";
} // namespace

QString Statement(bool onlyActive) {
    QString text = QString::fromUtf8(kOverviewHead);
    if (onlyActive)
        text += QString::fromUtf8(kOnlyActive);
    return text + QString::fromUtf8(kOverviewTail);
}

QVariantList Values(int departmentId) {
    return {DbDate::ToText(Services::clock().now()), departmentId, DbDate::ToText(Services::clock().today())};
}

RecordSet Load(const QSqlDatabase &db, int departmentId, bool onlyActive) {
    return RecordSet::LoadDirect(db, Statement(onlyActive), Values(departmentId));
}

RowKind Classify(const QVariant &validity, const QVariant &dueDays, int reminderLimit) {
    if (validity.toInt() == 0)
        return RowKind::Invalid;
    if (!dueDays.isNull() && dueDays.toLongLong() <= reminderLimit)
        return RowKind::DueSoon;
    return RowKind::Other;
}

QColor RowColour(RowKind kind, bool selected) {
    switch (kind) {
    case RowKind::Invalid:
        return selected ? QColor(218, 144, 162) : QColor(255, 153, 153);
    case RowKind::DueSoon:
        return selected ? QColor(218, 227, 162) : QColor(255, 255, 153);
    case RowKind::Other:
        break;
    }
    return selected ? QColor(189, 211, 239) : QColor(255, 255, 255);
}

LikePattern FilterPattern(const QString &filterText) {
    return LikePattern(QLatin1Char('%') + filterText + QLatin1Char('%'));
}

bool FilterAccepts(const LikePattern &pattern, const QString &manufacturer, const QString &nameSerialNo,
                   const QString &inventoryNo) {
    return pattern.matches(manufacturer) || pattern.matches(nameSerialNo) || pattern.matches(inventoryNo);
}

} // namespace PipetteOverview
