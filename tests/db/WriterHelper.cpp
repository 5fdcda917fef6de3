// Another workstation writing to the same database file, as a running check does: it takes the
// write lock, holds it for a while, commits, and starts again until it is killed:
//   db_writer_helper DATABASE HOLD_MS [exclusive]
// exclusive: no other program may even read while the lock is held.
#include "TestMessageService.h"
#include "base/Services.h"
#include "db/Sql.h"
#include "db/dpDataModule.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    Services::setMessages(&TestMessageService::instance());
    const QStringList a = QCoreApplication::arguments();
    if (a.size() != 3 && a.size() != 4)
        return 2;
    const bool exclusive = a.size() == 4 && a[3] == QLatin1String("exclusive");
    Tdp dp(a[1], QStringLiteral("writer"));
    const QSqlDatabase db = dp.connection();
    const int hold = a[2].toInt();
    for (bool first = true;; first = false) {
        if (exclusive) {
            // As a program that copies or repairs the file holds it: not even reading is possible.
            Sql::Exec(db, QStringLiteral("BEGIN EXCLUSIVE"));
            std::printf("holding\n");
            std::fflush(stdout);
            for (;;)
                QThread::sleep(1);
        }
        Sql::Transaction transaction(db);
        Sql::Exec(db, QStringLiteral("UPDATE config SET \"value\" = \"value\" WHERE \"key\" = 'database.version'"));
        if (first) {
            std::printf("holding\n");
            std::fflush(stdout);
        }
        QThread::msleep(hold);
        transaction.commit();
        // A check pauses between weighings; a writer that retook the lock at once could starve the
        // others beyond any time-out on a busy machine.
        QThread::msleep(hold / 2);
    }
}
