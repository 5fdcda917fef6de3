#include "Startup.h"

#include "base/MessageService.h"
#include "base/Services.h"
#include "base/VolumetraError.h"
#include "db/Database.h"
#include "db/DatabaseFileCheck.h"
#include "db/DatabaseSettings.h"
#include "db/DatabaseUpdate.h"
#include "db/Sql.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

void Startup::InitGlobals(const QString &installDir) {
    m_globals.StartupCancelled = false;
    m_globals.InstallDir = installDir.endsWith('/') ? installDir : installDir + '/';
    m_globals.LoadVersion();
    m_globals.ConfigFileName = m_globals.InstallDir + QStringLiteral("config.txt");
    m_globals.UserConfigFileName =
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/config.txt");
    const ConfigFile config = m_globals.configFile();
    m_globals.DataDir =
        ResolveDataDir(m_globals.InstallDir, config.ReadConfigFileValue(QStringLiteral("data.dir"),
                                                                        m_globals.InstallDir + QStringLiteral("data")));
    // Service addresses are unconfigured unless config.txt names them: no address, no request.
    m_globals.UpdateCheckUrl = config.ReadConfigFileValue(QStringLiteral("update.check.url"), QString());
    m_globals.RemoteSupportUrl = config.ReadConfigFileValue(QStringLiteral("remote.support.url"), QString());
    m_globals.SensorHubAddress =
        config.ReadConfigFileValue(QStringLiteral("sensor.hub"), QStringLiteral("127.0.0.1:4444"));
    if (m_registerHub) {
        QString error;
        if (m_registerHub(m_globals, error) != 0)
            Services::messages().ShowMessage(QStringLiteral("Yocto-Meteo: failed to initialize: ") + error);
    }

    while (!OpenDatabase()) {
        if (m_globals.StartupCancelled)
            return;
        const std::optional<QString> confirmed = m_prompt(m_globals.DataDir);
        if (!confirmed) {
            m_globals.StartupCancelled = true;
            return;
        }
        m_globals.DataDir = ResolveDataDir(m_globals.InstallDir, *confirmed);
        // An installation that cannot be written keeps the choice for this user instead.
        config.RememberConfigFileValue(QStringLiteral("data.dir"), *confirmed);
    }
}

bool Startup::OpenDatabase() {
    try {
        m_globals.DatabaseFileName = DatabaseSettings::Target(m_globals.configFile(), m_globals.DataDir);
    } catch (const VolumetraError &error) {
        Services::messages().ShowMessage(error.message());
        return false;
    }
    const bool onServer = Database::IsServerTarget(m_globals.DatabaseFileName);
    if (!onServer && !QFileInfo(m_globals.DatabaseFileName).isFile()) {
        Services::messages().ShowMessage(QStringLiteral("File not found: ") + m_globals.DatabaseFileName);
        return false;
    }
    // The server looks after its own files.
    m_globals.DataReadOnly = false;
    if (!onServer && !CheckDatabaseFile())
        return false;
    const QString connection = QStringLiteral("version-gate-") + QUuid::createUuid().toString(QUuid::Id128);
    int version = 0;
    try {
        // Read-only: a database that is refused here is never written to.
        const QSqlDatabase db = Database::Open(m_globals.DatabaseFileName, connection, true);
        version = Database::ReadSchemaVersion(db);
        if (onServer && version == CurrentDatabaseVersion)
            m_globals.DataReadOnly = !Database::ServerLoginCanWrite(db);
    } catch (const VolumetraError &error) {
        Database::Close(connection);
        Services::messages().ShowMessage(QString::fromLatin1(error.className()) + QStringLiteral(": ") +
                                         error.message());
        return false;
    }
    Database::Close(connection);
    m_globals.DatabaseVersion = version;
    if (version == CurrentDatabaseVersion) {
        if (m_globals.DataReadOnly && onServer)
            Services::messages().ShowMessage(
                QStringLiteral("The database on %1 cannot be written with this login (the rights to write are "
                               "missing). Volumetra starts so that its data can be looked at, but no check can be "
                               "started and no change can be saved.")
                    .arg(Database::ServerAddress(m_globals.DatabaseFileName)));
        return true;
    }
    if (onServer) {
        // Server databases are made at the current version; the step-wise upgrade is the file's.
        Services::messages().ShowMessage(
            QStringLiteral("The database on %1 is at version %2; this program needs %3.")
                .arg(Database::ServerAddress(m_globals.DatabaseFileName))
                .arg(version)
                .arg(CurrentDatabaseVersion) +
            (version < CurrentDatabaseVersion
                 ? QStringLiteral(" Your administrator can upgrade it with volumetra-db upgrade (a copy of the "
                                  "schema is kept on the server first).")
                 : QString()));
        return false;
    }
    if (const QString refusal = DatabaseUpdate::Refusal(version); !refusal.isEmpty()) {
        Services::messages().ShowMessage(refusal);
        return false;
    }
    DatabaseUpdate update(m_globals.DatabaseFileName, m_globals.DataDir);
    const bool upgraded = update.UpgradeDatabase();
    m_globals.DatabaseVersion = update.DatabaseVersion();
    if (!upgraded) {
        // The failure has been shown; the program ends as if start-up had been cancelled.
        m_globals.StartupCancelled = true;
        return false;
    }
    return true;
}

bool Startup::CheckDatabaseFile() {
    const DatabaseFileCheck::Finding finding = DatabaseFileCheck::Inspect(m_globals.DatabaseFileName);
    if (finding.problem != DatabaseFileCheck::Problem::None) {
        Services::messages().ShowMessage(DatabaseFileCheck::Message(
            finding, m_globals.DatabaseFileName, m_globals.DataDir + QStringLiteral("/database_backup")));
        return false;
    }
    m_globals.DataReadOnly = !DatabaseFileCheck::Writable(m_globals.DatabaseFileName);
    if (m_globals.DataReadOnly)
        Services::messages().ShowMessage(
            QStringLiteral("The data directory %1 cannot be written (it is on a read-only medium, or the rights to "
                           "write are missing). Volumetra starts so that its data can be looked at, but no check can "
                           "be started and no change can be saved.")
                .arg(m_globals.DataDir));
    return true;
}

QString Startup::ResolveDataDir(const QString &installDir, const QString &dataDir) {
    // Like every other relative path of the installation, a relative data directory lies below
    // the install directory, wherever the program was started from.
    if (dataDir.isEmpty() || !QDir::isRelativePath(dataDir))
        return dataDir;
    return QDir::cleanPath(QDir(installDir).absoluteFilePath(dataDir));
}

QString Startup::StripTrailingSeparator(const QString &dir) {
    if (!dir.isEmpty() && (dir.endsWith('/') || dir.endsWith('\\')))
        return dir.left(dir.size() - 1);
    return dir;
}
