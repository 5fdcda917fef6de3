// What the database itself enforces so that many workstations can write at once without a record
// stored twice or an edit undone:
// - a pipette's check numbers are unique, and a pipette has at most one check in progress;
// - a channel result has one place in its check (test volume, channel);
// - a weighing has one place in its channel result (measurement number, attempt). The attempt
//   starts at 1; a weighing set aside is weighed again as the next attempt;
// - a check's claim names the user and the program instance besides the computer, and the check
//   keeps a line for each time it changed hands (claim_history);
// - every master record says where and when it was last changed (changed_on, changed_at), so a
//   save that finds a field changed since its window loaded it can say so.
// A database may already hold such duplicates. They are resolved first, each with an audit entry:
// a duplicate check number is renumbered after the pipette's highest number; of several checks in
// progress only the newest (the one the set-up offers) stays so, the others are cancelled with a
// note saying why; a weighing stored twice keeps both, the later one as the next attempt; a channel
// result stored twice keeps the first row, the weighings of the others joining it as further
// attempts.
#pragma once

#include <QSqlDatabase>
#include <QStringList>

namespace ConcurrentWriteSafety {
// Resolves the duplicates and adds the keys and columns; runs inside the caller's transaction. The version row
// is the caller's.
void Apply(const QSqlDatabase &db);
// The column and index statements, as written for SQLite.
QStringList Statements();
// The initials the upgrade's audit entries are written under.
inline constexpr const char *kUpgradeInitials = "UPGR";
} // namespace ConcurrentWriteSafety
