#include "CopyCommand.h"

#include "base/VolumetraError.h"
#include "db/Database.h"
#include "db/DatabaseCopy.h"

#include <QFileInfo>
#include <cstdio>

namespace CopyCommand {

namespace {
const QString kServerPrefix = QStringLiteral("postgresql:");

// "postgresql:CONNECTION" names a server database, anything else a data directory.
QString TargetOf(const QString &argument) {
    if (argument.startsWith(kServerPrefix))
        return Database::ServerTarget(argument.mid(kServerPrefix.size()));
    return Database::FileName(QFileInfo(argument).absoluteFilePath());
}

QString Described(const QString &target) {
    return Database::IsServerTarget(target) ? Database::ServerAddress(target) : target;
}
} // namespace

int Run(const QStringList &arguments) {
    if (arguments.size() != 2 || arguments.at(0).startsWith('-') || arguments.at(1).startsWith('-')) {
        std::fprintf(
            stderr,
            "usage: volumetra-db copy FROM TO\n"
            "  Copies every row of a database into a new one, in one transaction, and compares the\n"
            "  row counts and check figures of both before keeping the copy. FROM and TO are a\n"
            "  data directory or postgresql:CONNECTION (libpq's connection text, optionally with\n"
            "  schema=NAME), e.g.\n"
            "    volumetra-db copy /srv/volumetra/data 'postgresql:host=db.lab dbname=volumetra user=volumetra'\n");
        return 2;
    }
    const QString from = TargetOf(arguments.at(0));
    const QString to = TargetOf(arguments.at(1));
    try {
        DatabaseCopy::Copy(from, to, [](const QString &table) { std::printf("  %s\n", qPrintable(table)); });
    } catch (const VolumetraError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    std::printf("Copied %s to %s; row counts and check figures match:\n%s\n", qPrintable(Described(from)),
                qPrintable(Described(to)), qPrintable(DatabaseCopy::Figures(to)));
    return 0;
}

} // namespace CopyCommand
