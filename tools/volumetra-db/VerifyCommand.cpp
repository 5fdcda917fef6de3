#include "VerifyCommand.h"

#include "base/Globals.h"
#include "base/VolumetraError.h"
#include "db/AuditChain.h"
#include "db/CheckSeal.h"
#include "db/Database.h"
#include "db/EvidenceAnchor.h"
#include "db/Sql.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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
    if (chain.intact()) {
        Print(QStringLiteral("Audit trail: ok (%1 linked entries)").arg(chain.chained));
        return true;
    }
    Print(QStringLiteral("Audit trail: BROKEN at entry %1: %2").arg(chain.brokenEntryId).arg(chain.problem));
    Print(QStringLiteral("  checked before the break: %1 linked entries").arg(chain.chained));
    return false;
}

bool SealCheck(const QSqlDatabase &db) {
    const CheckSeal::Result seals = CheckSeal::Verify(db);
    if (seals.intact()) {
        Print(QStringLiteral("Check seals: ok (%1 sealed checks)").arg(seals.sealed));
        return true;
    }
    Print(QStringLiteral("Check seals: BROKEN: %1").arg(seals.problem));
    Print(QStringLiteral("  seals checked before it: %1").arg(seals.sealed));
    return false;
}

// Compares the heads in the anchor file with the database; writes this run's heads into it when
// everything holds (beside it first, then renamed, so a full disk never leaves half an anchor).
bool AnchorCheck(const QSqlDatabase &db, const QString &anchorFile, const QString &source, bool writeNew) {
    QFile file(anchorFile);
    bool ok = true;
    if (file.exists()) {
        EvidenceAnchor::Heads anchored;
        if (!file.open(QIODevice::ReadOnly) || !EvidenceAnchor::Parse(QString::fromUtf8(file.readAll()), anchored)) {
            Print(QStringLiteral("Anchor: UNREADABLE: %1 is not an anchor file; it was left as it is").arg(anchorFile));
            return false;
        }
        file.close();
        const QString problem = EvidenceAnchor::Compare(db, anchored);
        if (!problem.isEmpty()) {
            Print(QStringLiteral("Anchor: DIFFERENT: %1").arg(problem));
            Print(QStringLiteral("  anchored: %1").arg(EvidenceAnchor::ShortText(anchored)));
            ok = false;
        } else {
            Print(QStringLiteral("Anchor: ok (%1 still stand)").arg(EvidenceAnchor::ShortText(anchored)));
        }
    } else {
        Print(QStringLiteral("Anchor: %1 is new").arg(anchorFile));
    }
    if (!ok || !writeNew)
        return ok;
    const EvidenceAnchor::Heads heads = EvidenceAnchor::Current(db);
    QSaveFile out(anchorFile);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(EvidenceAnchor::Text(heads, source, QDateTime::currentDateTime().toString(Qt::ISODate)).toUtf8()) <
            0 ||
        !out.commit()) {
        Print(QStringLiteral("Anchor: the heads could not be written to %1: %2").arg(anchorFile, out.errorString()));
        return false;
    }
    Print(QStringLiteral("Anchor written: %1").arg(EvidenceAnchor::ShortText(heads)));
    return true;
}

const QString kServerPrefix = QStringLiteral("postgresql:");

int Usage() {
    std::fprintf(stderr, "usage: volumetra-db verify DATADIR|postgresql:CONNECTION [--anchor FILE]\n"
                         "  Checks the database's integrity and references (a file), its audit trail and the\n"
                         "  seal of every finished check. With --anchor, the heads of both chains stored in\n"
                         "  FILE by an earlier run must still stand; FILE then gets this run's heads.\n");
    return 2;
}
} // namespace

int Run(const QStringList &arguments) {
    QStringList args = arguments;
    QString anchorFile;
    if (const qsizetype at = args.indexOf(QStringLiteral("--anchor")); at >= 0) {
        if (at + 1 >= args.size())
            return Usage();
        anchorFile = QFileInfo(args.at(at + 1)).absoluteFilePath();
        args.remove(at, 2);
    }
    if (args.size() != 1 || args.at(0).startsWith('-'))
        return Usage();
    const bool server = args.at(0).startsWith(kServerPrefix);
    const QString target = server ? Database::ServerTarget(args.at(0).mid(kServerPrefix.size()))
                                  : Database::FileName(QFileInfo(args.at(0)).absoluteFilePath());
    if (!server && !QFileInfo(target).isFile()) {
        std::fprintf(stderr, "No database found: %s\n", qPrintable(target));
        return 1;
    }
    const QString described = server ? Database::ServerAddress(target) : target;
    const QString connection = QStringLiteral("verify");
    bool ok = false;
    try {
        const QSqlDatabase db = Database::Open(target, connection, true);
        Print(QStringLiteral("Verifying %1").arg(described));
        const int version = Database::ReadSchemaVersion(db);
        if (version != CurrentDatabaseVersion) {
            Print(QStringLiteral("Schema version %1: this tool verifies version %2 (volumetra-db upgrade first)")
                      .arg(version)
                      .arg(CurrentDatabaseVersion));
        } else {
            // Every check runs, so one report names all that is wrong. The server keeps its pages
            // and references itself.
            const bool whole = server || IntegrityCheck(db);
            const bool references = server || ForeignKeyCheck(db);
            const bool audit = AuditTrailCheck(db);
            const bool seals = SealCheck(db);
            ok = whole && references && audit && seals;
            if (!anchorFile.isEmpty())
                ok = AnchorCheck(db, anchorFile, described, ok) && ok;
        }
    } catch (const VolumetraError &error) {
        std::fprintf(stderr, "The database cannot be read: %s\n", qPrintable(error.message()));
    }
    Database::Close(connection);
    Print(ok ? QStringLiteral("Verdict: ok") : QStringLiteral("Verdict: PROBLEMS FOUND"));
    return ok ? 0 : 1;
}

} // namespace VerifyCommand
