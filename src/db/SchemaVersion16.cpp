#include "SchemaVersion16.h"

#include "Sql.h"

namespace SchemaVersion16 {

namespace {
// Each feature keeps its statements in its own list, so the step reads as what it adds.
const char *const kStatements[] = {
    // Check claim: the workstation that weighs a check in progress, since when, and until when its
    // lease holds without being renewed; the token tells the claiming program run apart.
    "ALTER TABLE pipette_check ADD COLUMN claim_workstation TEXT",
    "ALTER TABLE pipette_check ADD COLUMN claim_token TEXT",
    "ALTER TABLE pipette_check ADD COLUMN claim_since TEXT",
    "ALTER TABLE pipette_check ADD COLUMN claim_until TEXT",
};
} // namespace

void Apply(const QSqlDatabase &db) {
    for (const char *statement : kStatements) {
        if (statement)
            Sql::Exec(db, QString::fromUtf8(statement));
    }
    Sql::Exec(db, QStringLiteral("UPDATE config SET \"value\" = '16' WHERE \"key\" = 'database.version'"));
}

} // namespace SchemaVersion16
