#include "SealedEvidence.h"

#include "AuditChain.h"
#include "CheckSeal.h"
#include "Sql.h"
#include "SqlDialect.h"
#include "db/PasswordStore.h"

namespace SealedEvidence {

namespace {
// One seal per finished check, numbered in the order they were sealed. A seal names its check but
// does not refer to it: a deleted check leaves its seal behind, which then tells what is missing.
const char *const kStatements[] = {
    R"(CREATE TABLE check_seal (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        seal_seq INTEGER NOT NULL,
        seal_version INTEGER NOT NULL,
        fk_pipette_check INTEGER NOT NULL,
        check_number INTEGER NOT NULL,
        pipette_name TEXT NOT NULL,
        sealed_at TEXT NOT NULL,
        judged_limits TEXT NOT NULL,
        audit_seq INTEGER NOT NULL,
        audit_hash TEXT NOT NULL,
        check_digest TEXT NOT NULL,
        results_digest TEXT NOT NULL,
        weighings_digest TEXT NOT NULL,
        seal_prev TEXT NOT NULL,
        seal_hash TEXT NOT NULL))",
    R"(CREATE UNIQUE INDEX idx_check_seal_seq ON check_seal (seal_seq))",
    R"(CREATE UNIQUE INDEX idx_check_seal_check ON check_seal (fk_pipette_check))",
};
} // namespace

QStringList Statements() { return SqlDialect::StatementList(kStatements); }

void Apply(const QSqlDatabase &db) {
    for (const QString &statement : SqlDialect::SchemaStatements(db, Statements()))
        Sql::Exec(db, statement);
    AuditChain::LinkUnchained(db);
    CheckSeal::SealUnsealed(db);
    // The reversible password form goes with the same step: from here on only hashes open.
    PasswordStore::HashReversibleForms(db);
    // The SMTP password leaves the database: the sending machine keeps it in a file of its own.
    Sql::Exec(db, QStringLiteral("UPDATE config SET \"value\" = '' WHERE \"key\" = 'sleeper.password'"));
}

} // namespace SealedEvidence
