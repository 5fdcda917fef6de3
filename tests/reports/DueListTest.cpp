#include "reports/DueList.h"
#include "EngineTest.h"
#include "FixtureDatabase.h"
#include "db/Sql.h"

#include <gtest/gtest.h>

namespace {
QStringList Serials(const QList<DueList::Row> &rows) {
    QStringList serials;
    for (const DueList::Row &row : rows)
        serials << row.nameSerialNo;
    return serials;
}
} // namespace

// The day rule counts calendar days from today (2026-03-10, 14:30 on the fixture's clock): the
// time of day on either side never moves a pipette in or out of the list.
class DueListDb : public EngineTest {};

TEST_P(DueListDb, DayRule) {
    FixtureDatabase f;
    const QDate today = FixtureDatabase::Now().date();
    // Each passed its last check, so its date decides.
    for (const int pipette : {f.AddPipette("due-in-7-late", QDateTime(today.addDays(7), QTime(23, 59))),
                              f.AddPipette("due-in-8-midnight", QDateTime(today.addDays(8), QTime(0, 0))),
                              f.AddPipette("overdue-3", today.addDays(-3)),
                              f.AddPipette("due-today-early", QDateTime(today, QTime(6, 0))),
                              f.AddPipette("inactive-overdue", today.addDays(-400), false),
                              f.AddPipette("never-scheduled", QVariant()),
                              f.AddPipette("other-department", today, true, f.AddDepartment("Other", "OT", "pw1"))})
        f.AddCheck(pipette, 3, FixtureDatabase::Now().addDays(-100));

    const QList<DueList::Row> rows = DueList::Load(f.db(), f.departmentId(), 7);
    EXPECT_EQ(Serials(rows), QStringList({"overdue-3", "due-today-early", "due-in-7-late"}));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].dueDays, -3);
    EXPECT_EQ(rows[0].dueDaysDisplay, "-3 days");
    EXPECT_EQ(rows[0].nextCheckDate, today.addDays(-3));
    EXPECT_EQ(rows[1].dueDaysDisplay, "0 days");
    EXPECT_EQ(rows[2].dueDays, 7);

    // A longer window takes in the next day; a window of no days keeps only today and the overdue.
    EXPECT_EQ(Serials(DueList::Load(f.db(), f.departmentId(), 8)),
              QStringList({"overdue-3", "due-today-early", "due-in-7-late", "due-in-8-midnight"}));
    EXPECT_EQ(Serials(DueList::Load(f.db(), f.departmentId(), 0)), QStringList({"overdue-3", "due-today-early"}));

    // The clock moves on a day: the list follows it.
    f.clock().set(FixtureDatabase::Now().addDays(1));
    EXPECT_EQ(DueList::Load(f.db(), f.departmentId(), 7).size(), 4);
}

TEST_P(DueListDb, RowValuesAndOrder) {
    FixtureDatabase f;
    const QDate due = FixtureDatabase::Now().date().addDays(2);
    // Same date: manufacturer first, then name / serial number.
    const int wide = f.AddPipette("Z-0", due.addDays(-1), true, -1, "INV-Z0", "Zeta");
    for (const int pipette : {f.AddPipette("B-2", due, true, -1, "INV-B2", "Zeta"),
                              f.AddPipette("A-9", due, true, -1, "INV-A9", "Alpha"),
                              f.AddPipette("A-1", due, true, -1, "INV-A1", "Alpha"), wide})
        f.AddCheck(pipette, 3, FixtureDatabase::Now().addDays(-100));
    Sql::Exec(f.db(), "UPDATE pipette SET channels = 8, end_volume = 1250.5 WHERE id = ?", {wide});

    const QList<DueList::Row> rows = DueList::Load(f.db(), f.departmentId(), 7);
    EXPECT_EQ(Serials(rows), QStringList({"Z-0", "A-1", "A-9", "B-2"}));
    ASSERT_EQ(rows.size(), 4);
    const DueList::Row &row = rows[0];
    EXPECT_EQ(row.pipetteId, wide);
    EXPECT_EQ(row.manufacturer, "Zeta");
    EXPECT_EQ(row.inventoryNo, "INV-Z0");
    EXPECT_DOUBLE_EQ(row.endVolume, 1250.5);
    EXPECT_EQ(row.channels, 8);
    EXPECT_EQ(row.dueDaysDisplay, "1 days");
    EXPECT_EQ(row.operatorId, f.adminId());
    EXPECT_FALSE(row.operatorInitials.isEmpty());
    EXPECT_FALSE(row.lab.isEmpty());
    EXPECT_FALSE(row.pipetteType.isEmpty());
}

TEST_P(DueListDb, APipetteWithoutAPassedCheckIsDueNow) {
    FixtureDatabase f;
    const QDate today = FixtureDatabase::Now().date();
    const QDateTime before = FixtureDatabase::Now().addDays(-20);
    f.AddPipette("never-checked", today.addDays(150));
    f.AddPipette("never-scheduled", QVariant());
    f.AddCheck(f.AddPipette("only-cancelled", today.addDays(90)), 2, before);
    const int failed = f.AddPipette("failed-last", today.addDays(60));
    f.AddCheck(failed, 3, before);
    f.AddCheck(failed, 4, before.addDays(1));
    f.AddCheck(f.AddPipette("failed-long-ago", today.addDays(-12)), 4, before);
    f.AddCheck(f.AddPipette("passed", today.addDays(60)), 3, before);

    const QList<DueList::Row> rows = DueList::Load(f.db(), f.departmentId(), 0);
    EXPECT_EQ(Serials(rows), QStringList({"failed-long-ago", "failed-last", "never-checked", "never-scheduled",
                                          "only-cancelled"}));
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].dueDaysDisplay, "-12 days") << "overdue stays overdue";
    for (int r = 1; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r].dueDays, 0) << r;
        EXPECT_EQ(rows[r].dueDaysDisplay, "0 days") << r;
        EXPECT_EQ(rows[r].nextCheckDate, today) << r;
    }
    // Nothing of it was stored.
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM pipette WHERE next_check_date IS NULL").toInt(), 1);
}

VOLUMETRA_ON_BOTH_ENGINES(DueListDb);
