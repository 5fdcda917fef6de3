#include "app/Startup.h"
#include "FixtureDatabase.h"
#include "LegacyDatabase.h"
#include "TestMessageService.h"
#include "app/Clock.h"
#include "app/Services.h"
#include "db/Database.h"
#include "db/Sql.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
void WriteFile(const QString &name, const QByteArray &content) {
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray Hash(const QString &name) {
    QFile file(name);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}
} // namespace

TEST(Startup, LoadVersion) {
    const struct {
        const char *content; // nullptr: no file
        const char *version;
        const char *message;
    } cases[] = {
        {nullptr, "", "version.txt not found"},
        {"major = 2\nminor = 1\n", "", "failed to load major, minor or build from version.txt"},
        {"major = 2\nminor = 1\nbuild =   \n", "", "failed to load major, minor or build from version.txt"},
        {"major = 1\nminor = 0\nbuild = 7\nmajor = 3\ncomment\n", "3.0.7", nullptr},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        if (c.content)
            WriteFile(dir.path() + "/bin/version.txt", c.content);
        TestMessageService::instance().clear();
        Globals g;
        g.InstallDir = dir.path() + "/";
        g.LoadVersion();
        EXPECT_EQ(g.ProgramVersion, QString::fromUtf8(c.version));
        EXPECT_EQ(g.ProgramTitle, c.message ? QString() : "Volumetra " + QString::fromUtf8(c.version));
        EXPECT_EQ(TestMessageService::instance().texts,
                  c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
    }
}

TEST(Startup, StripTrailingSeparator) {
    EXPECT_EQ(Startup::StripTrailingSeparator("/srv/lab/data/"), "/srv/lab/data");
    EXPECT_EQ(Startup::StripTrailingSeparator("D:\\lab\\data\\"), "D:\\lab\\data");
    EXPECT_EQ(Startup::StripTrailingSeparator("/srv/lab/data//"), "/srv/lab/data/");
    EXPECT_EQ(Startup::StripTrailingSeparator(""), "");
}

TEST(Startup, AcceptsTheCurrentSchemaWithoutAsking) {
    FixtureDatabase f;
    WriteFile(f.installDir() + "/config.txt", ("data.dir = " + f.dataDir() + "\r\n").toLocal8Bit());
    Globals g;
    int prompts = 0;
    Startup startup(g, [&](const QString &) -> std::optional<QString> {
        ++prompts;
        return std::nullopt;
    });
    startup.InitGlobals(f.installDir());
    EXPECT_FALSE(g.StartupCancelled);
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(g.DatabaseVersion, 16);
    EXPECT_EQ(g.DatabaseFileName, f.dataDir() + "/database/Volumetra.db");
    EXPECT_TRUE(g.UpdateCheckUrl.isEmpty()) << "service addresses are unconfigured by default";
}

TEST(Startup, MissingDatabaseAsksForTheDataDirectoryAndRemembersIt) {
    FixtureDatabase f;
    QTemporaryDir install;
    Globals g;
    QStringList offered;
    Startup startup(g, [&](const QString &current) -> std::optional<QString> {
        offered << current;
        return f.dataDir();
    });
    startup.InitGlobals(install.path());
    EXPECT_FALSE(g.StartupCancelled);
    EXPECT_EQ(offered, QStringList{install.path() + "/data"});
    EXPECT_EQ(
        TestMessageService::instance().texts,
        QStringList({"version.txt not found", "File not found: " + install.path() + "/data/database/Volumetra.db"}));
    QFile config(install.path() + "/config.txt");
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_EQ(config.readAll(), ("data.dir = " + f.dataDir() + "\r\n").toLocal8Bit());
}

TEST(Startup, CancellingEndsWithoutTouchingAnything) {
    QTemporaryDir install;
    Globals g;
    Startup startup(g, [](const QString &) -> std::optional<QString> { return std::nullopt; });
    startup.InitGlobals(install.path());
    EXPECT_TRUE(g.StartupCancelled);
    EXPECT_FALSE(QFileInfo::exists(install.path() + "/config.txt"));
}

TEST(Startup, RefusedDatabasesStayUntouched) {
    const struct {
        const char *version;
        const char *message;
    } cases[] = {
        {"17", "This database has been created or edited with a more recent version of Volumetra. The latest version "
               "of Volumetra has to be installed in order to use this database."},
        {"0", "This database has schema version 0, which no version of Volumetra has written. The database has "
              "not been changed."},
        {"-1", "This database has schema version -1, which no version of Volumetra has written. The database has "
               "not been changed."},
        {"x", "EConvertError: 'x' is not a valid integer value"},
    };
    for (const auto &c : cases) {
        FixtureDatabase f;
        Sql::Exec(f.db(), "UPDATE config SET \"value\" = ? WHERE \"key\" = 'database.version'", {c.version});
        const QByteArray before = Hash(f.fileName());
        const QDateTime modified = QFileInfo(f.fileName()).lastModified();
        TestMessageService::instance().clear();
        Globals g;
        g.DataDir = f.dataDir();
        Startup startup(g, {});
        EXPECT_FALSE(startup.OpenDatabase());
        EXPECT_EQ(TestMessageService::instance().texts, QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(Hash(f.fileName()), before);
        EXPECT_EQ(QFileInfo(f.fileName()).lastModified(), modified);
    }
}

TEST(Startup, AFileThatIsNoDatabaseIsReportedWithTheErrorClass) {
    QTemporaryDir dir;
    WriteFile(dir.path() + "/database/Volumetra.db", QByteArray(4096, 'x'));
    Globals g;
    g.DataDir = dir.path();
    Startup startup(g, {});
    EXPECT_FALSE(startup.OpenDatabase());
    ASSERT_EQ(TestMessageService::instance().texts.size(), 1);
    EXPECT_TRUE(TestMessageService::instance().texts[0].startsWith("EDatabaseError: file is not a database"))
        << TestMessageService::instance().texts[0].toStdString();
}

TEST(Startup, ASensorHubThatFailsToRegisterIsReportedAndStartUpGoesOn) {
    FixtureDatabase f;
    WriteFile(f.installDir() + "/config.txt",
              ("data.dir = " + f.dataDir() + "\r\nsensor.hub = 127.0.0.1:4999\r\n").toLocal8Bit());
    Globals g;
    QString address;
    Startup startup(g, {}, [&](const Globals &globals, QString &error) {
        address = globals.SensorHubAddress;
        error = "Invalid hub address";
        return -2;
    });
    startup.InitGlobals(f.installDir());
    EXPECT_FALSE(g.StartupCancelled);
    EXPECT_EQ(address, "127.0.0.1:4999");
    EXPECT_TRUE(
        TestMessageService::instance().texts.contains("Yocto-Meteo: failed to initialize: Invalid hub address"));
}

namespace {
// A first-generation database below dir/data with one pipette, and config.txt naming it. Without
// an administrator the department gets none in step 3->4 and that step fails.
void WriteLegacyDataDir(const QString &dir, bool withAdministrator) {
    {
        LegacyDatabase old(dir + "/data");
        const int department = old.AddDepartment("Chemistry");
        if (withAdministrator)
            old.AddOperator("ADM", department, true, "admin");
        const int sop = old.AddSop("SOP");
        old.AddTip("Gilson", "D200", "F1");
        old.AddBalance("Mettler");
        const int method = old.AddMethod("ISO", 10, {{100, 1, 1, 0.5}});
        old.AddPipette("P-1", 2, method, department, "Gilson", "ADM", "Lab", sop);
    }
    WriteFile(dir + "/install/config.txt", ("data.dir = " + dir + "/data\r\n").toLocal8Bit());
}
} // namespace

TEST(Startup, AnOlderDatabaseIsUpgradedWithBackupsBeforeAnythingElse) {
    QTemporaryDir dir;
    FixedClock clock(QDateTime(QDate(2014, 3, 3), QTime(14, 5, 9)));
    Services::setClock(&clock);
    WriteLegacyDataDir(dir.path(), true);
    Globals g;
    int prompts = 0;
    Startup startup(g, [&](const QString &) -> std::optional<QString> {
        ++prompts;
        return std::nullopt;
    });
    startup.InitGlobals(dir.path() + "/install");
    EXPECT_FALSE(g.StartupCancelled);
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(g.DatabaseVersion, 16);
    EXPECT_EQ(TestMessageService::instance().texts, QStringList{"version.txt not found"});
    EXPECT_EQ(QDir(dir.path() + "/data/database_backup").entryList(QDir::Files).size(), 15);
    Services::setClock(nullptr);
}

TEST(Startup, AFailedUpgradeEndsTheProgramWithoutAskingForAnotherDirectory) {
    QTemporaryDir dir;
    WriteLegacyDataDir(dir.path(), false);
    Globals g;
    int prompts = 0;
    Startup startup(g, [&](const QString &) -> std::optional<QString> {
        ++prompts;
        return QString();
    });
    startup.InitGlobals(dir.path() + "/install");
    EXPECT_TRUE(g.StartupCancelled);
    EXPECT_EQ(g.DatabaseVersion, 3);
    ASSERT_EQ(TestMessageService::instance().texts.size(), 2);
    EXPECT_TRUE(TestMessageService::instance().texts[1].startsWith(
        "error: Database update from version 3 to 4 failed. EDatabaseError: Table department: NOT NULL constraint "
        "failed: department.fk_admin"))
        << TestMessageService::instance().texts[1].toStdString();
    EXPECT_EQ(prompts, 0);
}
