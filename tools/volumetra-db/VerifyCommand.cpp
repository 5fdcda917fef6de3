#include "VerifyCommand.h"

#include "db/AuditChain.h"
#include "base/VolumetraError.h"
#include "db/Database.h"
#include "db/Sql.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <cstdio>

namespace VerifyCommand {

namespace {
void Print(const QString &line) { std::printf("%s\n", qPrintable(line)); }

// SQLite's own check of pages, indexes and constraints; "ok" or its list of problems.
bool IntegrityCheck(const QSqlDatabase &db) {
    QSqlQuery rows = Sql::Exec(db, QStringLiteral("PRAGMA integrity_check"));
    QStringList problems;
    while (rows.next())
        problems << rows.value(0).toString();
    if (problems == QStringList{QStringLiteral("ok")}) {
        Print(QStringLiteral("Integrity check: ok"));
        return true;
    }
    Print(QStringLiteral("Integrity check: DAMAGED"));
    for (const QString &problem : problems)
        Print(QStringLiteral("  ") + problem);
    return false;
}

bool ForeignKeyCheck(const QSqlDatabase &db) {
    QSqlQuery rows = Sql::Exec(db, QStringLiteral("PRAGMA foreign_key_check"));
    QStringList problems;
    while (rows.next())
        problems << QStringLiteral("  %1 row %2 refers to a missing row of %3")
                        .arg(rows.value(0).toString(), rows.value(1).toString(), rows.value(2).toString());
    Print(problems.isEmpty() ? QStringLiteral("Foreign keys: ok")
                             : QStringLiteral("Foreign keys: %1 broken reference(s)").arg(problems.size()));
    for (const QString &problem : problems)
        Print(problem);
    return problems.isEmpty();
}

bool AuditTrailCheck(const QSqlDatabase &db) {
    const AuditChain::Result chain = AuditChain::Verify(db);
    const QString counts =
        QStringLiteral("%1 linked entries, %2 unchained from before the chain").arg(chain.chained).arg(chain.unchained);
    if (chain.intact()) {
        Print(QStringLiteral("Audit trail: ok (%1)").arg(counts));
        return true;
    }
    Print(QStringLiteral("Audit trail: BROKEN at entry %1: %2").arg(chain.brokenEntryId).arg(chain.problem));
    Print(QStringLiteral("  checked before the break: ") + counts);
    return false;
}
} // namespace

int Run(const QString &dataDir) {
    const QString fileName = Database::FileName(QFileInfo(dataDir).absoluteFilePath());
    if (!QFileInfo(fileName).isFile()) {
        std::fprintf(stderr, "No database found: %s\n", qPrintable(fileName));
        return 1;
    }
    const QString connection = QStringLiteral("verify");
    bool ok = false;
    try {
        const QSqlDatabase db = Database::Open(fileName, connection, true);
        Print(QStringLiteral("Verifying %1").arg(fileName));
        // Every check runs, so one report names all that is wrong.
        const bool whole = IntegrityCheck(db);
        const bool references = ForeignKeyCheck(db);
        const bool audit = AuditTrailCheck(db);
        ok = whole && references && audit;
    } catch (const VolumetraError &error) {
        std::fprintf(stderr, "The database cannot be read: %s\n", qPrintable(error.message()));
    }
    Database::Close(connection);
    Print(ok ? QStringLiteral("Verdict: ok") : QStringLiteral("Verdict: PROBLEMS FOUND"));
    return ok ? 0 : 1;
}

} // namespace VerifyCommand
