// Whether a master record is in use: checks (or pipettes) refer to it. In use records cannot be
// deleted, and their identifying fields are locked on the detail screens. An id of 0 or below
// (a record not yet stored) is never in use and asks nothing.
#pragma once

#include <QSqlDatabase>

namespace InUseChecker {
bool IsPipetteInUse(const QSqlDatabase &db, int id);
bool IsManufacturerInUse(const QSqlDatabase &db, int id);
bool IsLabInUse(const QSqlDatabase &db, int id);
bool IsTipInUse(const QSqlDatabase &db, int id);
bool IsMethodInUse(const QSqlDatabase &db, int id);
bool IsSopInUse(const QSqlDatabase &db, int id);
bool IsOperatorInUse(const QSqlDatabase &db, int id);
bool IsBalanceInUse(const QSqlDatabase &db, int id);
} // namespace InUseChecker
