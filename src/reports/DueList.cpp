#include "DueList.h"

#include "base/Clock.h"
#include "base/Services.h"
#include "db/DbDate.h"
#include "db/Sql.h"

namespace {
// Calendar days from the program's "now" (the clock behind NOW()), so the time of day never
// decides; a pipette without a next check date has no day count. A pipette whose latest completed
// check did not pass (or that was never checked, or whose checks were all cancelled) is due now:
// today, or the day it became overdue, as its validity in the main window says.
const char *const kDueRows = R"(WITH d AS (
  SELECT
      pipette.id
    , pipette.next_check_date
    , DATEDIFF('d', NOW(), pipette.next_check_date) AS DateDueDays
    , (SELECT pipette_check.fk_check_status FROM pipette_check
         WHERE fk_pipette = pipette.id AND (fk_check_status = 3 OR fk_check_status = 4)
         ORDER BY pipette_check."timestamp" DESC, pipette_check.id DESC LIMIT 1) AS LastCheckResult
    , manufacturer.Producent
    , pipette.name_serial_no
    , pipette.inventory_no
    , pipette.end_volume
    , pipette.channels
    , pipette_type.name
    , lab.Labor
    , operator.Visum
    , pipette.fk_operator
  FROM pipette
  INNER JOIN manufacturer ON manufacturer.id = pipette.fk_manufacturer
  INNER JOIN pipette_type ON pipette_type.id = pipette.fk_pipette_type
  INNER JOIN operator     ON operator.id = pipette.fk_operator
  INNER JOIN lab          ON lab.id = pipette.fk_lab
  WHERE
        (pipette.fk_department = ?)
    AND (pipette.active <> 0)
), e AS (
  SELECT d.*
    , CASE WHEN (d.LastCheckResult IS NULL OR d.LastCheckResult = 4)
                AND (d.DateDueDays IS NULL OR d.DateDueDays > 0) THEN -1 ELSE 0 END AS DueNow
  FROM d
), f AS (
  SELECT e.*, CASE WHEN e.DueNow <> 0 THEN 0 ELSE e.DateDueDays END AS DueDays FROM e
)
SELECT
    f.id
  , f.next_check_date
  , f.DueDays
  , FORMAT(f.DueDays, '0') || ' days' AS DueDaysDisplay
  , f.Producent
  , f.name_serial_no
  , f.inventory_no
  , f.end_volume
  , f.channels
  , f.name
  , f.Labor
  , f.Visum
  , f.fk_operator
  , f.DueNow
FROM f
WHERE f.DueDays <= ?
ORDER BY f.DueDays, f.Producent, f.name_serial_no)";
} // namespace

QList<DueList::Row> DueList::Load(const QSqlDatabase &db, int departmentId, int days) {
    QSqlQuery q = Sql::Exec(db, QString::fromUtf8(kDueRows), {departmentId, days});
    QList<Row> rows;
    const QDate today = Services::clock().today();
    while (q.next()) {
        const QDate date = q.value(13).toInt() != 0 ? today : DbDate::DateOf(q.value(1));
        rows.append(Row{q.value(0).toInt(), date, q.value(2).toInt(), q.value(3).toString(), q.value(4).toString(),
                        q.value(5).toString(), q.value(6).toString(), q.value(7).toDouble(), q.value(8).toInt(),
                        q.value(9).toString(), q.value(10).toString(), q.value(11).toString(), q.value(12).toInt()});
    }
    return rows;
}

namespace {
struct ColumnText {
    const char *english;
    const char *german;
    Qt::Alignment alignment;
};
const ColumnText kColumns[DueList::ColumnCount] = {
    {"Next due date", "N\u00e4chste Pr\u00fcf.", Qt::AlignLeft},
    {"Due in", "F\u00e4llig in", Qt::AlignRight},
    {"Manufacturer", "Hersteller", Qt::AlignLeft},
    {"Name / serial no.", "Name / Seriennr.", Qt::AlignLeft},
    {"Inventory no.", "Inventarnr.", Qt::AlignLeft},
    {"Volume", "Volumen", Qt::AlignRight},
    {"Channels", "Kan\u00e4le", Qt::AlignHCenter},
    {"Type", "Art", Qt::AlignLeft},
    {"Laboratory", "Labor", Qt::AlignLeft},
    {"Operator", "Operator", Qt::AlignLeft},
};
} // namespace

QString DueList::Title(int reportLanguage) {
    return QString::fromUtf8(reportLanguage == 2 ? "Demn\u00e4chst zu pr\u00fcfende Pipetten"
                                                 : "Pipettes due for checking");
}

QStringList DueList::ColumnTitles(int reportLanguage) {
    QStringList titles;
    for (const ColumnText &c : kColumns)
        titles << QString::fromUtf8(reportLanguage == 2 ? c.german : c.english);
    return titles;
}

Qt::Alignment DueList::ColumnAlignment(int column) { return kColumns[column].alignment; }
