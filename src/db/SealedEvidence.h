// The schema step that seals the evidence: the table of check seals, every finished check sealed,
// and the audit entries written before the chain linked into it, so that from here on a finished
// check without a seal, or an audit entry without a link, is a finding rather than a leftover. The
// operators' passwords of the older reversible form are replaced by hashes in the same step, and
// the stored SMTP password is removed (the sending machine keeps it, see volumetra-mail).
#pragma once

#include <QSqlDatabase>
#include <QStringList>

namespace SealedEvidence {
// Adds the seal table, links the older audit entries and seals the finished checks. Runs inside
// the caller's transaction; the version row is the caller's.
void Apply(const QSqlDatabase &db);
// The table and index statements, as written for SQLite.
QStringList Statements();
} // namespace SealedEvidence
