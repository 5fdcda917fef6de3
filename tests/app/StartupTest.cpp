#include "app/Startup.h"
#include "FixtureDatabase.h"
#include "LegacyDatabase.h"
#include "TestMessageService.h"
#include "base/Clock.h"
#include "base/Services.h"
#include "base/VolumetraError.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "db/Sql.h"

#include <functional>
#include <iostream>
#include <random>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>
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

// Start-up with the config.txt: refused with the message (after the note on version.txt), the
// data-directory window offered once and cancelled.
void ExpectRefusedWithTheWindowOffered(const QByteArray &config, const QString &message) {
    QTemporaryDir install;
    WriteFile(install.path() + "/config.txt", config);
    TestMessageService::instance().clear();
    Globals g;
    int offered = 0;
    Startup startup(g, [&](const QString &) -> std::optional<QString> {
        ++offered;
        return std::nullopt;
    });
    startup.InitGlobals(install.path());
    EXPECT_TRUE(g.StartupCancelled);
    EXPECT_EQ(offered, 1);
    const QStringList texts = TestMessageService::instance().texts;
    ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.at(1).startsWith(message)) << texts.at(1).toStdString();
    if (message.endsWith(": ")) {
        EXPECT_GT(texts.at(1).size(), message.size()) << "libpq's reason follows";
    }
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
    EXPECT_EQ(g.DatabaseVersion, CurrentDatabaseVersion);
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
    const QByteArray newer = QByteArray::number(CurrentDatabaseVersion + 1);
    const struct {
        const char *version;
        const char *message;
    } cases[] = {
        {newer.constData(),
         "This database has been created or edited with a more recent version of Volumetra. The latest version "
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

// Each damage is named with the way back, instead of a database error from the middle of the work
// or only the data-directory window; the file stays as it was.
TEST(Startup, WhatIsWrongWithTheDatabaseFileIsNamed) {
    const struct {
        const char *name;
        std::function<void(FixtureDatabase &)> spoil;
        const char *message; // %1 the file, %2 the backup folder
    } cases[] = {
        {"empty", [](FixtureDatabase &f) { WriteFile(f.fileName(), QByteArray()); },
         "The database file %1 is empty (0 bytes): it holds no data. Restore it from a backup (the folder %2 holds "
         "those made before each upgrade of the database), or ask your administrator."},
        {"no database", [](FixtureDatabase &f) { WriteFile(f.fileName(), QByteArray(4096, 'x')); },
         "The file %1 is not a database (it does not begin as an SQLite database does). Check the data directory, "
         "or ask your administrator."},
        {"another program's database",
         [](FixtureDatabase &f) { Sql::Exec(f.db(), "ALTER TABLE config RENAME TO settings"); },
         "The database %1 is not a Volumetra database: it has no table config. Check the data directory, or ask "
         "your administrator."},
        {"damaged",
         [](FixtureDatabase &f) {
             QFile file(f.fileName());
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // A page in the middle of the file, its tables' rows, overwritten.
             const qint64 pageSize = Sql::Scalar(f.db(), "PRAGMA page_size").toLongLong();
             file.seek(pageSize * (file.size() / pageSize / 2));
             file.write(QByteArray(int(pageSize), '\x5a'));
         },
         "The database file %1 is damaged (*). Restore it from a backup (the folder %2 holds those made before each "
         "upgrade of the database), or ask your administrator."},
    };
    for (const auto &c : cases) {
        FixtureDatabase f;
        c.spoil(f);
        const QByteArray before = Hash(f.fileName());
        TestMessageService::instance().clear();
        Globals g;
        g.DataDir = f.dataDir();
        Startup startup(g, {});
        EXPECT_FALSE(startup.OpenDatabase()) << c.name;
        ASSERT_EQ(TestMessageService::instance().texts.size(), 1) << c.name;
        const QString expected =
            QString::fromUtf8(c.message).replace("%1", f.fileName()).replace("%2", f.dataDir() + "/database_backup");
        const QString shown = TestMessageService::instance().texts[0];
        const qsizetype star = expected.indexOf('*');
        if (star < 0) {
            EXPECT_EQ(shown, expected) << c.name;
        } else {
            EXPECT_TRUE(shown.startsWith(expected.left(star)) && shown.endsWith(expected.mid(star + 1)))
                << c.name << ": " << shown.toStdString();
        }
        EXPECT_EQ(Hash(f.fileName()), before) << c.name;
    }
}

TEST(Startup, ADatabaseLockedByAnotherProgramIsNamed) {
    FixtureDatabase f;
    QProcess other;
    other.start(QStringLiteral(VOLUMETRA_BUILD_DIR "/tests/db_writer_helper"), {f.fileName(), "60000", "exclusive"});
    ASSERT_TRUE(other.waitForReadyRead(10000)) << other.readAllStandardError().toStdString();
    Globals g;
    g.DataDir = f.dataDir();
    Startup startup(g, {});
    EXPECT_FALSE(startup.OpenDatabase());
    other.kill();
    other.waitForFinished(5000);
    EXPECT_EQ(TestMessageService::instance().texts,
              QStringList{"The database file " + f.fileName() +
                          " is locked by another program (database is locked). Close that program, or wait until it "
                          "has finished, and try again."});
}

// A data directory on a medium that cannot be written (here a file system mounted read-only, where
// the machine allows it): said at start-up; the data can be looked at, no check started.
TEST(Startup, AReadOnlyDataDirectoryIsSaidAndStartsNoCheck) {
    FixtureDatabase f;
    QTemporaryDir mountPoint;
    auto run = [](const QStringList &arguments) {
        QProcess p;
        p.start("mount", arguments);
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    if (!run({"-t", "tmpfs", "-o", "size=8m", "tmpfs", mountPoint.path()}))
        GTEST_SKIP() << "no file system can be mounted here";
    const QString dataDir = mountPoint.path() + "/data";
    QDir().mkpath(dataDir + "/database");
    ASSERT_TRUE(QFile::copy(f.fileName(), dataDir + "/database/Volumetra.db"));
    const bool readOnly = run({"-o", "remount,ro", mountPoint.path()});
    if (readOnly) {
        Globals g;
        g.DataDir = dataDir;
        Startup startup(g, {});
        EXPECT_TRUE(startup.OpenDatabase());
        EXPECT_TRUE(g.DataReadOnly);
        EXPECT_EQ(TestMessageService::instance().texts,
                  QStringList{"The data directory " + dataDir +
                              " cannot be written (it is on a read-only medium, or the rights to write are missing). "
                              "Volumetra starts so that its data can be looked at, but no check can be started and "
                              "no change can be saved."});
        Tdp dp(g.DatabaseFileName, "read-only", true);
        EXPECT_EQ(Sql::Scalar(dp.connection(), "SELECT count(*) FROM department").toInt(), 1);
    }
    run({"-o", "remount,rw", mountPoint.path()});
    QProcess::execute("umount", {mountPoint.path()});
    ASSERT_TRUE(readOnly);

    // The same data directory, writable: nothing said.
    TestMessageService::instance().clear();
    Globals g;
    g.DataDir = f.dataDir();
    Startup startup(g, {});
    EXPECT_TRUE(startup.OpenDatabase());
    EXPECT_FALSE(g.DataReadOnly);
    EXPECT_EQ(TestMessageService::instance().texts, QStringList());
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
    EXPECT_EQ(g.DatabaseVersion, CurrentDatabaseVersion);
    EXPECT_EQ(TestMessageService::instance().texts, QStringList{"version.txt not found"});
    EXPECT_EQ(QDir(dir.path() + "/data/database_backup").entryList(QDir::Files).size(), CurrentDatabaseVersion - 1);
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

// Every page of a database overwritten in turn, with a pattern and with random bytes: start-up
// either names the damage, or the page was one the database does not use and it is whole.
TEST(Startup, EveryDamagedPageIsNamedOrHarmless) {
    FixtureDatabase seed;
    for (int i = 0; i < 20; ++i)
        seed.AddCheck(seed.AddPipette(QString("D%1").arg(i), QDate(2026, 6, 1)), 3, FixtureDatabase::Now());
    const qint64 pageSize = Sql::Scalar(seed.db(), "PRAGMA page_size").toLongLong();
    QFile source(seed.fileName());
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray original = source.readAll();
    const int pages = int(original.size() / pageSize);
    std::mt19937 random(4711);
    int tried = 0, named = 0, harmless = 0, bad = 0;
    for (int page = 0; page < pages; ++page) {
        for (int pattern = 0; pattern < 2; ++pattern) {
            QTemporaryDir dir;
            QByteArray spoiled = original;
            for (qint64 i = page * pageSize; i < (page + 1) * pageSize; ++i)
                spoiled[i] = pattern == 0 ? char(0x5a) : char(random() & 0xff);
            WriteFile(dir.path() + "/database/Volumetra.db", spoiled);
            TestMessageService::instance().clear();
            Globals g;
            g.DataDir = dir.path();
            Startup startup(g, {});
            ++tried;
            if (startup.OpenDatabase()) {
                // Accepted: then the whole file must be sound, not only quickly checked.
                Tdp dp(g.DatabaseFileName, "accepted");
                const bool whole = Sql::Scalar(dp.connection(), "PRAGMA integrity_check").toString() == "ok";
                harmless += whole ? 1 : 0;
                bad += whole ? 0 : 1;
                EXPECT_TRUE(whole) << "page " << page << " pattern " << pattern;
                continue;
            }
            const QString shown = TestMessageService::instance().texts.value(0);
            const bool said = shown.contains(" is damaged (") || shown.contains(" is not a database (") ||
                              shown.contains(" is not a Volumetra database");
            named += said ? 1 : 0;
            bad += said ? 0 : 1;
            EXPECT_TRUE(said) << "page " << page << " pattern " << pattern << ": " << shown.toStdString();
        }
    }
    EXPECT_EQ(bad, 0);
    std::cout << "[ figures  ] damaged database files tried " << tried << ", named " << named
              << ", harmless (unused page) " << harmless << ", bad outcomes " << bad << std::endl;
}

// config.txt names a PostgreSQL server: a server that does not answer is named with libpq's
// reason, a password in config.txt is refused, and each time the data-directory window is the way
// out. A server that answers is used without any file.
TEST(Startup, TheServerOfConfigTxt) {
    QTcpServer closedPort; // a port nobody listens on once closed
    ASSERT_TRUE(closedPort.listen(QHostAddress::LocalHost));
    const int port = closedPort.serverPort();
    closedPort.close();
    const struct {
        QByteArray config;
        QString message;
    } cases[] = {
        {"database.engine = postgresql\r\ndatabase.host = 127.0.0.1\r\ndatabase.port = " + QByteArray::number(port) +
             "\r\ndatabase.name = lab\r\ndatabase.user = volumetra\r\n",
         QString("EDatabaseError: Cannot connect to the database server 127.0.0.1:%1/lab: ").arg(port)},
        {"database.engine = postgresql\r\ndatabase.host = 127.0.0.1\r\ndatabase.password = secret\r\n",
         "config.txt must not hold the database password (database.password): put it into libpq's password file "
         "(~/.pgpass or PGPASSFILE)."},
        {"database.engine = oracle\r\n", "config.txt: database.engine 'oracle' is unknown; use sqlite or postgresql."},
    };
    for (const auto &c : cases)
        ExpectRefusedWithTheWindowOffered(c.config, c.message);

    const QString server = qEnvironmentVariable("VOLUMETRA_TEST_POSTGRESQL");
    if (server.isEmpty())
        GTEST_SKIP() << "PostgreSQL not configured: set VOLUMETRA_TEST_POSTGRESQL for the answering server";
    QTemporaryDir install;
    const QString connection = "startup-create";
    const QString schema = "startup_" + QString::number(QCoreApplication::applicationPid());
    {
        const QSqlDatabase db = Database::Create(Database::ServerTarget(server + " schema=" + schema), connection);
        Schema::CreateNewDatabase(db);
    }
    Database::Close(connection);
    WriteFile(install.path() + "/config.txt", FixtureDatabase::ServerConfigLines(server, schema));
    TestMessageService::instance().clear();
    Globals g;
    Startup startup(g, [](const QString &) -> std::optional<QString> { return std::nullopt; });
    startup.InitGlobals(install.path());
    EXPECT_FALSE(g.StartupCancelled) << TestMessageService::instance().texts.join('|').toStdString();
    EXPECT_EQ(g.DatabaseVersion, CurrentDatabaseVersion);
    EXPECT_TRUE(Database::IsServerTarget(g.DatabaseFileName));
    {
        const QSqlDatabase db = Database::Open(g.DatabaseFileName, connection);
        Sql::Exec(db, "DROP SCHEMA " + schema + " CASCADE");
    }
    Database::Close(connection);
}

namespace {
// A port on 127.0.0.1 that nobody listens on.
int ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// The Volumetra data of a fresh schema on the test server; dropped at the end.
struct ServerSchema {
    QString server = qEnvironmentVariable("VOLUMETRA_TEST_POSTGRESQL");
    QString name = "startup_" + QUuid::createUuid().toString(QUuid::Id128);

    void Create() {
        {
            const QSqlDatabase db = Database::Create(Database::ServerTarget(server + " schema=" + name), "create");
            Schema::CreateNewDatabase(db);
        }
        Database::Close("create");
    }
    void Exec(const QString &statement) {
        {
            const QSqlDatabase db = Database::Open(Database::ServerTarget(server + " schema=" + name), "exec");
            Sql::Exec(db, statement);
        }
        Database::Close("exec");
    }
    ~ServerSchema() {
        if (server.isEmpty())
            return;
        try {
            {
                const QSqlDatabase db = Database::Open(Database::ServerTarget(server + " schema=" + name), "drop");
                Sql::Exec(db, "DROP SCHEMA IF EXISTS " + name + " CASCADE");
            }
        } catch (const std::exception &) {
        }
        Database::Close("drop");
    }
};
} // namespace

// The server of config.txt does not answer: the message names the server and libpq's reason, and
// OK in the data-directory window reads config.txt again and tries once more, so that a corrected
// config.txt or a server started meanwhile lets the program start.
TEST(Startup, OkInTheDataDirectoryWindowTriesTheServerAgain) {
    const int port = ClosedPort();
    QTemporaryDir install;
    WriteFile(install.path() + "/config.txt",
              "database.engine = postgresql\r\ndatabase.host = 127.0.0.1\r\ndatabase.port = " +
                  QByteArray::number(port) + "\r\ndatabase.name = lab\r\ndatabase.user = volumetra\r\n");
    ServerSchema schema;
    if (!schema.server.isEmpty())
        schema.Create();
    TestMessageService::instance().clear();
    Globals g;
    QStringList offered;
    Startup startup(g, [&](const QString &dir) -> std::optional<QString> {
        offered << dir;
        if (offered.size() == 1)
            return dir; // OK as it stands: the server is still down
        if (schema.server.isEmpty())
            return std::nullopt;
        WriteFile(install.path() + "/config.txt", FixtureDatabase::ServerConfigLines(schema.server, schema.name));
        return dir;
    });
    startup.InitGlobals(install.path());
    EXPECT_EQ(offered, QStringList({install.path() + "/data", install.path() + "/data"}));
    const QStringList texts = TestMessageService::instance().texts;
    ASSERT_EQ(texts.size(), 3) << texts.join('|').toStdString();
    for (const QString &text : texts.mid(1)) {
        EXPECT_TRUE(text.startsWith(QString("EDatabaseError: Cannot connect to the database server 127.0.0.1:%1/lab: "
                                            "connection to server at \"127.0.0.1\", port %1 failed: Connection refused")
                                        .arg(port)))
            << text.toStdString();
        EXPECT_FALSE(text.contains('\n')) << "one line for the message box";
    }
    if (schema.server.isEmpty())
        GTEST_SKIP() << "PostgreSQL not configured: set VOLUMETRA_TEST_POSTGRESQL for the corrected config.txt";
    EXPECT_FALSE(g.StartupCancelled);
    EXPECT_TRUE(Database::IsServerTarget(g.DatabaseFileName));
    EXPECT_EQ(g.DatabaseVersion, CurrentDatabaseVersion);
    EXPECT_FALSE(g.DataReadOnly);
}

// A server that answers but cannot serve this program: each reason named, the data-directory window
// offered, nothing on the server changed.
TEST(Startup, AServerThatAnswersButCannotBeUsedIsNamed) {
    ServerSchema schema;
    if (schema.server.isEmpty())
        GTEST_SKIP() << "PostgreSQL not configured: set VOLUMETRA_TEST_POSTGRESQL for the answering server";
    schema.Create();
    QString address;
    for (const QString &setting : schema.server.split(' ', Qt::SkipEmptyParts))
        if (setting.startsWith("host=") || setting.startsWith("port=") || setting.startsWith("dbname="))
            address += setting.section('=', 1) + (setting.startsWith("host=") ? ":" : "/");
    address.chop(1);
    const struct {
        const char *name;
        std::function<QByteArray()> config;
        QString message;
    } cases[] = {
        {"no Volumetra data", [&] { return FixtureDatabase::ServerConfigLines(schema.server, "startup_none"); },
         "EDatabaseError: The database " + address + " holds no Volumetra data (schema startup_none not found)."},
        {"an older schema version",
         [&] {
             schema.Exec("UPDATE config SET \"value\" = '15' WHERE \"key\" = 'database.version'");
             return FixtureDatabase::ServerConfigLines(schema.server, schema.name);
         },
         QString("The database on %1 is at version 15; this program needs %2. Your administrator can upgrade it "
                 "with volumetra-db upgrade (a copy of the schema is kept on the server first).")
             .arg(address)
             .arg(CurrentDatabaseVersion)},
        {"a user the server does not know",
         [&] {
             QByteArray lines = FixtureDatabase::ServerConfigLines(schema.server, schema.name);
             return lines.replace("database.user = ", "database.user = nobody_");
         },
         "EDatabaseError: Cannot connect to the database server " + address + ": "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefusedWithTheWindowOffered(c.config(), c.message);
    }
    schema.Exec("SELECT 1"); // the schema is still there, untouched by the refusals
}

namespace {
// The connection text with another login.
QString WithUser(const QString &connectionText, const QString &user) {
    QString text = connectionText;
    text.replace(QRegularExpression("\\buser=\\S+"), "user=" + user);
    return text;
}
} // namespace

// A login that may only read the server's tables starts as a read-only data directory does: said
// at start-up, the program kept read-only. Rights to write on every table: nothing said.
TEST(Startup, AServerLoginThatMayOnlyReadIsSaid) {
    ServerSchema schema;
    if (schema.server.isEmpty())
        GTEST_SKIP() << "PostgreSQL not configured: set VOLUMETRA_TEST_POSTGRESQL for the answering server";
    schema.Create();
    // The test's login where it may create roles, else the private test server's own superuser.
    QString admin;
    for (const QString &text : {schema.server, WithUser(schema.server, "postgres")}) {
        try {
            {
                const QSqlDatabase db =
                    Database::Open(Database::ServerTarget(text + " schema=" + schema.name), "roles");
                if (Sql::Scalar(db, "SELECT rolcreaterole OR rolsuper FROM pg_roles WHERE rolname = current_user")
                        .toBool())
                    admin = text;
            }
        } catch (const std::exception &) {
        }
        Database::Close("roles");
        if (!admin.isEmpty())
            break;
    }
    if (admin.isEmpty())
        GTEST_SKIP() << "no login of the test server may create roles";
    const QString role = "volumetra_reader_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString password = QUuid::createUuid().toString(QUuid::Id128);
    const auto asAdmin = [&](const QStringList &statements) {
        {
            const QSqlDatabase db = Database::Open(Database::ServerTarget(admin + " schema=" + schema.name), "roles");
            for (const QString &statement : statements)
                Sql::Exec(db, statement);
        }
        Database::Close("roles");
    };
    asAdmin({"CREATE ROLE " + role + " LOGIN PASSWORD '" + password + "'",
             "GRANT USAGE ON SCHEMA " + schema.name + " TO " + role,
             "GRANT SELECT ON ALL TABLES IN SCHEMA " + schema.name + " TO " + role});
    // libpq finds the new login's password beside the test's own.
    const QByteArray ownPassFile = qgetenv("PGPASSFILE");
    QTemporaryDir passDir;
    {
        QFile own(QString::fromLocal8Bit(ownPassFile));
        QByteArray lines = own.open(QIODevice::ReadOnly) ? own.readAll() : QByteArray();
        if (!lines.isEmpty() && !lines.endsWith('\n'))
            lines += '\n';
        WriteFile(passDir.path() + "/pgpass", lines + "*:*:*:" + role.toUtf8() + ":" + password.toUtf8() + "\n");
        QFile::setPermissions(passDir.path() + "/pgpass", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    qputenv("PGPASSFILE", QFile::encodeName(passDir.path() + "/pgpass"));
    QTemporaryDir install;
    WriteFile(install.path() + "/config.txt",
              FixtureDatabase::ServerConfigLines(WithUser(schema.server, role), schema.name));
    const auto start = [&](Globals &g) {
        TestMessageService::instance().clear();
        Startup startup(g, [](const QString &) -> std::optional<QString> { return std::nullopt; });
        startup.InitGlobals(install.path());
    };

    Globals reader;
    start(reader);
    EXPECT_FALSE(reader.StartupCancelled);
    EXPECT_TRUE(reader.DataReadOnly);
    const QStringList texts = TestMessageService::instance().texts;
    EXPECT_EQ(texts.value(texts.size() - 1),
              "The database on " + Database::ServerAddress(reader.DatabaseFileName) +
                  " cannot be written with this login (the rights to write are missing). Volumetra "
                  "starts so that its data can be looked at, but no check can be started and no "
                  "change can be saved.");
    {
        Tdp dp(reader.DatabaseFileName, "read-only", reader.DataReadOnly);
        EXPECT_EQ(Sql::Scalar(dp.connection(), "SELECT count(*) FROM department").toInt(), 1);
    }

    // With the rights to write on every table the same login starts as usual.
    asAdmin({"GRANT INSERT, UPDATE ON ALL TABLES IN SCHEMA " + schema.name + " TO " + role});
    Globals writer;
    start(writer);
    EXPECT_FALSE(writer.StartupCancelled);
    EXPECT_FALSE(writer.DataReadOnly);
    for (const QString &text : TestMessageService::instance().texts)
        EXPECT_FALSE(text.contains("cannot be written")) << text.toStdString();

    qputenv("PGPASSFILE", ownPassFile);
    asAdmin({"REVOKE ALL ON ALL TABLES IN SCHEMA " + schema.name + " FROM " + role,
             "REVOKE ALL ON SCHEMA " + schema.name + " FROM " + role, "DROP ROLE " + role});
}

// A password that slipped into config.txt or a connection text never reaches a message: not at
// start-up, not in libpq's reasons, not in the errors the tools print.
TEST(Startup, NoMessageEchoesAPassword) {
    const QByteArray port = QByteArray::number(ClosedPort());
    const QByteArray server = "database.engine = postgresql\r\ndatabase.port = " + port + "\r\n";
    const struct {
        const char *name;
        QByteArray config;
    } configs[] = {
        {"a password line", server + "database.host = 127.0.0.1\r\ndatabase.password = s3cr3t s3cr3t\r\n"},
        {"a password in the host", server + "database.host = 127.0.0.1 password=s3cr3t\r\n"},
        {"a quoted password in the name",
         server + "database.host = 127.0.0.1\r\ndatabase.name = lab password='s3cr3t s3cr3t'\r\n"},
    };
    for (const auto &c : configs) {
        SCOPED_TRACE(c.name);
        QTemporaryDir install;
        WriteFile(install.path() + "/config.txt", c.config);
        TestMessageService::instance().clear();
        Globals g;
        Startup startup(g, [](const QString &) -> std::optional<QString> { return std::nullopt; });
        startup.InitGlobals(install.path());
        EXPECT_TRUE(g.StartupCancelled);
        const QString said = TestMessageService::instance().texts.join('|');
        EXPECT_TRUE(said.contains("database")) << said.toStdString();
        EXPECT_FALSE(said.contains("s3cr3t")) << said.toStdString();
        EXPECT_FALSE(ConfigFile(install.path() + "/config.txt").Where("database.password").contains("s3cr3t"));
    }

    // The connection texts the tools are given on their command line.
    const QString connections[] = {
        "postgresql:host=127.0.0.1 port=" + port + " password=s3cr3t",
        "postgresql:host=127.0.0.1 port=" + port + " password='s3cr3t s3cr3t' dbname",
        "postgresql:host=127.0.0.1 port=" + port + " PGPASSWORD=s3cr3t",
        "postgresql:host=127.0.0.1 port=" + port + " dbname='lab password=s3cr3t'",
        "postgresql://volumetra:s3cr3t@127.0.0.1:" + port + "/lab",
        "postgresql:postgresql://volumetra:s3cr3t@127.0.0.1:" + port + "/lab?password=s3cr3t",
    };
    for (const QString &target : connections) {
        SCOPED_TRACE(target.toStdString());
        QString said;
        try {
            Database::Open(target, "secret", true);
        } catch (const VolumetraError &error) {
            said = QString(error.className()) + ": " + error.message() + '|' + QString::fromStdString(error.what());
        }
        Database::Close("secret");
        EXPECT_FALSE(said.isEmpty()) << "refused";
        EXPECT_FALSE(said.contains("s3cr3t")) << said.toStdString();
    }
}
