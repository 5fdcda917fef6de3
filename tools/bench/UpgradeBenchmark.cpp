// The upgrade of a first-generation database (schema version 1) with 100,000 weighings to the
// current version, backups included, next to a bare baseline measured in the same run: one online
// backup of the same file, which reads every page once and writes it durably.
// Arguments: [weighings (100000)] [repetitions (3)] [a data directory to keep the version-1 file in]
#include "LegacyDatabase.h"
#include "base/Globals.h"
#include "base/MessageService.h"
#include "base/Services.h"
#include "db/Database.h"
#include "db/DatabaseBackup.h"
#include "db/DatabaseUpdate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {
class PrintedMessages : public MessageService {
public:
    void ShowMessage(const QString &text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    bool AskYesCancel(const QString &) override { return false; }
    void ShowError(const QString &text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
};

double Median(QVector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    PrintedMessages messages;
    Services::setMessages(&messages);
    const int weighings = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 3;
    // A data directory to keep the version-1 database in, for trying `volumetra-db upgrade` on it.
    const QString keep = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();

    QTemporaryDir dir;
    const QString templateDir = dir.path() + QStringLiteral("/template");
    {
        LegacyDatabase old(templateDir);
        old.FillRealistic(weighings);
        std::printf("version-1 database: %d pipettes, %d checks, %d results, %d weighings, %.1f MB\n",
                    old.realistic().pipettes, old.realistic().checks, old.realistic().results,
                    old.realistic().weighings, QFileInfo(old.fileName()).size() / 1e6);
    }
    const QString templateFile = Database::FileName(templateDir);
    if (!keep.isEmpty()) {
        QDir().mkpath(keep + QStringLiteral("/database"));
        QFile::copy(templateFile, Database::FileName(keep));
    }

    QVector<double> upgrade, baseline;
    for (int i = 0; i < repetitions; ++i) {
        const QString dataDir = dir.path() + QStringLiteral("/run%1").arg(i);
        QDir().mkpath(dataDir + QStringLiteral("/database"));
        QFile::copy(templateFile, Database::FileName(dataDir));

        QElapsedTimer timer;
        timer.start();
        DatabaseUpdate update(Database::FileName(dataDir), dataDir);
        if (!update.UpgradeDatabase())
            return 1;
        upgrade << timer.nsecsElapsed() / 1e6;

        const QString connection = QStringLiteral("baseline%1").arg(i);
        {
            const QSqlDatabase db = Database::Open(templateFile, connection, true);
            timer.restart();
            DatabaseBackup::Copy(db, dir.path() + QStringLiteral("/baseline%1.db").arg(i));
            baseline << timer.nsecsElapsed() / 1e6;
        }
        Database::Close(connection);
        std::printf("run %d: upgrade 1 -> %d %.0f ms, bare backup %.0f ms\n", i + 1, CurrentDatabaseVersion,
                    upgrade.last(), baseline.last());
    }
    const double u = Median(upgrade), b = Median(baseline);
    std::printf("median: upgrade %.0f ms, bare backup %.0f ms, ratio %.1f\n", u, b, u / b);
    return 0;
}
