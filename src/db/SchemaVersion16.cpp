#include "SchemaVersion16.h"

#include "Sql.h"

namespace SchemaVersion16 {

namespace {
// Each feature keeps its statements in its own list, so the step reads as what it adds.
const char *const kStatements[] = {
    // (filled by the features that need version 16)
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
    nullptr,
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
