/*
 * Builds a database of three checks with audit entries around them, then confirms that the check
 * seals and the audit chain agree with it and that each way of tampering is reported. Evidence
 * creates the records. Find asks the audit chain, then the seals, then an anchor of heads taken
 * beforehand, and reports the first that objects. ResealEverything recomputes every link and seal
 * from the current rows, so after it only the anchor can still tell. Each tamper case starts from
 * a fresh Evidence, and the suite is instantiated through VOLUMETRA_ON_BOTH_ENGINES.
 */
#include "CheckFixture.h"
#include "EngineTest.h"
#include "admin/AuditTrail.h"
#include "db/AuditChain.h"
#include "db/CheckSeal.h"
#include "db/EvidenceAnchor.h"
#include "db/Sql.h"

#include <gtest/gtest.h>
#include <iostream>

namespace {
// Three checks of one pipette (passed, failed, cancelled after one weighing) with audit entries
// before, between and after them, as a laboratory's database holds them.
struct Evidence {
    // The fixture whose database, setup and run every helper below works through.
    CheckFixture c;
    int pipette = -1;
    // The CheckIds in the order the checks were made: passed, failed, cancelled. The tamper
    // statements' {A}, {B} and {C} are replaced with these three in turn.
    QList<int> checks;
    // Running count of audit entries written; it gives every rename distinct old and new names
    // across calls.
    int entries = 0;

    // The order fixes the numbers the tests expect. Two audit entries come before check 1, so its
    // seal names audit number 2. One more entry before each later check makes 3 and 4. The final
    // entry makes 5, the audit head the anchor records.
    Evidence() {
        pipette = c.f.AddPipetteWithMethod("P1", c.f.AddMethod("N2", 2, {{100, 1.0, 1.5}}), 1);
        Audit(2);
        Check({99, 101});
        Audit(1);
        Check({90, 91});
        Audit(1);
        // The third check gets one weighing and is then cancelled, so its seal covers a check with
        // an incomplete set of weighings.
        c.Begin(pipette);
        c.Weigh({100});
        // Queues the answer true before cancelling, so a question asked through the message
        // service during CancelCheck is answered yes.
        TestMessageService::instance().answers = {true};
        EXPECT_TRUE(c.run->CancelCheck("spilled"));
        // Recorded only after the cancel, so the list stays in creation order.
        checks << c.setup->session.CheckId;
        Audit(1);
    }
    // Writes count renames of laboratory 1, each from "lab n" to "lab n+1". Because entries
    // advances, the next call continues the sequence instead of repeating values.
    void Audit(int count) {
        for (int i = 0; i < count; ++i, ++entries)
            AuditTrail::AuditChange(c.f.db(), "L", 1, "Name", QString("lab %1").arg(entries),
                                    QString("lab %1").arg(entries + 1), "renamed", "AK");
    }
    // Begins a check, sends the masses and expects the run to finish with them. The list must
    // therefore hold every weighing the method asks for.
    void Check(std::initializer_list<double> masses) {
        c.Begin(pipette);
        c.Weigh(masses);
        EXPECT_TRUE(c.run->finished);
        checks << c.setup->session.CheckId;
    }
    QSqlDatabase db() { return c.f.db(); }
};

// What a person with a complete keyless re-seal does: every link and seal computed anew.
void ResealEverything(const QSqlDatabase &db) {
    // All relinking and resealing happens inside one transaction committed at the end, so a
    // failure part way leaves the database as it was.
    Sql::Transaction transaction(db);
    // Clearing every link first makes LinkUnchained treat the whole trail as unchained and link it
    // anew. Deleting the seals does the same for SealUnsealed.
    Sql::Exec(db, "UPDATE audit_trail SET chain_seq = NULL, chain_prev = NULL, chain_hash = NULL");
    AuditChain::LinkUnchained(db);
    Sql::Exec(db, "DELETE FROM check_seal");
    CheckSeal::SealUnsealed(db);
    transaction.commit();
}

// The first finding: by the audit chain, by the seals, or only by an anchor kept outside.
struct Finding {
    QString by, problem;
};
// Returns an empty Finding when nothing objects. An audit problem hides any seal problem. The
// anchor is consulted only when both chains verify, which is how a consistent re-seal or a cut-off
// tail is still caught.
Finding Find(const QSqlDatabase &db, const EvidenceAnchor::Heads &anchored) {
    if (const AuditChain::Result audit = AuditChain::Verify(db); !audit.intact())
        return {"audit", audit.problem};
    if (const CheckSeal::Result seals = CheckSeal::Verify(db); !seals.intact())
        return {"seals", seals.problem};
    if (const QString problem = EvidenceAnchor::Compare(db, anchored); !problem.isEmpty())
        return {"anchor", problem};
    return {};
}
} // namespace

