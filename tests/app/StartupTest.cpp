#include "app/Startup.h"
#include "FixtureDatabase.h"
#include "TestMessageService.h"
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

TEST(Startup, ARelativeDataDirectoryLiesBelowTheInstallDirectory) {
    FixtureDatabase f; // install directory <tmp>/install, data directory <tmp>/data
    WriteFile(f.installDir() + "/config.txt", "data.dir = ../data\r\n");
    const QString started = QDir::currentPath();
    QDir::setCurrent(QDir::rootPath()); // started from elsewhere
    Globals g;
    Startup startup(g, [](const QString &dir) -> std::optional<QString> {
        ADD_FAILURE() << "asked for a data directory instead of " << dir.toStdString();
        return std::nullopt;
    });
    startup.InitGlobals(f.installDir());
    QDir::setCurrent(started);
    EXPECT_EQ(g.DataDir, QDir::cleanPath(f.dataDir()));
    EXPECT_EQ(g.DatabaseFileName, QDir::cleanPath(f.dataDir()) + "/database/Volumetra.db");
    EXPECT_EQ(Startup::ResolveDataDir("/opt/volumetra/", "/srv/lab/data"), "/srv/lab/data");
    EXPECT_EQ(Startup::ResolveDataDir("/opt/volumetra/", "data"), "/opt/volumetra/data");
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
        {"12", "This database has schema version 12. This version of Volumetra can only open databases of schema "
               "version 16; the database has not been changed."},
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
