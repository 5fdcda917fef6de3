#include "admin/AuditTrail.h"
#include "EngineTest.h"
#include "FixtureDatabase.h"
#include "db/RecordSet.h"

#include <gtest/gtest.h>

class AuditTrailDb : public EngineTest {};

TEST_P(AuditTrailDb, WritesOnlyRealChanges) {
    FixtureDatabase f;
    const QSqlDatabase db = f.db();
    const struct {
        QVariant oldValue, newValue;
        bool written;
        const char *oldText, *newText;
    } cases[] = {
        {QVariant(), QString(""), false, "", ""},
        {QString("Lab 1"), QString("Lab 1"), false, "", ""},
        {QString("lab 1"), QString("Lab 1"), true, "lab 1", "Lab 1"}, // letter case is a change
        {5, QString("5"), false, "", ""},                             // a number and its text
        {QVariant(), true, true, "", "True"},
        {true, false, true, "True", "False"},
        {100.5, 100.25, true, "100.5", "100.25"},
        {QDate(2026, 1, 10), QDate(2027, 1, 10), true, "1/10/26", "1/10/27"},
    };
    int expected = 0;
    for (const auto &c : cases) {
        EXPECT_EQ(AuditTrail::AuditChange(db, "L", 7, "Name", c.oldValue, c.newValue, "comment", "AD"), c.written);
        if (!c.written)
            continue;
        ++expected;
        const RecordSet rows = RecordSet::Load(db, "SELECT * FROM audit_trail ORDER BY id DESC LIMIT 1");
        EXPECT_EQ(rows.value(0, "OldVal").toString(), QString::fromUtf8(c.oldText));
        EXPECT_EQ(rows.value(0, "NewVal").toString(), QString::fromUtf8(c.newText));
        EXPECT_EQ(rows.value(0, "Datum").toString(), "2026-03-10 14:30:00.000");
        EXPECT_EQ(rows.value(0, "Vis").toString(), "AD");
        EXPECT_EQ(rows.value(0, "Kat").toString(), "L");
    }
    EXPECT_EQ(RecordSet::Load(db, "SELECT * FROM audit_trail").rowCount(), expected);
}

VOLUMETRA_ON_BOTH_ENGINES(AuditTrailDb);
