#include "Startup.h"

#include "MessageService.h"
#include "Services.h"
#include "VolumetraError.h"
#include "db/Database.h"
#include "db/SchemaVersion16.h"
#include "db/Sql.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

void Startup::InitGlobals(const QString &installDir) {
    m_globals.StartupCancelled = false;
    m_globals.InstallDir = installDir.endsWith('/') ? installDir : installDir + '/';
    m_globals.LoadVersion();
    m_globals.ConfigFileName = m_globals.InstallDir + QStringLiteral("config.txt");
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
        const std::optional<QString> confirmed = m_prompt(m_globals.DataDir);
        if (!confirmed) {
            m_globals.StartupCancelled = true;
            return;
        }
        m_globals.DataDir = ResolveDataDir(m_globals.InstallDir, *confirmed);
        config.WriteConfigFileValue(QStringLiteral("data.dir"), *confirmed);
    }
}

bool Startup::OpenDatabase() {
    m_globals.DatabaseFileName = Database::FileName(m_globals.DataDir);
    if (!QFileInfo(m_globals.DatabaseFileName).isFile()) {
        Services::messages().ShowMessage(QStringLiteral("File not found: ") + m_globals.DatabaseFileName);
        return false;
    }
    const QString connection = QStringLiteral("version-gate-") + QUuid::createUuid().toString(QUuid::Id128);
    int version = 0;
    try {
        // Read-only: a database that is refused here is never written to.
        const QSqlDatabase db = Database::Open(m_globals.DatabaseFileName, connection, true);
        version = Database::ReadSchemaVersion(db);
    } catch (const VolumetraError &error) {
        Database::Close(connection);
        Services::messages().ShowMessage(QString::fromLatin1(error.className()) + QStringLiteral(": ") +
                                         error.message());
        return false;
    }
    Database::Close(connection);
    m_globals.DatabaseVersion = version;
    if (version == CurrentDatabaseVersion)
        return true;
    if (version == CurrentDatabaseVersion - 1) {
        // Version 15 differs from 16 only by Volumetra's own additions.
        const QString upgrade = QStringLiteral("upgrade-") + QUuid::createUuid().toString(QUuid::Id128);
        try {
            const QSqlDatabase db = Database::Open(m_globals.DatabaseFileName, upgrade);
            Sql::Transaction transaction(db);
            SchemaVersion16::Apply(db);
            transaction.commit();
        } catch (const VolumetraError &error) {
            Database::Close(upgrade);
            Services::messages().ShowMessage(error.message());
            return false;
        }
        Database::Close(upgrade);
        m_globals.DatabaseVersion = CurrentDatabaseVersion;
        return true;
    }
    if (version > CurrentDatabaseVersion) {
        Services::messages().ShowMessage(
            QStringLiteral("This database has been created or edited with a more recent version of Volumetra. The "
                           "latest version of Volumetra has to be installed in order to use this database."));
        return false;
    }
    Services::messages().ShowMessage(
        QStringLiteral("This database has schema version %1. This version of Volumetra can only open databases of "
                       "schema version %2; the database has not been changed.")
            .arg(version)
            .arg(CurrentDatabaseVersion));
    return false;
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