class EvidenceSealDb : public EngineTest {};

// Confirms that each finished check got a seal in creation order, and that changes outside the
// sealed content leave the seals intact.
TEST_P(EvidenceSealDb, EveryFinishedCheckIsSealedInChainOrder) {
    Evidence e;
    ASSERT_EQ(e.checks.size(), 3);
    const CheckSeal::Result seals = CheckSeal::Verify(e.db());
    EXPECT_TRUE(seals.intact()) << seals.problem.toStdString();
    EXPECT_EQ(seals.sealed, 3);
    // Each seal names the audit trail's head as it stood: 2, 3 and 4 entries.
    for (int i = 0; i < 3; ++i) {
        // Seal numbers run 1 to 3 in check order. Seal i records audit number i + 2 and that
        // entry's chain_hash.
        const CheckSeal::Stamp stamp = CheckSeal::Of(e.db(), e.checks[i]);
        EXPECT_EQ(stamp.sealNumber, i + 1);
        EXPECT_EQ(stamp.sealHash.size(), 64);
        EXPECT_EQ(stamp.auditNumber, i + 2);
        EXPECT_EQ(stamp.auditHash,
                  Sql::Scalar(e.db(), "SELECT chain_hash FROM audit_trail WHERE chain_seq = ?", {i + 2}).toString());
    }
    // The head of the seal chain is the third seal, so its number and hash are those of the
    // cancelled check's seal.
    EXPECT_EQ(seals.headNumber, 3);
    EXPECT_EQ(seals.headHash, CheckSeal::Of(e.db(), e.checks[2]).sealHash);
    // ShortForm keeps the first 16 characters in groups of four, so the 20-character input loses
    // its last four.
    EXPECT_EQ(CheckSeal::ShortForm("0123456789abcdef0123"), "0123 4567 89ab cdef");
    // The status as sealed: passed, failed, cancelled.
    EXPECT_EQ(Sql::Scalar(e.db(), "SELECT count(*) FROM check_seal s JOIN pipette_check c ON c.id = "
                                  "s.fk_pipette_check WHERE c.fk_check_status IN (2, 3, 4)")
                  .toInt(),
              3);
    // The comment given at "Ok, show check report" is not part of the seal.
    Sql::Exec(e.db(), "UPDATE pipette_check SET notes = 'seen' WHERE id = ?", {e.checks[0]});
    // Only notes changed, and Verify still reports the seals intact.
    EXPECT_TRUE(CheckSeal::Verify(e.db()).intact());
    // A change of the method through the administration is audited, and the seal accepts it.
    const int method = Sql::Scalar(e.db(), "SELECT fk_method FROM pipette_check WHERE id = ?", {e.checks[0]}).toInt();
    // The audit entry is written before the method's limits change, so Verify finds a recorded
    // change for the differing limits. The limits edit case below shows the same change without an
    // entry being reported.
    AuditTrail::AuditChange(e.db(), "M", method, "Accuracy 1", 1.0, 2.0, "new limits", "AK");
    Sql::Exec(e.db(), "UPDATE method SET accuracy_1 = 2 WHERE id = ?", {method});
    const CheckSeal::Result after = CheckSeal::Verify(e.db());
    EXPECT_TRUE(after.intact()) << after.problem.toStdString();
}

