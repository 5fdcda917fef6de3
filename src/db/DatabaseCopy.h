// Moving a laboratory's data between engines: every row of every table from one database into a
// new one (an SQLite file or a PostgreSQL schema), inside one transaction of the new database,
// then the row counts and the check figures of both compared before the commit. A copy that does
// not match is rolled back and the new database removed, so nothing half-made is left behind.
#pragma once

#include <QString>
#include <functional>

namespace DatabaseCopy {
// Database targets as Database::Open takes them. Reports each table's progress through the
// callback. Throws EDatabaseError with the reason when the copy cannot be made or does not match.
void Copy(const QString &from, const QString &to, const std::function<void(const QString &)> &progress = {});

// The figures compared after a copy: row counts per table and the sums of the stored weighings,
// volumes and results, as one text per line.
QString Figures(const QString &target);
} // namespace DatabaseCopy
