#include "UpgradeCommand.h"

#include "base/Globals.h"
#include "base/MessageService.h"
#include "base/Services.h"
#include "base/VolumetraError.h"
#include "db/Database.h"
#include "db/DatabaseUpdate.h"

#include <QFileInfo>
#include <cstdio>

namespace UpgradeCommand {

namespace {
int ReadVersion(const QString &fileName, int &version) {
    const QString connection = QStringLiteral("upgrade-version");
    try {
        // Read-only, so that a refused database is not written to.
        const QSqlDatabase db = Database::Open(fileName, connection, true);
        version = Database::ReadSchemaVersion(db);
    } catch (const VolumetraError &error) {
        Database::Close(connection);
        Services::messages().ShowMessage(QString::fromLatin1(error.className()) + QStringLiteral(": ") +
                                         error.message());
        return 1;
    }
    Database::Close(connection);
    return 0;
}
} // namespace

int Run(const QStringList &arguments) {
    if (arguments.size() != 1 || arguments.at(0).startsWith('-')) {
        std::fprintf(stderr, "usage: volumetra-db upgrade DATADIR | 'postgresql:CONNECTION'\n"
                             "  Upgrades DATADIR/database/Volumetra.db to the current schema version, with a backup\n"
                             "  in DATADIR/database_backup before each step; or the server database, with a copy of\n"
                             "  its schema on the same server before each step.\n");
        return 2;
    }
    const bool onServer = Database::IsServerTarget(arguments.at(0));
    const QString dataDir = onServer ? QString() : QFileInfo(arguments.at(0)).absoluteFilePath();
    const QString fileName = onServer ? arguments.at(0) : Database::FileName(dataDir);
    // Messages name a server by its address, never by the connection text.
    const QString shown = onServer ? Database::ServerAddress(fileName) : fileName;
    if (!onServer && !QFileInfo(fileName).isFile()) {
        Services::messages().ShowMessage(QStringLiteral("File not found: ") + fileName);
        return 1;
    }
    int version = 0;
    if (ReadVersion(fileName, version) != 0)
        return 1;
    if (version != CurrentDatabaseVersion) {
        if (const QString refusal = DatabaseUpdate::Refusal(version); !refusal.isEmpty()) {
            Services::messages().ShowMessage(refusal);
            return 1;
        }
        std::printf("Upgrading %s from schema version %d to %d\n", qPrintable(shown), version, CurrentDatabaseVersion);
        DatabaseUpdate update(fileName, dataDir, [](const QString &line) {
            std::printf("%s\n", qPrintable(line));
            std::fflush(stdout);
        });
        if (!update.UpgradeDatabase())
            return 1;
    }
    std::printf("%s is at schema version %d.\n", qPrintable(shown), CurrentDatabaseVersion);
    return 0;
}

} // namespace UpgradeCommand
