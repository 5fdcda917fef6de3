// volumetra-db create DATADIR [--demo]: creates the database of a data directory, as an installer
// would; volumetra-db create --postgresql CONNECTION [--demo] creates it on a PostgreSQL server.
// The program itself never creates its database. volumetra-db upgrade DATADIR: see UpgradeCommand.
// volumetra-db verify DATADIR|postgresql:CONNECTION [--anchor FILE]: see VerifyCommand.
// volumetra-db copy FROM TO: see CopyCommand.
#include "ConsoleMessageService.h"
#include "CopyCommand.h"
#include "DemoData.h"
#include "UpgradeCommand.h"
#include "VerifyCommand.h"
#include "base/Clock.h"
#include "base/Services.h"
#include "base/VolumetraError.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "db/Sql.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {
// The usage: asked for (--help) on standard output, after a wrong command line on standard error
// with exit code 2.
int Usage(std::FILE *out = stderr, int exitCode = 2) {
    std::fprintf(out, "usage: volumetra-db create DATADIR [--demo]\n"
                         "  Creates DATADIR/database/Volumetra.db at the current schema version.\n"
                         "  --demo  adds a small demonstration laboratory.\n"
                         "       volumetra-db create --postgresql CONNECTION [--demo]\n"
                         "  Creates the schema on a PostgreSQL server; CONNECTION is libpq's text,\n"
                         "  e.g. 'host=db.lab port=5432 dbname=volumetra user=volumetra [schema=volumetra]'.\n"
                         "       volumetra-db upgrade DATADIR | 'postgresql:CONNECTION'\n"
                         "  Upgrades an older database of DATADIR to the current schema version.\n"
                         "       volumetra-db verify DATADIR|postgresql:CONNECTION [--anchor FILE]\n"
                         "  Checks the database's integrity, its references, its audit trail and the seals\n"
                         "  of its finished checks; with --anchor, also the chains' heads kept in FILE.\n"
                         "       volumetra-db copy FROM TO\n"
                         "  Moves a laboratory's data between a data directory and a PostgreSQL server.\n"
                         "Exit codes: 0 done, 1 refused or failed (the reason on standard error), 2 a wrong\n"
                         "command line.\n");
    return exitCode;
}

int CreateOnServer(const QString &target, bool demo) {
    const QString connection = QStringLiteral("create");
    QString schema;
    try {
        const QSqlDatabase db = Database::Create(target, connection);
        schema = Sql::Scalar(db, QStringLiteral("SELECT current_schema()")).toString();
        Schema::CreateNewDatabase(db);
        if (demo)
            DemoData::Insert(db, Services::clock().today());
    } catch (const VolumetraError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        if (!schema.isEmpty()) {
            // A half-made database must not be mistaken for a usable one.
            try {
                Sql::Exec(QSqlDatabase::database(connection, false),
                          QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema));
            } catch (const VolumetraError &) {
            }
        }
        Database::Close(connection);
        return 1;
    }
    Database::Close(connection);
    std::printf("Created the schema %s on %s%s\n", qPrintable(schema), qPrintable(Database::ServerAddress(target)),
                demo ? " with demonstration data" : "");
    return 0;
}
} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    ConsoleMessageService messages;
    Services::setMessages(&messages);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h")))
        return Usage(stdout, 0);
    if (!args.isEmpty() && args.at(0) == QLatin1String("upgrade"))
        return UpgradeCommand::Run(args.mid(1));
    if (!args.isEmpty() && args.at(0) == QLatin1String("verify"))
        return VerifyCommand::Run(args.mid(1));
    if (!args.isEmpty() && args.at(0) == QLatin1String("copy"))
        return CopyCommand::Run(args.mid(1));
    const bool demo = args.removeAll(QStringLiteral("--demo")) > 0;
    if (args.size() == 3 && args.at(0) == QLatin1String("create") && args.at(1) == QLatin1String("--postgresql"))
        return CreateOnServer(Database::ServerTarget(args.at(2)), demo);
    if (args.size() != 2 || args.at(0) != QLatin1String("create") || args.at(1).startsWith('-'))
        return Usage();

    if (args.at(1).trimmed().isEmpty()) {
        std::fprintf(stderr, "No data directory given: the database is created only where it is named.\n");
        return 2;
    }
    const QString fileName = Database::FileName(QFileInfo(args.at(1)).absoluteFilePath());
    if (QFileInfo::exists(fileName) || QFileInfo(fileName).isSymLink()) {
        std::fprintf(stderr, "A database already exists and was left untouched: %s\n", qPrintable(fileName));
        return 1;
    }
    const QString connection = QStringLiteral("create");
    QStringList created;
    try {
        const QSqlDatabase db = Database::Create(fileName, connection, &created);
        Schema::CreateNewDatabase(db);
        if (demo)
            DemoData::Insert(db, Services::clock().today());
    } catch (const VolumetraError &error) {
        Database::Close(connection);
        // A half-made database must not be mistaken for a usable one; what was there before, or
        // what another process made meanwhile, is not this run's to remove.
        Database::RemoveCreated(created);
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    Database::Close(connection);
    std::printf("Created %s%s\n", qPrintable(fileName), demo ? " with demonstration data" : "");
    return 0;
}
