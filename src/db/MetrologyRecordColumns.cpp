#include "MetrologyRecordColumns.h"

#include "Sql.h"
#include "SqlDialect.h"

namespace MetrologyRecordColumns {

namespace {
const char *const kStatements[] = {
    // Each result's coverage factor, its effective degrees of freedom (Welch-Satterthwaite,
    // truncated; empty with a coverage factor: infinitely many), and the budget inputs it was
    // evaluated with: readability, calibration uncertainty and evaporation [mg] and the half-widths
    // of the environment readings [degC, hPa, %RH]. Results stored before have only their U.
    "ALTER TABLE channel_result ADD COLUMN coverage_factor DOUBLE PRECISION",
    "ALTER TABLE channel_result ADD COLUMN effective_dof DOUBLE PRECISION",
    "ALTER TABLE channel_result ADD COLUMN budget_readability_mg DOUBLE PRECISION",
    "ALTER TABLE channel_result ADD COLUMN budget_calibration_mg DOUBLE PRECISION",
    "ALTER TABLE channel_result ADD COLUMN budget_evaporation_mg DOUBLE PRECISION",
    "ALTER TABLE channel_result ADD COLUMN budget_temperature_c DOUBLE PRECISION",
    "ALTER TABLE channel_result ADD COLUMN budget_pressure_hpa DOUBLE PRECISION",
    "ALTER TABLE channel_result ADD COLUMN budget_humidity_rh DOUBLE PRECISION",
    // The balance's environment instruments: half-width of each reading's error (empty: the
    // defaults stated on the balance screen).
    "ALTER TABLE balance ADD COLUMN thermometer_uncertainty_c DOUBLE PRECISION "
    "CHECK (thermometer_uncertainty_c >= 0)",
    "ALTER TABLE balance ADD COLUMN barometer_uncertainty_hpa DOUBLE PRECISION "
    "CHECK (barometer_uncertainty_hpa >= 0)",
    "ALTER TABLE balance ADD COLUMN hygrometer_uncertainty_rh DOUBLE PRECISION "
    "CHECK (hygrometer_uncertainty_rh >= 0)",
    // The lower limit of the useful volume range [ul]; empty for a fixed-volume pipette.
    "ALTER TABLE pipette ADD COLUMN start_volume DOUBLE PRECISION CHECK (start_volume > 0)",
    // The number of channels a method is made for (its limits differ); empty: not stated.
    "ALTER TABLE method ADD COLUMN channels INTEGER CHECK (channels IN (1, 8, 12))",
    // What the operator confirmed about the balance before the check started; empty when the
    // balance suited every test volume.
    "ALTER TABLE pipette_check ADD COLUMN balance_note TEXT",
};
} // namespace

QStringList Statements() { return SqlDialect::StatementList(kStatements); }

void Apply(const QSqlDatabase &db) {
    for (const QString &statement : SqlDialect::SchemaStatements(db, Statements()))
        Sql::Exec(db, statement);
    // Records keep what they were evaluated with: a stored U was k = 2 times the combined uncertainty.
    Sql::Exec(db, QStringLiteral("UPDATE channel_result SET coverage_factor = 2 WHERE uncertainty IS NOT NULL"));
}

} // namespace MetrologyRecordColumns
