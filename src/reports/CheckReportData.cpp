#include "CheckReportData.h"

namespace CheckReportData {

RecordSet PipetteHeader(const QSqlDatabase &db, int pipetteId) {
    return RecordSet::Load(
        db,
        QStringLiteral("SELECT *\n  , pipette.id AS pipette_id\n  , pipette.channels AS pipette_channels\n"
                       "  , pipette.end_volume AS pipette_end_volume\n"
                       "  , manufacturer.Producent AS manufacturer_name\n  , lab.Labor AS lab_name\n"
                       "  , pipette_type.name AS pipette_type_name\nFROM pipette\n"
                       "INNER JOIN manufacturer ON manufacturer.id = pipette.fk_manufacturer\n"
                       "INNER JOIN lab ON lab.id = pipette.fk_lab\n"
                       "INNER JOIN pipette_type ON pipette_type.id = pipette.fk_pipette_type\n"
                       "WHERE pipette.id = ?"),
        {pipetteId});
}

RecordSet Checks(const QSqlDatabase &db, int pipetteId) {
    return RecordSet::Load(
        db,
        QStringLiteral(
            "SELECT pipette_check.id AS pipette_check_id\n  , pipette_check.\"number\" AS pipette_check_number\n"
            "  , FORMAT(pipette_check.\"timestamp\", 'General Date') AS pipette_check_timestamp\n"
            "  , pipette_check.notes AS pipette_check_notes\n"
            "  , pipette_check.balance_note AS pipette_check_balance_note\n"
            "  , check_status.id AS check_status_id\n  , check_status.name AS check_status_name\n"
            "  , pipette_check.tip_lot_no AS pipette_check_tip_lot_no\n  , operator.Visum AS operator_initials\n"
            "  , operator.Name || ' (' || operator.Visum || ')' AS operator_display\n"
            "  , method.Methodnam AS method_name\n  , method.no_of_volumes AS method_no_of_volumes\n"
            "  , method.decision_rule AS method_decision_rule\n"
            "  , sop.name AS sop_name\n  , sop.\"number\" AS sop_number\n  , sop.version AS sop_version\n"
            "  , balance.Typ AS balance_name\n  , balance.SerNr AS balance_serial_no\n"
            "  , IIF(pipette_check.balance_connected <> 0, 'Yes', 'No') AS balance_connected_display\n"
            "  , IIF(pipette_check.balance_connected <> 0, 'Automatic (connected)', 'Manual (not connected)') "
            "AS balance_connected_display2\n"
            "  , env_sensor.name AS env_sensor_name\n"
            "  , tip.Spitze || ', ' || tip.Type || ', ' || tip.KatNr AS tip_display\n"
            "  , tip.Spitze AS tip_manufacturer\n  , tip.Type AS tip_type\n  , tip.KatNr AS tip_catalog_no\n"
            "FROM pipette_check\n"
            "INNER JOIN check_status ON check_status.id = pipette_check.fk_check_status\n"
            "INNER JOIN operator ON operator.id = pipette_check.fk_operator\n"
            "INNER JOIN method ON method.id = pipette_check.fk_method\n"
            "INNER JOIN balance ON balance.id = pipette_check.fk_balance\n"
            "INNER JOIN env_sensor ON env_sensor.id = pipette_check.fk_env_sensor\n"
            "INNER JOIN tip ON tip.id = pipette_check.fk_tip\n"
            "LEFT OUTER JOIN sop ON sop.id = pipette_check.fk_sop\n"
            "WHERE fk_pipette = ?\nORDER BY pipette_check.\"number\""),
        {pipetteId});
}

RecordSet Results(const QSqlDatabase &db, int checkId, const QString &volumeMeanFormat,
                  const QString &uncertaintyFormat) {
    return RecordSet::Load(
        db,
        QStringLiteral(
            "SELECT channel_result.id AS channel_result_id\n"
            "  , FORMAT(channel_result.\"timestamp\", 'General Date') AS channel_result_timestamp\n"
            "  , channel_result.channel, channel_result.test_volume_no\n"
            "  , channel_result.accuracy AS accuracy_value, channel_result.accuracy_spec AS accuracy_spec_value\n"
            "  , channel_result.\"precision\" AS precision_value\n"
            "  , channel_result.precision_spec AS precision_spec_value, channel_result.passed\n"
            "  , FORMAT(channel_result.accuracy, '0.00') AS accuracy\n"
            "  , FORMAT(channel_result.accuracy_spec, '0.00') AS accuracy_spec\n"
            "  , FORMAT(channel_result.\"precision\", '0.00') AS \"precision\"\n"
            "  , FORMAT(channel_result.precision_spec, '0.00') AS precision_spec\n"
            "  , FORMAT(channel_result.test_volume, '#,##0') AS test_volume\n"
            "  , FORMAT(channel_result.volume_mean, ?) AS volume_mean\n"
            // The channel a check in progress is still weighing has no result yet, whatever its
            // row holds until then; other workstations see it so while it is weighed there.
            "  , IIF(pipette_check.fk_check_status = 1 AND (SELECT count(*) FROM raw_data WHERE "
            "raw_data.fk_channel_result = channel_result.id) < method.no_of_measurements, 'In progress', "
            "IIF(channel_result.passed <> 0, 'Passed', 'Failed')) AS channel_result_display\n"
            "  , COALESCE(FORMAT(channel_result.uncertainty, ?) || IIF(channel_result.coverage_factor IS NULL OR "
            "channel_result.coverage_factor = 2, '', ' (k = ' || FORMAT(channel_result.coverage_factor, '0.00') || "
            "')'), '-') AS uncertainty\n"
            "  , channel_result.uncertainty AS uncertainty_value, channel_result.coverage_factor\n"
            "  , channel_result.effective_dof, channel_result.test_volume AS test_volume_value\n"
            "  , channel_result.budget_readability_mg, channel_result.budget_calibration_mg\n"
            "  , channel_result.budget_evaporation_mg, channel_result.budget_temperature_c\n"
            "  , channel_result.budget_pressure_hpa, channel_result.budget_humidity_rh\n"
            "FROM channel_result\n"
            "INNER JOIN pipette_check ON pipette_check.id = channel_result.fk_pipette_check\n"
            "INNER JOIN method ON method.id = pipette_check.fk_method\n"
            "WHERE channel_result.fk_pipette_check = ?\n"
            "ORDER BY channel_result.test_volume_no, channel_result.channel"),
        {volumeMeanFormat, uncertaintyFormat, checkId});
}

RecordSet CheckEnvironment(const QSqlDatabase &db, int checkId) {
    return RecordSet::Load(
        db,
        QStringLiteral("SELECT MIN(temperature) AS temperature_min, MAX(temperature) AS temperature_max\n"
                       "  , MIN(pressure) AS pressure_min, MAX(pressure) AS pressure_max\n"
                       "  , MIN(humidity) AS humidity_min, MAX(humidity) AS humidity_max\n"
                       "  , MIN(conversion_factor) AS factor_min, MAX(conversion_factor) AS factor_max\n"
                       "  , FORMAT(MAX(raw_data.\"timestamp\"), 'General Date') AS check_end\n"
                       "FROM raw_data\nWHERE raw_data.fk_channel_result IN "
                       "(SELECT id FROM channel_result WHERE fk_pipette_check = ?)"),
        {checkId});
}

RecordSet Weighings(const QSqlDatabase &db, int resultId, const QString &massFormat, const QString &factorFormat) {
    return RecordSet::Load(
        db,
        QStringLiteral("SELECT FORMAT(\"timestamp\", 'General Date') AS \"timestamp\", measurement_no, "
                       "mass_raw\n  , FORMAT(mass_mg, ?) AS mass_mg\n"
                       "  , FORMAT(temperature, '0.0') AS temperature\n"
                       "  , FORMAT(pressure, '0.0') AS pressure\n"
                       "  , FORMAT(humidity, '0.0') AS humidity\n"
                       "  , FORMAT(conversion_factor, ?) AS conversion_factor\n"
                       "  , FORMAT(volume_ul, ?) AS volume_ul\n"
                       "FROM raw_data\nWHERE raw_data.fk_channel_result = ?\n"
                       "ORDER BY measurement_no ASC"),
        {massFormat, factorFormat, massFormat, resultId});
}

RecordSet ChartPoints(const QSqlDatabase &db, int checkId, int testVolumeNo) {
    return RecordSet::Load(
        db,
        QStringLiteral("SELECT channel_result.channel, channel_result.test_volume, "
                       "channel_result.accuracy_spec, channel_result.volume_mean, raw_data.volume_ul\n"
                       "FROM raw_data\n"
                       "INNER JOIN channel_result ON channel_result.id = raw_data.fk_channel_result\n"
                       "WHERE\n      (channel_result.fk_pipette_check = ?)\n"
                       "  AND (channel_result.test_volume_no = ?)\n"
                       "ORDER BY channel_result.channel, raw_data.measurement_no"),
        {checkId, testVolumeNo});
}

} // namespace CheckReportData