// Every way of rewriting the evidence, on every kind of record, is detected: by the audit chain,
// by the seals, or (where a keyless chain was recomputed or its tail cut off) by the anchor taken
// before the change.
TEST_P(EvidenceSealDb, TamperCasesAreDetected) {
    // One way of rewriting one kind of record, with the source and message Find must report
    // afterwards.
    struct Case {
        const char *record;
        const char *change;
        QStringList statements; // {A} {B} {C}: the passed, failed and cancelled check
        // When true, ResealEverything runs after the statements, so the chains verify and only the
        // anchor can object.
        bool reseal;
        // Which of Find's three sources must report; problem is a substring its message must
        // contain.
        const char *by;
        const char *problem;
    };
    // Start of the subquery that picks the channel result of the check whose id follows. Each
    // statement closes the parenthesis after the placeholder.
    const QString rawOf = "SELECT id FROM channel_result WHERE fk_pipette_check = ";
    // Seven changes for each of five kinds of record, grouped by blank lines. Where a change also
    // removes what would vouch for it, such as the newest audit entry or a check together with its
    // seal, only the anchor can tell. Cutting the newest weighing or result still leaves its own
    // seal objecting.
    const QList<Case> cases = {
        {"audit entries",
         "edit",
         {"UPDATE audit_trail SET NewVal = 'forged' WHERE chain_seq = 2"},
         false,
         "audit",
         "entry 2 (number 2) was changed"},
        {"audit entries",
         "delete",
         {"DELETE FROM audit_trail WHERE chain_seq = 3"},
         false,
         "audit",
         "numbers 3 to 3 are missing"},
        {"audit entries",
         "insert",
         {"INSERT INTO audit_trail (id, Kat, RefNr, Datum, Vis, field_name, OldVal, NewVal, TrialText) VALUES (0, 'L', "
          "1, '2020-01-01 00:00:00', 'AK', 'Name', 'a', 'b', 'forged')"},
         false,
         "audit",
         "inserted before the chain's start"},
        {"audit entries",
         "reorder",
         {"UPDATE audit_trail SET id = -id WHERE chain_seq IN (2, 3)",
          "UPDATE audit_trail SET id = -id + CASE WHEN chain_seq = 2 THEN 1 ELSE -1 END WHERE id < 0"},
         false,
         "audit",
         "was changed"},
        {"audit entries",
         "delete newest",
         {"DELETE FROM audit_trail WHERE chain_seq = (SELECT MAX(chain_seq) FROM audit_trail)"},
         false,
         "anchor",
         "the audit trail ends at number 4, but number 5 was there"},
        {"audit entries",
         "strip",
         {"UPDATE audit_trail SET chain_seq = NULL, chain_prev = NULL, chain_hash = NULL"},
         false,
         "audit",
         "the links were removed"},
        {"audit entries",
         "re-seal",
         {"UPDATE audit_trail SET NewVal = 'forged' WHERE chain_seq = 2"},
         true,
         "anchor",
         "number 5 of the audit trail is not the one the anchor saw"},

        {"weighings",
         "edit",
         {"UPDATE raw_data SET mass_mg = mass_mg + 0.5 WHERE id = (SELECT MIN(id) FROM raw_data)"},
         false,
         "seals",
         "check 1 of pipette P1 differs from its seal 1: its weighings"},
        {"weighings",
         "delete",
         {"DELETE FROM raw_data WHERE id = (SELECT MIN(id) FROM raw_data)"},
         false,
         "seals",
         "check 1 of pipette P1 differs from its seal 1: its weighings"},
        {"weighings",
         "insert",
         {"INSERT INTO raw_data (fk_channel_result, measurement_no, \"timestamp\", mass_raw, mass_mg, temperature, "
          "pressure, humidity, conversion_factor, volume_ul) SELECT fk_channel_result, 9, \"timestamp\", mass_raw, "
          "mass_mg, temperature, pressure, humidity, conversion_factor, volume_ul FROM raw_data WHERE id = (SELECT "
          "MIN(id) FROM raw_data)"},
         false,
         "seals",
         "its weighings"},
        {"weighings",
         "reorder",
         // Through a free number: the weighing's place is a key, so a swap takes three steps.
         {"UPDATE raw_data SET measurement_no = 99 WHERE measurement_no = 1 AND fk_channel_result = (" + rawOf + "{A})",
          "UPDATE raw_data SET measurement_no = 1 WHERE measurement_no = 2 AND fk_channel_result = (" + rawOf + "{A})",
          "UPDATE raw_data SET measurement_no = 2 WHERE measurement_no = 99 AND fk_channel_result = (" + rawOf +
              "{A})"},
         false,
         "seals",
         "check 1 of pipette P1 differs from its seal 1: its weighings"},
        {"weighings",
         "delete newest",
         {"DELETE FROM raw_data WHERE id = (SELECT MAX(id) FROM raw_data)"},
         false,
         "seals",
         "check 3 of pipette P1 differs from its seal 3: its weighings"},
        {"weighings",
         "strip",
         {"UPDATE check_seal SET weighings_digest = ''"},
         false,
         "seals",
         "seal 1 (check 1 of pipette P1) was changed"},
        {"weighings",
         "re-seal",
         {"UPDATE raw_data SET mass_mg = 100, volume_ul = 100 WHERE mass_mg = 90"},
         true,
         "anchor",
         "number 3 of the chain of check seals is not the one the anchor saw"},

        {"results",
         "edit",
         {"UPDATE channel_result SET passed = -1 WHERE fk_pipette_check = {B}"},
         false,
         "seals",
         "check 2 of pipette P1 differs from its seal 2: its channel results"},
        {"results",
         "delete",
         {"DELETE FROM raw_data WHERE fk_channel_result = (" + rawOf + "{B})",
          "DELETE FROM channel_result WHERE fk_pipette_check = {B}"},
         false,
         "seals",
         "check 2 of pipette P1 differs from its seal 2: its channel results, its weighings"},
        {"results",
         "insert",
         {"INSERT INTO channel_result (fk_pipette_check, test_volume_no, test_volume, channel, \"timestamp\", "
          "raw_mean, volume_mean, volume_sd, accuracy, accuracy_spec, \"precision\", precision_spec, passed) SELECT "
          "fk_pipette_check, 2, test_volume, channel, \"timestamp\", raw_mean, volume_mean, volume_sd, accuracy, "
          "accuracy_spec, \"precision\", precision_spec, passed FROM channel_result WHERE fk_pipette_check = {A}"},
         false,
         "seals",
         "check 1 of pipette P1 differs from its seal 1: its channel results"},
        {"results",
         "reorder",
         // Through a free place: a result's place in its check is a key, so a swap takes three steps.
         {"UPDATE channel_result SET test_volume_no = test_volume_no + 100 WHERE fk_pipette_check = {A}",
          "UPDATE channel_result SET fk_pipette_check = {A} WHERE fk_pipette_check = {B}",
          "UPDATE channel_result SET fk_pipette_check = {B}, test_volume_no = test_volume_no - 100 WHERE "
          "fk_pipette_check = {A} AND test_volume_no > 100"},
         false,
         "seals",
         "check 1 of pipette P1 differs from its seal 1: its channel results, its weighings"},
        {"results",
         "delete newest",
         {"DELETE FROM raw_data WHERE fk_channel_result = (" + rawOf + "{C})",
          "DELETE FROM channel_result WHERE fk_pipette_check = {C}"},
         false,
         "seals",
         "check 3 of pipette P1 differs from its seal 3"},
        {"results",
         "strip",
         {"UPDATE check_seal SET seal_prev = '', seal_hash = ''"},
         false,
         "seals",
         "seal 1 (check 1 of pipette P1) was changed"},
        {"results",
         "re-seal",
         {"UPDATE channel_result SET passed = -1 WHERE fk_pipette_check = {B}"},
         true,
         "anchor",
         "number 3 of the chain of check seals is not the one the anchor saw"},

        {"checks",
         "edit",
         {"UPDATE pipette_check SET fk_check_status = 3 WHERE id = {B}"},
         false,
         "seals",
         "check 2 of pipette P1 differs from its seal 2: its record"},
        {"checks",
         "delete",
         {"DELETE FROM raw_data WHERE fk_channel_result = (" + rawOf + "{A})",
          "DELETE FROM channel_result WHERE fk_pipette_check = {A}", "DELETE FROM pipette_check WHERE id = {A}"},
         false,
         "seals",
         "check 1 of pipette P1 was deleted (seal 1)"},
        {"checks",
         "insert",
         {"INSERT INTO pipette_check (fk_pipette, \"number\", \"timestamp\", fk_operator, fk_method, fk_sop, "
          "fk_balance, balance_connected, fk_env_sensor, fk_tip, tip_lot_no, fk_check_status, notes) SELECT "
          "fk_pipette, 9, \"timestamp\", fk_operator, fk_method, fk_sop, fk_balance, balance_connected, fk_env_sensor, "
          "fk_tip, tip_lot_no, 3, notes FROM pipette_check WHERE id = {A}"},
         false,
         "seals",
         "check 9 of pipette P1 is finished but has no seal"},
        {"checks",
         "reorder",
         // Through a free number: a check's number is a key, so a swap takes three steps.
         {"UPDATE pipette_check SET \"number\" = 99 WHERE id = {A}",
          "UPDATE pipette_check SET \"number\" = 1 WHERE id = {B}",
          "UPDATE pipette_check SET \"number\" = 2 WHERE id = {A}"},
         false,
         "seals",
         "check 1 of pipette P1 differs from its seal 1: its record"},
        {"checks",
         "delete newest",
         {"DELETE FROM raw_data WHERE fk_channel_result = (" + rawOf + "{C})",
          "DELETE FROM channel_result WHERE fk_pipette_check = {C}",
          "DELETE FROM check_seal WHERE fk_pipette_check = {C}", "DELETE FROM pipette_check WHERE id = {C}"},
         false,
         "anchor",
         "the chain of check seals ends at number 2, but number 3 was there"},
        {"checks",
         "strip",
         {"DELETE FROM check_seal"},
         false,
         "seals",
         "check 1 of pipette P1 is finished but has no seal"},
        {"checks",
         "re-seal",
         {"UPDATE pipette_check SET fk_check_status = 3 WHERE id = {B}"},
         true,
         "anchor",
         "number 3 of the chain of check seals is not the one the anchor saw"},

        {"limits",
         "edit",
         {"UPDATE method SET accuracy_1 = 20"},
         false,
         "seals",
         "differ from those check 1 of pipette P1 was judged by (seal 1), and no audit entry records a change"},
        {"limits",
         "delete",
         {"UPDATE channel_result SET precision_spec = NULL"},
         false,
         "seals",
         "check 1 of pipette P1 differs from its seal 1: its channel results"},
        {"limits",
         "insert",
         {"UPDATE method SET no_of_volumes = 2, volume_2 = 50, accuracy_2 = 5, precision_2 = 5"},
         false,
         "seals",
         "was judged by (seal 1)"},
        {"limits",
         "reorder",
         {"UPDATE method SET accuracy_1 = precision_1, precision_1 = accuracy_1"},
         false,
         "seals",
         "was judged by (seal 1)"},
        {"limits",
         "delete newest",
         {"UPDATE channel_result SET accuracy_spec = 50 WHERE fk_pipette_check = {C}"},
         false,
         "seals",
         "check 3 of pipette P1 differs from its seal 3: its channel results"},
        {"limits",
         "strip",
         {"UPDATE check_seal SET judged_limits = ''"},
         false,
         "seals",
         "seal 1 (check 1 of pipette P1) was changed"},
        {"limits",
         "re-seal",
         {"UPDATE method SET accuracy_1 = 20", "UPDATE channel_result SET accuracy_spec = 20"},
         true,
         "anchor",
         "number 3 of the chain of check seals is not the one the anchor saw"},
    };
    // Counts the cases where any source reported something. Only the printed summary uses it; the
    // expectations decide the outcome.
    int detected = 0;
    for (const Case &t : cases) {
        // A fresh database per case, so no statement runs on an earlier case's damage.
        Evidence e;
        // The anchor is taken before any change. The assertion then requires the untouched
        // database to report nothing, so any later finding comes from the case's statements.
        const EvidenceAnchor::Heads anchored = EvidenceAnchor::Current(e.db());
        ASSERT_EQ(Find(e.db(), anchored).by, "") << Find(e.db(), anchored).problem.toStdString();
        for (QString statement : t.statements) {
            // The loop variable is a copy, so replacing the placeholders with the real check ids
            // leaves the case list unchanged.
            statement.replace("{A}", QString::number(e.checks[0]))
                .replace("{B}", QString::number(e.checks[1]))
                .replace("{C}", QString::number(e.checks[2]));
            Sql::Exec(e.db(), statement);
        }
        // Reseals only after every statement has run, so the recomputed links and seals cover the
        // whole change.
        if (t.reseal)
            ResealEverything(e.db());
        const Finding found = Find(e.db(), anchored);
        EXPECT_EQ(found.by, t.by) << t.record << ", " << t.change << ": " << found.problem.toStdString();
        // A substring match lets cases give just the distinctive part of a message, such as "its
        // weighings" or "was changed".
        EXPECT_TRUE(found.problem.contains(t.problem))
            << t.record << ", " << t.change << ": " << found.problem.toStdString();
        detected += found.by.isEmpty() ? 0 : 1;
    }
    std::cout << "tamper cases: " << cases.size() << " tried, " << detected << " detected\n";
}

// Runs every test of this suite through the VOLUMETRA_ON_BOTH_ENGINES macro.
VOLUMETRA_ON_BOTH_ENGINES(EvidenceSealDb);
