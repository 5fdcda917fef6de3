#include "EngineTest.h"
#include "FixtureDatabase.h"
#include "base/VolumetraError.h"
#include "db/Database.h"
#include "db/Sql.h"

#include <gtest/gtest.h>

namespace {
int Rows(const QSqlDatabase &db, const QString &key) {
    return Sql::Scalar(db, "SELECT count(*) FROM config WHERE \"key\" = ?", {key}).toInt();
}
} // namespace

class SettingsStoreDb : public EngineTest {};

TEST_P(SettingsStoreDb, BooleanReading) {
    FixtureDatabase f;
    const struct {
        const char *stored;
        bool expected;
    } cases[] = {{"true", true}, {"True", true}, {"Yes", true}, {"y", true},      {"T", true},
                 {"1", false},   {"", false},    {"no", false}, {"false", false}, {" true", false}};
    for (const auto &c : cases) {
        f.dp().WriteConfigString("test.flag", QString::fromUtf8(c.stored));
        EXPECT_EQ(f.dp().ReadConfigBoolean("test.flag", !c.expected), c.expected) << c.stored;
    }
    EXPECT_TRUE(f.dp().ReadConfigBoolean("absent.flag", true));
}

TEST_P(SettingsStoreDb, WritesOneRowPerKeyInItsTextForm) {
    FixtureDatabase f;
    const QSqlDatabase db = f.db();
    ASSERT_EQ(Rows(db, "test.key"), 0);
    EXPECT_EQ(f.dp().ReadConfigInteger("test.key", 42), 42);
    EXPECT_EQ(Rows(db, "test.key"), 0) << "a read never writes";

    f.dp().WriteConfigBoolean("test.key", true);
    EXPECT_EQ(Rows(db, "test.key"), 1);
    EXPECT_EQ(Sql::Scalar(db, "SELECT \"value\" FROM config WHERE \"key\" = 'test.key'").toString(), "true");
    f.dp().WriteConfigBoolean("test.key", false);
    EXPECT_EQ(Sql::Scalar(db, "SELECT \"value\" FROM config WHERE \"key\" = 'test.key'").toString(), "false");
    f.dp().WriteConfigInteger("test.key", -1);
    EXPECT_EQ(Rows(db, "test.key"), 1);
    EXPECT_EQ(f.dp().ReadConfigInteger("test.key", 0), -1);
    EXPECT_EQ(f.dp().ReadConfigString("test.key", ""), "-1");
}

TEST_P(SettingsStoreDb, IntegerConversionError) {
    FixtureDatabase f;
    f.dp().WriteConfigString("sleeper.delay", "abc");
    try {
        f.dp().ReadConfigInteger("sleeper.delay", 7);
        FAIL() << "no error";
    } catch (const EConvertError &error) {
        EXPECT_EQ(error.message(), "'abc' is not a valid integer value");
    }
}

TEST_P(SettingsStoreDb, LoadSettingsFillsThePreferences) {
    FixtureDatabase f;
    f.dp().LoadSettings();
    // A new database holds the rows of an up-to-date one: the logout delay is 5 there.
    EXPECT_EQ(f.dp().CurrentPreferences().adminLogoutDelay, 5);
    EXPECT_EQ(f.dp().CurrentPreferences().reminderLimit, 7);
    EXPECT_EQ(f.dp().CurrentPreferences().smtpPassword, "");

    Sql::Exec(f.db(), "DELETE FROM config WHERE \"key\" = 'admin.logout.delay'");
    f.dp().WriteConfigString("sleeper.password", QString::fromLatin1(QString("Pa55w\u00f6rd").toUtf8().toBase64()));
    f.dp().WriteConfigString("report.language", "2");
    f.dp().WriteConfigString("sleeper.wed", "true");
    f.dp().LoadSettings();
    const Preferences &p = f.dp().CurrentPreferences();
    EXPECT_EQ(p.adminLogoutDelay, 10);
    // A password left in the table by an older version is not read: the sending machine keeps it.
    EXPECT_EQ(p.smtpPassword, "");
    EXPECT_EQ(p.reportLanguage, 2);
    EXPECT_TRUE(p.sendOn[2]);
    EXPECT_FALSE(p.sendOn[1]);
}

TEST_P(SettingsStoreDb, AnotherWorkstationsWriteIsSeenAfterLoadSettings) {
    FixtureDatabase f;
    f.dp().LoadSettings();
    {
        Tdp other(f.fileName(), "other-workstation");
        other.WriteConfigInteger("sleeper.delay", 21);
    }
    EXPECT_EQ(f.dp().ReadConfigInteger("sleeper.delay", 0), 7) << "the snapshot is refreshed only by LoadSettings";
    f.dp().LoadSettings();
    EXPECT_EQ(f.dp().CurrentPreferences().reminderLimit, 21);
}

VOLUMETRA_ON_BOTH_ENGINES(SettingsStoreDb);
