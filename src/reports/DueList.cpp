#include "DueList.h"

#include "db/DbDate.h"
#include "db/Sql.h"

namespace {
// Calendar days from the program's "now" (the clock behind NOW()), so the time of day never
// decides; a pipette without a next check date has no day count and is never due.
const char *const kDueRows = R"(SELECT
    pipette.id
  , pipette.next_check_date
  , DATEDIFF('d', NOW(), pipette.next_check_date) AS DueDays
  , FORMAT(DATEDIFF('d', NOW(), pipette.next_check_date), '0') || ' days' AS DueDaysDisplay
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
  AND (DATEDIFF('d', NOW(), pipette.next_check_date) <= ?)
ORDER BY pipette.next_check_date, manufacturer.Producent, pipette.name_serial_no)";
} // namespace

QList<DueList::Row> DueList::Load(const QSqlDatabase &db, int departmentId, int days) {
    QSqlQuery q = Sql::Exec(db, QString::fromUtf8(kDueRows), {departmentId, days});
    QList<Row> rows;
    while (q.next()) {
        rows.append(Row{q.value(0).toInt(), DbDate::DateOf(q.value(1)), q.value(2).toInt(), q.value(3).toString(),
                        q.value(4).toString(), q.value(5).toString(), q.value(6).toString(), q.value(7).toDouble(),
                        q.value(8).toInt(), q.value(9).toString(), q.value(10).toString(), q.value(11).toString(),
                        q.value(12).toInt()});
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
