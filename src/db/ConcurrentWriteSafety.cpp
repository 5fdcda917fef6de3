/*
 * Upgrades an existing database so that concurrent writers are held to unique keys. It adds the
 * attempt column, repairs the duplicates already stored, and only then drops the old indexes and
 * creates the unique ones and the new columns. Apply fixes the order. Each repair step first reads
 * the offending rows, then renumbers, cancels or merges them one at a time. For every row changed
 * it writes an audit entry, linked into the audit chain, under the check's pipette.
 */
#include "ConcurrentWriteSafety.h"

#include "AuditChain.h"
#include "DbDate.h"
#include "Sql.h"
#include "SqlDialect.h"
#include "base/Clock.h"
#include "base/Services.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVector>

namespace ConcurrentWriteSafety {

namespace {
// The first entry must stay the attempt column: Apply runs it on its own before the repairs and
// runs all the others afterwards, because a unique index cannot be created while duplicates
// remain.
const char *const kStatements[] = {
    "ALTER TABLE raw_data ADD COLUMN attempt INTEGER NOT NULL DEFAULT 1 CHECK (attempt >= 1)",
    // The unique keys replace the plain indexes on the same leading columns.
    "DROP INDEX idx_channel_result_check",
    "DROP INDEX idx_raw_data_channel_result",
    R"(CREATE UNIQUE INDEX idx_pipette_check_number ON pipette_check (fk_pipette, "number"))",
    "CREATE UNIQUE INDEX idx_pipette_check_in_progress ON pipette_check (fk_pipette) WHERE fk_check_status = 1",
    "CREATE UNIQUE INDEX idx_channel_result_place ON channel_result (fk_pipette_check, test_volume_no, channel)",
    "CREATE UNIQUE INDEX idx_raw_data_place ON raw_data (fk_channel_result, measurement_no, attempt)",
    // The check claim names the user and the program instance besides the computer.
    "ALTER TABLE pipette_check ADD COLUMN claim_user TEXT",
    "ALTER TABLE pipette_check ADD COLUMN claim_instance TEXT",
    // Each time the check changed hands: when, from which workstation to which, one line each.
    "ALTER TABLE pipette_check ADD COLUMN claim_history TEXT",
    "ALTER TABLE lab ADD COLUMN changed_on TEXT",
    "ALTER TABLE lab ADD COLUMN changed_at TEXT",
    "ALTER TABLE manufacturer ADD COLUMN changed_on TEXT",
    "ALTER TABLE manufacturer ADD COLUMN changed_at TEXT",
    "ALTER TABLE tip ADD COLUMN changed_on TEXT",
    "ALTER TABLE tip ADD COLUMN changed_at TEXT",
    "ALTER TABLE sop ADD COLUMN changed_on TEXT",
    "ALTER TABLE sop ADD COLUMN changed_at TEXT",
    "ALTER TABLE method ADD COLUMN changed_on TEXT",
    "ALTER TABLE method ADD COLUMN changed_at TEXT",
    "ALTER TABLE operator ADD COLUMN changed_on TEXT",
    "ALTER TABLE operator ADD COLUMN changed_at TEXT",
    "ALTER TABLE department ADD COLUMN changed_on TEXT",
    "ALTER TABLE department ADD COLUMN changed_at TEXT",
    "ALTER TABLE balance ADD COLUMN changed_on TEXT",
    "ALTER TABLE balance ADD COLUMN changed_at TEXT",
    "ALTER TABLE pipette ADD COLUMN changed_on TEXT",
    "ALTER TABLE pipette ADD COLUMN changed_at TEXT",
};

// The shared start of every audit comment this upgrade writes, so its entries can be found
// together in the trail.
const QString kWhy = QStringLiteral("Database upgrade: one check per number and one check in progress per pipette");

// The whole result is read into memory before any caller changes rows, so the loops below can
// update the very tables the query read. A query with no rows gives an empty vector.
QVector<QVariantList> Rows(const QSqlDatabase &db, const QString &text, const QVariantList &values = {}) {
    QSqlQuery query = Sql::Exec(db, text, values);
    QVector<QVariantList> rows;
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row << Sql::Value(query, i);
        rows << row;
    }
    return rows;
}

// One linked entry of the audit trail, under the pipette the check belongs to.
void Audit(const QSqlDatabase &db, int pipetteId, const QString &field, const QVariant &oldValue,
           const QVariant &newValue, const QString &comment) {
    // Entries go in as category 'P' under the upgrade's initials, with the current clock time and
    // the comment cut to 255 characters. The new row's id is then handed to AuditChain::Link to
    // join the chain.
    const qint64 id =
        Sql::Exec(db,
                  QStringLiteral("INSERT INTO audit_trail (Kat, RefNr, Datum, Vis, field_name, OldVal, NewVal, "
                                 "TrialText) VALUES ('P', ?, ?, ?, ?, ?, ?, ?)"),
                  {pipetteId, DbDate::ToText(Services::clock().now()), QString::fromLatin1(kUpgradeInitials), field,
                   oldValue.toString(), newValue.toString(), comment.left(255)})
            .lastInsertId()
            .toLongLong();
    AuditChain::Link(db, id);
}

// Rows come in pipette and id order, so the lowest id of each number keeps it. Example: checks 10
// and 12 of one pipette both have number 3, and the highest number is 5; check 12 becomes 6.
void RenumberDuplicateChecks(const QSqlDatabase &db) {
    // Every check after the first (by id) of a number moves behind the pipette's highest number.
    const auto duplicates = Rows(
        db, QStringLiteral("SELECT c.id, c.fk_pipette, c.\"number\" FROM pipette_check c WHERE EXISTS (SELECT 1 FROM "
                           "pipette_check o WHERE o.fk_pipette = c.fk_pipette AND o.\"number\" = c.\"number\" AND "
                           "o.id < c.id) ORDER BY c.fk_pipette, c.id"));
    for (const QVariantList &row : duplicates) {
        const int id = row[0].toInt(), pipette = row[1].toInt(), number = row[2].toInt();
        // The maximum is read again for each row, after the previous update. Two further
        // duplicates therefore get 6 and then 7, never the same new number.
        const int next = Sql::Scalar(db,
                                     QStringLiteral("SELECT MAX(\"number\") + 1 FROM pipette_check WHERE "
                                                    "fk_pipette = ?"),
                                     {pipette})
                             .toInt();
        Sql::Exec(db, QStringLiteral("UPDATE pipette_check SET \"number\" = ? WHERE id = ?"), {next, id});
        Audit(db, pipette, QStringLiteral("Check number"), number, next,
              kWhy + QStringLiteral(": check %1 had the number of an earlier check").arg(id));
    }
}

// This runs after renumbering, so each pipette's check numbers are already unique. The id
// tie-break in the query only matters for equal numbers. Example: checks 4 and 6 both in progress;
// check 4 is cancelled and 6 stays.
void CancelOlderChecksInProgress(const QSqlDatabase &db) {
    // The newest check in progress (the one the set-up offers) stays; the others are cancelled.
    const auto older = Rows(
        db, QStringLiteral("SELECT c.id, c.fk_pipette, c.\"number\", c.notes FROM pipette_check c WHERE "
                           "c.fk_check_status = 1 AND EXISTS (SELECT 1 FROM pipette_check o WHERE o.fk_pipette = "
                           "c.fk_pipette AND o.fk_check_status = 1 AND (o.\"number\" > c.\"number\" OR (o.\"number\" "
                           "= c.\"number\" AND o.id > c.id))) ORDER BY c.fk_pipette, c.\"number\""));
    for (const QVariantList &row : older) {
        const int id = row[0].toInt(), pipette = row[1].toInt(), number = row[2].toInt();
        // The survivor is never cancelled, so it remains the highest-numbered check in progress
        // throughout the loop. Every cancelled check's note names that same number.
        const QString newer =
            Sql::Scalar(db,
                        QStringLiteral("SELECT MAX(\"number\") FROM pipette_check WHERE fk_pipette = ? AND "
                                       "fk_check_status = 1"),
                        {pipette})
                .toString();
        const QString why =
            QStringLiteral("Cancelled by the database upgrade: check %1 of this pipette was in progress at the same "
                           "time.")
                .arg(newer);
        // The explanation goes before any existing notes. The whole text is cut to 255 characters,
        // so the tail of long old notes is dropped. Clearing the claim columns frees the cancelled
        // check from its workstation.
        const QString notes = row[3].toString().trimmed();
        Sql::Exec(db,
                  QStringLiteral("UPDATE pipette_check SET fk_check_status = 2, notes = ?, claim_workstation = NULL, "
                                 "claim_token = NULL, claim_since = NULL, claim_until = NULL WHERE id = ?"),
                  {(notes.isEmpty() ? why : why + ' ' + notes).left(255), id});
        Audit(db, pipette, QStringLiteral("Check %1 status").arg(number), QStringLiteral("In progress"),
              QStringLiteral("Cancelled"), kWhy + QStringLiteral(": check %1 was in progress too").arg(newer));
    }
}

// The lowest id of each (check, test volume, channel) is kept as the first result. Each later
// duplicate hands over its weighings and is then deleted.
void JoinDuplicateChannelResults(const QSqlDatabase &db) {
    const auto duplicates = Rows(
        db, QStringLiteral("SELECT c.id, (SELECT MIN(o.id) FROM channel_result o WHERE o.fk_pipette_check = "
                           "c.fk_pipette_check AND o.test_volume_no = c.test_volume_no AND o.channel = c.channel), "
                           "p.fk_pipette, p.\"number\", c.test_volume_no, c.channel FROM channel_result c JOIN "
                           "pipette_check p ON p.id = c.fk_pipette_check WHERE EXISTS (SELECT 1 FROM channel_result o "
                           "WHERE o.fk_pipette_check = c.fk_pipette_check AND o.test_volume_no = c.test_volume_no AND "
                           "o.channel = c.channel AND o.id < c.id) ORDER BY c.id"));
    for (const QVariantList &row : duplicates) {
        const int id = row[0].toInt(), first = row[1].toInt();
        const auto weighings =
            Rows(db, QStringLiteral("SELECT id, measurement_no FROM raw_data WHERE fk_channel_result = ? ORDER BY id"),
                 {id});
        for (const QVariantList &weighing : weighings) {
            // COALESCE gives attempt 1 when the first result has no weighing of that measurement
            // yet. Example: the first has measurement 2 at attempts 1 and 2; a moved measurement-2
            // weighing becomes attempt 3.
            const int attempt = Sql::Scalar(db,
                                            QStringLiteral("SELECT COALESCE(MAX(attempt), 0) + 1 FROM raw_data WHERE "
                                                           "fk_channel_result = ? AND measurement_no = ?"),
                                            {first, weighing[1]})
                                    .toInt();
            Sql::Exec(db, QStringLiteral("UPDATE raw_data SET fk_channel_result = ?, attempt = ? WHERE id = ?"),
                      {first, attempt, weighing[0]});
        }
        // The delete comes only after every weighing has been moved, so no weighing is left
        // pointing at the removed row.
        Sql::Exec(db, QStringLiteral("DELETE FROM channel_result WHERE id = ?"), {id});
        Audit(db, row[2].toInt(),
              QStringLiteral("Check %1, test volume %2, channel %3")
                  .arg(row[3].toInt())
                  .arg(row[4].toInt())
                  .arg(row[5].toInt()),
              QStringLiteral("channel result %1").arg(id), QStringLiteral("channel result %1").arg(first),
              kWhy + QStringLiteral(": channel result %1 was stored twice; its %2 weighing(s) joined result %3 as "
                                    "further attempts")
                         .arg(id)
                         .arg(weighings.size())
                         .arg(first));
    }
}

// Right after the column is added every weighing has attempt 1, which is why the audit records 1
// as the old value.
void NumberRepeatedWeighings(const QSqlDatabase &db) {
    // A weighing stored twice (a commit whose reply was lost, sent again) keeps both rows: the later
    // one becomes the next attempt of the same measurement.
    const auto repeated = Rows(
        db, QStringLiteral("SELECT r.id, r.fk_channel_result, r.measurement_no, p.fk_pipette, p.\"number\" FROM "
                           "raw_data r JOIN channel_result c ON c.id = r.fk_channel_result JOIN pipette_check p ON "
                           "p.id = c.fk_pipette_check WHERE EXISTS (SELECT 1 FROM raw_data o WHERE "
                           "o.fk_channel_result = r.fk_channel_result AND o.measurement_no = r.measurement_no AND "
                           "o.attempt = r.attempt AND o.id < r.id) ORDER BY r.id"));
    for (const QVariantList &row : repeated) {
        // The maximum is recomputed for each row in id order. Example: weighings 20, 21 and 22
        // share one measurement; 20 keeps attempt 1, 21 becomes 2 and 22 becomes 3.
        const int attempt = Sql::Scalar(db,
                                        QStringLiteral("SELECT MAX(attempt) + 1 FROM raw_data WHERE fk_channel_result "
                                                       "= ? AND measurement_no = ?"),
                                        {row[1], row[2]})
                                .toInt();
        Sql::Exec(db, QStringLiteral("UPDATE raw_data SET attempt = ? WHERE id = ?"), {attempt, row[0]});
        Audit(db, row[3].toInt(),
              QStringLiteral("Check %1, measurement %2 attempt").arg(row[4].toInt()).arg(row[2].toInt()), 1, attempt,
              kWhy + QStringLiteral(": weighing %1 was stored twice").arg(row[0].toInt()));
    }
}
} // namespace

// The list is what SqlDialect::StatementList makes of the SQLite texts above; Apply passes it on
// to SqlDialect::SchemaStatements for this database.
QStringList Statements() { return SqlDialect::StatementList(kStatements); }

void Apply(const QSqlDatabase &db) {
    const QStringList statements = SqlDialect::SchemaStatements(db, Statements());
    // The attempt column first: the weighings are told apart by it.
    Sql::Exec(db, statements.first());
    // Checks come first: the in-progress step relies on the numbers already being unique.
    RenumberDuplicateChecks(db);
    CancelOlderChecksInProgress(db);
    // Weighings stored twice first: within a channel the attempts then follow the order of storing.
    NumberRepeatedWeighings(db);
    // Joining runs after repeated weighings are numbered. A moved weighing then takes attempts
    // after the first result's final ones, and no moved row collides with an existing attempt.
    JoinDuplicateChannelResults(db);
    // Starts at 1 because the attempt column has already been added. The dropped indexes and new
    // unique keys run only now, when no duplicates remain.
    for (qsizetype i = 1; i < statements.size(); ++i)
        Sql::Exec(db, statements.at(i));
}

} // namespace ConcurrentWriteSafety
