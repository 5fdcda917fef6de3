/*
 * Builds or reuses a SQLite benchmark database of pipettes with their checks, channel results and
 * weighings, and returns the id of its first department. An existing file is only opened to read
 * that id, whatever Size it was made with. A new file gets the program's schema, then the extra
 * departments and one row each of method, SOP, lab, tip and balance, plus four manufacturers.
 * Then, inside one transaction, come the pipettes, and for each pipette its checks, one result per
 * check and that result's weighings. Fixed random seeds and dates counted from the service clock's
 * today make the rows depend only on Size and the day of generation.
 */
#include "LargeDatabase.h"

#include "base/Clock.h"
#include "base/Services.h"
#include "db/Database.h"
#include "db/DbDate.h"
#include "db/Schema.h"
#include "db/Sql.h"

#include "base/VolumetraError.h"
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <random>

namespace LargeDatabase {

// Opens the file under a fixed connection name. The inner braces end the QSqlDatabase handle
// before Database::Close, so no copy of the connection is held when it is closed.
int Ensure(const QString &fileName, const Size &size) {
    const QString connection = QStringLiteral("large-database");
    if (QFileInfo::exists(fileName)) {
        int first = 0;
        {
            const QSqlDatabase db = Database::Open(fileName, connection);
            // Assumes the reused file holds the departments made when it was generated. Its size
            // is not checked against the size argument.
            first = Sql::Scalar(db, QStringLiteral("SELECT MIN(id) FROM department")).toInt();
        }
        Database::Close(connection);
        return first;
    }
    int first = 0;
    {
        const QSqlDatabase db = Database::Create(fileName, connection);
        // The first department and its admin are read from what the new schema holds, so it must
        // contain at least one department.
        Schema::CreateNewDatabase(db);
        // Stops SQLite from waiting on disk syncs, which speeds up millions of inserts at the
        // price of durability during generation.
        Sql::Exec(db, QStringLiteral("PRAGMA synchronous = OFF")); // generation only
        // Every insert from here runs in this one transaction. The inserts are committed only at
        // the end, after every row has been inserted without an exception.
        Sql::Transaction transaction(db);
        first = Sql::Scalar(db, QStringLiteral("SELECT MIN(id) FROM department")).toInt();
        const int admin =
            Sql::Scalar(db, QStringLiteral("SELECT fk_admin FROM department WHERE id = ?"), {first}).toInt();
        // Index 0 is the schema's department, and the added ones follow in insertion order, which
        // the pipette spread below relies on.
        QVector<int> departments{first};
        // Starts at 1 because the first department already exists, so size.departments counts it
        // too.
        for (int d = 1; d < size.departments; ++d) {
            const int id = Sql::Exec(db,
                                     QStringLiteral("INSERT INTO department (Deparment, Adresse, Plz, Ort, Active, "
                                                    "fk_admin) VALUES (?, '', '', '', -1, ?)"),
                                     {QStringLiteral("Department %1").arg(d + 1), admin})
                               .lastInsertId()
                               .toInt();
            departments << id;
        }
        // One test volume of 100 with accuracy 0.8 and precision 0.3, the same figures each
        // channel_result row below uses as its specs.
        const QVariant method =
            Sql::Exec(db, QStringLiteral("INSERT INTO method (Methodnam, Active, no_of_measurements, "
                                         "no_of_volumes, volume_1, accuracy_1, precision_1) VALUES "
                                         "('Fixed 100', -1, 10, 1, 100, 0.8, 0.3)"))
                .lastInsertId();
        const QVariant sop = Sql::Exec(db, QStringLiteral("INSERT INTO sop (name, \"number\", version, Activ) VALUES "
                                                          "('SOP', '1', '1', -1)"))
                                 .lastInsertId();
        const QVariant lab =
            Sql::Exec(db, QStringLiteral("INSERT INTO lab (Labor, active) VALUES ('Lab', -1)")).lastInsertId();
        const QVariant tip =
            Sql::Exec(db, QStringLiteral("INSERT INTO tip (Spitze, Type, KatNr, active) VALUES ('Tips', '', '', -1)"))
                .lastInsertId();
        const QVariant balance = Sql::Exec(db, QStringLiteral("INSERT INTO balance (Typ, SerNr, inventory_no, Active) "
                                                              "VALUES ('Balance', '', '', -1)"))
                                     .lastInsertId();
        QVector<QVariant> manufacturers;
        for (const char *name : {"Pipetta", "Liquitek", "Microdos", "Volumex"})
            manufacturers << Sql::Exec(db,
                                       QStringLiteral("INSERT INTO manufacturer (Producent, active) VALUES (?, -1)"),
                                       {QLatin1String(name)})
                                 .lastInsertId();

        // The four statements are prepared once and rebound for every row, which keeps the per-row
        // cost to binding and stepping.
        QSqlQuery pipette(db), check(db), result(db), weighing(db);
        pipette.prepare(QStringLiteral(
            "INSERT INTO pipette (name_serial_no, inventory_no, fk_manufacturer, fk_pipette_type, channels, "
            "end_volume, "
            "fk_method, fk_sop, fk_operator, fk_lab, fk_department, check_interval_days, next_check_date, notes, "
            "active) VALUES (?, ?, ?, 2, 1, 100, ?, ?, ?, ?, ?, 180, ?, ?, ?)"));
        check.prepare(QStringLiteral(
            "INSERT INTO pipette_check (fk_pipette, \"number\", \"timestamp\", fk_operator, fk_method, fk_sop, "
            "fk_balance, balance_connected, fk_env_sensor, fk_tip, fk_check_status) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0, "
            "?, ?)"));
        result.prepare(
            QStringLiteral("INSERT INTO channel_result (fk_pipette_check, test_volume_no, test_volume, channel, "
                           "\"timestamp\", raw_mean, "
                           "volume_mean, volume_sd, accuracy, accuracy_spec, \"precision\", precision_spec, passed) "
                           "VALUES (?, 1, 100, 1, ?, 0, 100.1, 0.2, 0.1, 0.8, 0.2, 0.3, ?)"));
        weighing.prepare(QStringLiteral(
            "INSERT INTO raw_data (fk_channel_result, measurement_no, \"timestamp\", mass_raw, mass_mg, temperature, "
            "pressure, humidity, conversion_factor, volume_ul) VALUES (?, ?, ?, ?, ?, 21.5, 965, 45, 1.0032, ?)"));
        // Fixed seeds give the same serials, due dates and masses on every generation of the same
        // size.
        std::mt19937 random(42);
        // Next check dates fall from 60 days before today to 200 days after it.
        std::uniform_int_distribution<int> dueSpread(-60, 200);
        std::normal_distribution<double> noise(0.0, 0.15);
        const QDate today = Services::clock().today();
        // Binds the values by position in the order of the statement's placeholders, throws
        // EDatabaseError with the driver's text on failure, and returns the new row's id for the
        // child rows.
        auto run = [](QSqlQuery &q, const QVariantList &values) {
            for (int i = 0; i < values.size(); ++i)
                q.bindValue(i, values[i]);
            if (!q.exec())
                throw EDatabaseError(q.lastError().text());
            return q.lastInsertId();
        };
        for (int p = 0; p < size.pipettes; ++p) {
            // The first pipettesInFirst pipettes go to the first department, and the rest cycle
            // through the others. With the defaults, p = 2000 goes to departments[1], p = 2018 to
            // departments[19] and p = 2019 back to departments[1]. This needs at least two
            // departments whenever pipettes exceeds pipettesInFirst.
            const int department =
                p < size.pipettesInFirst ? first : departments[1 + (p - size.pipettesInFirst) % (size.departments - 1)];
            const QVariant pipetteId =
                run(pipette, {QStringLiteral("SN-%1").arg(p, 6, 10, QChar('0')), QStringLiteral("INV-%1").arg(p),
                              manufacturers[p % manufacturers.size()], method, sop, admin, lab, department,
                              DbDate::ToText(today.addDays(dueSpread(random))),
                              QStringLiteral("Benchmark pipette number %1").arg(p), p % 50 == 0 ? 0 : -1});
            for (int c = 0; c < size.checksPerPipette; ++c) {
                // Checks are 180 days apart and end 180 days before today, all at 9:00. With 30
                // checks, c = 0 lies 5400 days back and c = 29 lies 180 days back.
                const QDateTime when(today.addDays(-180 * (size.checksPerPipette - c)), QTime(9, 0));
                // c % 17 == 5 is tested first, so c = 5 and c = 22 get 4, c = 7 gets 2, and every
                // other c gets 3.
                const int status = c % 17 == 5 ? 4 : (c % 23 == 7 ? 2 : 3);
                const QVariant checkId =
                    run(check, {pipetteId, c + 1, DbDate::ToText(when), admin, method, sop, balance, tip, status});
                // Only status 3 gives a passed result (-1), and the other statuses give 0.
                const QVariant resultId = run(result, {checkId, DbDate::ToText(when), status == 3 ? -1 : 0});
                for (int w = 1; w <= size.weighingsPerCheck; ++w) {
                    // Masses scatter around 99.7 with a standard deviation of 0.15. The raw text
                    // keeps two decimals, and the volume applies the same 1.0032 factor the
                    // statement stores as conversion_factor.
                    const double mass = 99.7 + noise(random);
                    // Weighings are stamped 20 seconds apart after the check time, so w = 3 lies
                    // 60 seconds after it.
                    run(weighing, {resultId, w, DbDate::ToText(when.addSecs(20 * w)), QString::number(mass, 'f', 2),
                                   mass, mass * 1.0032});
                }
            }
        }
        transaction.commit();
        // Runs after the commit so SQLite's query planner has statistics over the finished tables.
        Sql::Exec(db, QStringLiteral("ANALYZE"));
    }
    Database::Close(connection);
    return first;
}

} // namespace LargeDatabase
