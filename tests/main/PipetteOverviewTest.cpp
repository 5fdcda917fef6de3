/*
 * Tests how PipetteOverview loads, classifies, colours and filters pipette rows, on both database
 * engines. ExpectRows compares loaded rows field by field with the expected display strings. It
 * also compares the RowKind that Classify derives from Validity and DueDays, with a reminder limit
 * of 7. ValidityRule builds pipettes with different check histories to pin down which check
 * decides validity and due days. The other tests cover colours, filter matching, and whether
 * direct SQLite reading matches the generic RecordSet loader.
 */
#include "EngineTest.h"
#include "FixtureDatabase.h"
#include "base/VolumetraError.h"
#include "db/Sql.h"
#include "main/PipetteOverview.h"

#include <gtest/gtest.h>

namespace {
using PipetteOverview::RowKind;

// One expected row: the display strings plus the kind Classify should give.
struct Expected {
    const char *serial;
    const char *validity;
    const char *lastCheck;
    const char *lastResult;
    const char *due;
    RowKind kind;
};

void ExpectRows(const RecordSet &rows, std::initializer_list<Expected> expected) {
    // Asserting the count first stops the loop from reading rows that were not loaded.
    ASSERT_EQ(rows.rowCount(), int(expected.size()));
    int r = 0;
    for (const Expected &e : expected) {
        // Rows come ordered by due date, then manufacturer and serial number.
        EXPECT_EQ(rows.value(r, "name_serial_no").toString(), QString::fromUtf8(e.serial)) << "row " << r;
        EXPECT_EQ(rows.value(r, "ValidityDisplay").toString(), QString::fromUtf8(e.validity)) << e.serial;
        EXPECT_EQ(rows.value(r, "LastCheckDateDisplay").toString(), QString::fromUtf8(e.lastCheck)) << e.serial;
        EXPECT_EQ(rows.value(r, "LastCheckResultDisplay").toString(), QString::fromUtf8(e.lastResult)) << e.serial;
        EXPECT_EQ(rows.value(r, "DueDaysDisplay").toString(), QString::fromUtf8(e.due)) << e.serial;
        // With a limit of 7, "due-tomorrow" (1 day) is DueSoon and "due-in-8" is Other.
        EXPECT_EQ(PipetteOverview::Classify(rows.value(r, "Validity"), rows.value(r, "DueDays"), 7), e.kind)
            << e.serial;
        ++r;
    }
}
} // namespace

// Parameterised fixture, so each TEST_P runs once per engine.
class PipetteOverviewDb : public EngineTest {};

TEST_P(PipetteOverviewDb, ValidityRule) {
    FixtureDatabase f; // today is 2026-03-10
    const QDate today(2026, 3, 10);
    const QDateTime morning(QDate(2026, 1, 5), QTime(9, 0));

    f.AddPipette("no-check", today.addDays(30));
    const int failedThenCancelled = f.AddPipette("failed-then-cancelled", today.addDays(31));
    // The later check does not replace the earlier one, so the row still shows the failure from
    // the first check.
    f.AddCheck(failedThenCancelled, 4, morning);
    f.AddCheck(failedThenCancelled, 2, morning.addDays(1));
    const int onlyCancelled = f.AddPipette("only-cancelled", today.addDays(32));
    f.AddCheck(onlyCancelled, 2, morning);
    const int onlyInterrupted = f.AddPipette("only-interrupted", today.addDays(33));
    f.AddCheck(onlyInterrupted, 1, morning);
    // Due at 23:00 today still counts as 0 days and invalid, while tomorrow at midnight gives 1
    // day and valid, so due dates are compared by day.
    const int dueToday = f.AddPipette("due-today", QDateTime(today, QTime(23, 0)));
    f.AddCheck(dueToday, 3, morning);
    const int dueTomorrow = f.AddPipette("due-tomorrow", QDateTime(today.addDays(1), QTime(0, 0)));
    f.AddCheck(dueTomorrow, 3, morning);
    const int dueInEight = f.AddPipette("due-in-8", today.addDays(8));
    f.AddCheck(dueInEight, 3, morning);
    f.AddCheck(dueInEight, 1, morning.addDays(2)); // a check in progress does not count as completed
    const int passedAfterFailure = f.AddPipette("passed-after-failure", today.addDays(40));
    f.AddCheck(passedAfterFailure, 4, morning);
    // Both checks share one timestamp, so the higher id decides, and the row shows "Passed".
    f.AddCheck(passedAfterFailure, 3, morning); // same time: the higher id is the newer
    // The inactive pipette appears only when Load is not limited to active ones.
    const int inactive = f.AddPipette("inactive", today.addDays(50), false);
    f.AddCheck(inactive, 3, morning);

    // With true the inactive pipette is left out: eight rows here against nine in the full load.
    ExpectRows(PipetteOverview::Load(f.db(), f.departmentId(), true),
               // Without a passed latest check: not valid, and due now however far the date lies ahead.
               {{"failed-then-cancelled", "Invalid", "1/5/26", "Failed", "0 days", RowKind::Invalid},
                {"no-check", "Invalid", "-", "-", "0 days", RowKind::Invalid},
                {"only-cancelled", "Invalid", "-", "-", "0 days", RowKind::Invalid},
                {"only-interrupted", "Invalid", "-", "-", "0 days", RowKind::Invalid},
                {"due-today", "Invalid", "1/5/26", "Passed", "0 days", RowKind::Invalid},
                {"due-tomorrow", "Valid", "1/5/26", "Passed", "1 days", RowKind::DueSoon},
                {"due-in-8", "Valid", "1/5/26", "Passed", "8 days", RowKind::Other},
                {"passed-after-failure", "Valid", "1/5/26", "Passed", "40 days", RowKind::Other}});

    const RecordSet all = PipetteOverview::Load(f.db(), f.departmentId(), false);
    // The inactive pipette comes last, with status "Inactive" and validity "Invalid".
    ASSERT_EQ(all.rowCount(), 9);
    EXPECT_EQ(all.value(8, "name_serial_no").toString(), "inactive");
    EXPECT_EQ(all.value(8, "ValidityDisplay").toString(), "Invalid");
    EXPECT_EQ(all.value(8, "StatusDisplay").toString(), "Inactive");

    // Another department sees none of them.
    const int other = f.AddDepartment("Other", "OT", "pw1");
    // Pipettes are filtered by department, so a new department loads no rows.
    EXPECT_TRUE(PipetteOverview::Load(f.db(), other, false).isEmpty());
}

