// The pipette overview of the main window: one row per pipette of a department with its validity,
// last completed check, last result and days until due. The validity rule lives in the query.
#pragma once

#include "base/LikePattern.h"
#include "db/RecordSet.h"

#include <QColor>

namespace PipetteOverview {
RecordSet Load(const QSqlDatabase &db, int departmentId, bool onlyActive);
// The statement Load runs and its bound values ("now", the department), for measuring it bare.
QString Statement(bool onlyActive);
QVariantList Values(int departmentId);

enum class RowKind { Invalid, DueSoon, Other };
// Invalid when Validity is false; due soon when valid and DueDays is at most the reminder limit.
RowKind Classify(const QVariant &validity, const QVariant &dueDays, int reminderLimit);
QColor RowColour(RowKind kind, bool selected);

// The filter of the main window on loaded rows: manufacturer, name / serial number or inventory
// number LIKE '%' + text + '%'.
LikePattern FilterPattern(const QString &filterText);
bool FilterAccepts(const LikePattern &pattern, const QString &manufacturer, const QString &nameSerialNo,
                   const QString &inventoryNo);
} // namespace PipetteOverview
