// The columns an accredited laboratory's records need beyond the uncertainty itself: each channel
// result's coverage factor, effective degrees of freedom and the budget's inputs; the balance's
// thermometer, barometer and hygrometer uncertainties; the lower limit of a variable pipette's
// volume range; the number of channels a method is made for; and the operator's confirmation that a balance coarser
// than the test volumes need was used for a check. New databases get them at creation; older ones through the upgrade.
#pragma once

#include <QSqlDatabase>
#include <QStringList>

namespace MetrologyRecordColumns {
// Adds the columns to a database that has the uncertainty columns, and gives the results stored
// before their coverage factor of then (k = 2). Runs inside the caller's transaction; the caller
// writes the schema version.
void Apply(const QSqlDatabase &db);
// The table statements, as written for SQLite.
QStringList Statements();
} // namespace MetrologyRecordColumns
