#include "SchemaVersion16.h"

#include "Sql.h"
#include "SqlDialect.h"

namespace SchemaVersion16 {

namespace {
// Each feature keeps its statements in its own list, so the step reads as what it adds.
const char *const kStatements[] = {
    // Chained audit trail: running number, the previous entry's hash and the entry's own hash.
    // Entries from before have none of them.
    "ALTER TABLE audit_trail ADD COLUMN chain_seq INTEGER",
    "ALTER TABLE audit_trail ADD COLUMN chain_prev TEXT",
    "ALTER TABLE audit_trail ADD COLUMN chain_hash TEXT",
    "CREATE UNIQUE INDEX idx_audit_trail_chain ON audit_trail (chain_seq)",
    // Check claim: the workstation that weighs a check in progress, since when, and until when its
    // lease holds without being renewed; the token tells the claiming program run apart.
    "ALTER TABLE pipette_check ADD COLUMN claim_workstation TEXT",
    "ALTER TABLE pipette_check ADD COLUMN claim_token TEXT",
    "ALTER TABLE pipette_check ADD COLUMN claim_since TEXT",
    "ALTER TABLE pipette_check ADD COLUMN claim_until TEXT",
    // Measurement uncertainty: the balance's readability, calibration uncertainty and evaporation
    // per weighing [mg] (empty: the defaults stated on the balance screen; evaporation not counted),
    // the method's decision rule (0 simple acceptance, 1 guard-banded) and each channel result's
    // expanded uncertainty (k = 2) of its mean volume [ul].
    "ALTER TABLE balance ADD COLUMN readability_mg DOUBLE PRECISION CHECK (readability_mg > 0)",
    "ALTER TABLE balance ADD COLUMN calibration_uncertainty_mg DOUBLE PRECISION "
    "CHECK (calibration_uncertainty_mg >= 0)",
    "ALTER TABLE balance ADD COLUMN evaporation_mg DOUBLE PRECISION CHECK (evaporation_mg >= 0)",
    "ALTER TABLE method ADD COLUMN decision_rule INTEGER NOT NULL DEFAULT 0 CHECK (decision_rule IN (0, 1))",
    "ALTER TABLE channel_result ADD COLUMN uncertainty DOUBLE PRECISION",
};
} // namespace

QStringList Statements() {
    QStringList statements;
    for (const char *statement : kStatements) {
        if (statement)
            statements += QString::fromUtf8(statement);
    }
    return statements;
}

void Apply(const QSqlDatabase &db) {
    for (const QString &statement : SqlDialect::SchemaStatements(db, Statements()))
        Sql::Exec(db, statement);
    Sql::Exec(db, QStringLiteral("UPDATE config SET \"value\" = '16' WHERE \"key\" = 'database.version'"));
}

} // namespace SchemaVersion16
