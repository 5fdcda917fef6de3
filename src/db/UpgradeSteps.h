// The numbered steps that bring a database of an older schema version to the next one, from the
// first program generation's tables (version 1) to the current data model. Each step changes
// structure and converts data; the frame around it (backup, transaction, version row) is
// DatabaseUpdate's.
#pragma once

#include <QSqlDatabase>

namespace UpgradeSteps {
// Runs step fromVersion -> fromVersion + 1 (1 <= fromVersion < CurrentDatabaseVersion) inside the
// caller's transaction, with foreign keys switched off. The version row is the caller's.
void Run(const QSqlDatabase &db, int fromVersion);
} // namespace UpgradeSteps
