#include "db/SqlFunctions.h"
#include "EngineTest.h"
#include "FixtureDatabase.h"
#include "db/Sql.h"

#include <QLocale>
#include <gtest/gtest.h>

class SqlFunctionsDb : public EngineTest {};

TEST_P(SqlFunctionsDb, NowAndDateDiffFollowTheApplicationClock) {
    FixtureDatabase f; // clock at 2026-03-10 14:30
    const QSqlDatabase db = f.db();
    EXPECT_EQ(Sql::Scalar(db, "SELECT NOW()").toString(), "2026-03-10 14:30:00.000");
    const struct {
        const char *to;
        QVariant days;
    } cases[] = {
        {"2026-03-10 23:59:59.999", 0}, // later today
        {"2026-03-10 00:00:00.000", 0}, // earlier today
        {"2026-03-11 00:00:00.000", 1}, // a day boundary, not 24 hours
        {"2026-03-09 23:59:00.000", -1}, {"2027-03-10 00:00:00.000", 365},
        {"2026-03-29 12:00:00.000", 19}, // across the change to summer time
    };
    for (const auto &c : cases)
        EXPECT_EQ(Sql::Scalar(db, "SELECT DATEDIFF('d', NOW(), ?)", {c.to}).toLongLong(), c.days.toLongLong()) << c.to;
    EXPECT_TRUE(Sql::Scalar(db, "SELECT DATEDIFF('d', NOW(), NULL)").isNull());
    f.clock().set(QDateTime(QDate(2026, 3, 11), QTime(0, 0, 1)));
    EXPECT_EQ(Sql::Scalar(db, "SELECT DATEDIFF('d', NOW(), '2026-03-11 00:00:00.000')").toInt(), 0);
}

TEST_P(SqlFunctionsDb, FormatPatterns) {
    const struct {
        QVariant value;
        const char *pattern;
        const char *english;
        const char *german;
    } cases[] = {
        {-2.4, "0", "-2", "-2"},
        {-0.4, "0", "0", "0"},
        {2.5, "0", "3", "3"},
        {12.345, "0.0", "12.3", "12,3"},
        {1.5, "0.00", "1.50", "1,50"},
        {1234567, "#,##0", "1,234,567", "1.234.567"},
        {1234.5678, "#,##0.000", "1,234.568", "1.234,568"},
        {100.1234567, "#,##0.000000", "100.123457", "100,123457"},
        {1.0028541, "0.000000000000", "1.002854100000", "1,002854100000"},
        {QString("2026-03-10 14:30:00.000"), "Short Date", "3/10/26", "10.03.26"},
    };
    for (const auto &c : cases) {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(SqlFunctions::Format(c.value, c.pattern).toString(), QString::fromUtf8(c.english)) << c.pattern;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(SqlFunctions::Format(c.value, c.pattern).toString(), QString::fromUtf8(c.german)) << c.pattern;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(SqlFunctions::Format(QVariant(), "0").isNull());
}

TEST_P(SqlFunctionsDb, TextFunctions) {
    FixtureDatabase f;
    const QSqlDatabase db = f.db();
    EXPECT_EQ(Sql::Scalar(db, "SELECT STRCOMP('M', 'm', 0)").toInt(), -1);
    EXPECT_EQ(Sql::Scalar(db, "SELECT STRCOMP('m', 'm', 0)").toInt(), 0);
    EXPECT_EQ(Sql::Scalar(db, "SELECT STRCOMP('M', 'm', 1)").toInt(), 0);
    EXPECT_EQ(Sql::Scalar(db, "SELECT SUBSTR(?, 1, 3)", {"\u00e4bcdef"}).toString(), "\u00e4bc");
    EXPECT_EQ(Sql::Scalar(db, "SELECT FORMAT(DATEDIFF('d', NOW(), '2026-03-12'), '0') || ' days'").toString(),
              "2 days");
}

VOLUMETRA_ON_BOTH_ENGINES(SqlFunctionsDb);