TEST_P(PipetteOverviewDb, RowColours) {
    using PipetteOverview::RowColour;
    EXPECT_EQ(RowColour(RowKind::Invalid, false), QColor(255, 153, 153));
    EXPECT_EQ(RowColour(RowKind::Invalid, true), QColor(218, 144, 162));
    EXPECT_EQ(RowColour(RowKind::DueSoon, false), QColor(255, 255, 153));
    EXPECT_EQ(RowColour(RowKind::DueSoon, true), QColor(218, 227, 162));
    EXPECT_EQ(RowColour(RowKind::Other, false), QColor(255, 255, 255));
    EXPECT_EQ(RowColour(RowKind::Other, true), QColor(189, 211, 239));
    // The reminder limit decides what is due soon; a missing due date never is.
    EXPECT_EQ(PipetteOverview::Classify(-1, 7, 7), RowKind::DueSoon);
    EXPECT_EQ(PipetteOverview::Classify(-1, 8, 7), RowKind::Other);
    EXPECT_EQ(PipetteOverview::Classify(-1, 8, 10), RowKind::DueSoon);
    EXPECT_EQ(PipetteOverview::Classify(-1, QVariant(), 7), RowKind::Other);
}

// Each filter is tried against a name, a serial number and an inventory number. Matching ignores
// case and finds substrings in any of the three, and "_" and "%" act as wildcards. "." and "[a-z]"
// are taken literally, so they find nothing here.
TEST_P(PipetteOverviewDb, FilterOnLoadedRows) {
    const struct {
        const char *filter;
        bool accepted;
    } cases[] = {{"100", true}, {"pipetta", true}, {"INV-7", true}, {"p_pett", true}, {"pa%174", true},
                 {"%", true},   {"200", false},    {"'", false},    {"a.c", false},   {"[a-z]", false}};
    for (const auto &c : cases)
        EXPECT_EQ(PipetteOverview::FilterAccepts(PipetteOverview::FilterPattern(QString::fromUtf8(c.filter)), "Pipetta",
                                                 "PA100-17432", "INV-7"),
                  c.accepted)
            << c.filter;
}

// The overview reads its rows straight from SQLite: the same columns, values and value types as
// the generic SQL layer gives.
TEST(PipetteOverview, DirectReadingGivesTheSameRows) {
    // One pipette is checked and gets a fractional volume and non-ASCII notes to cover real and
    // text values; the other has no check, so its check columns are null.
    FixtureDatabase f;
    const int checked = f.AddPipette("checked", QDate(2026, 5, 1), true, -1, "INV-1");
    f.AddCheck(checked, 3, QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    f.AddPipette("never", QDate(2026, 6, 1), false, -1, "INV-2");
    Sql::Exec(f.db(), "UPDATE pipette SET end_volume = 2.5, notes = 'n\u00f6tes' WHERE id = ?", {checked});
    const RecordSet direct = PipetteOverview::Load(f.db(), f.departmentId(), false);
    const RecordSet generic =
        RecordSet::Load(f.db(), PipetteOverview::Statement(false), PipetteOverview::Values(f.departmentId()));
    // Both loaders must give the same column names in the same order.
    ASSERT_EQ(direct.fields(), generic.fields());
    ASSERT_EQ(direct.rowCount(), 2);
    ASSERT_EQ(generic.rowCount(), 2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < direct.columnCount(); ++c) {
            const QVariant a = direct.value(r, c), b = generic.value(r, c);
            const std::string field = direct.fields().at(c).toStdString();
            // Null must match null; type and value are compared only when the generic value is
            // non-null.
            EXPECT_EQ(a.isNull(), b.isNull()) << field;
            if (!b.isNull()) {
                EXPECT_EQ(a.metaType(), b.metaType()) << field;
                EXPECT_EQ(a, b) << field;
            }
        }
    // A statement error is reported as a database error.
    EXPECT_THROW(RecordSet::LoadDirect(f.db(), "SELECT nothing FROM nowhere"), EDatabaseError);
}

// Instantiates the parameterised tests once for each database engine.
VOLUMETRA_ON_BOTH_ENGINES(PipetteOverviewDb);
