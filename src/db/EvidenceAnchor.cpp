/*
 * Reads the newest head of the audit chain and of the seal chain, and turns them into anchor text
 * and back. It also checks a database against heads that were anchored earlier. Text and ShortText
 * format what Current returns, Parse restores it from a file, and Compare calls Current again to
 * find tails that were cut off or entries that were rewritten.
 */
#include "EvidenceAnchor.h"

#include "CheckSeal.h"
#include "Sql.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace EvidenceAnchor {

Heads Current(const QSqlDatabase &db) {
    // A table with no linked rows leaves its number at 0 and its hash empty; Compare then skips
    // that chain.
    Heads heads;
    QSqlQuery audit = Sql::Exec(db, QStringLiteral("SELECT chain_seq, chain_hash FROM audit_trail WHERE chain_seq IS "
                                                   "NOT NULL ORDER BY chain_seq DESC LIMIT 1"));
    if (audit.next()) {
        heads.auditNumber = audit.value(0).toLongLong();
        heads.auditHash = audit.value(1).toString();
    }
    QSqlQuery seal = Sql::Exec(db, QStringLiteral("SELECT seal_seq, seal_hash FROM check_seal ORDER BY seal_seq DESC "
                                                  "LIMIT 1"));
    if (seal.next()) {
        heads.sealNumber = seal.value(0).toLongLong();
        heads.sealHash = seal.value(1).toString();
    }
    return heads;
}

QString Text(const Heads &heads, const QString &source, const QString &when) {
    // An empty hash is written as "-", which Parse turns back into an empty hash. Each later arg
    // fills the lowest marker still open, so %3 to %6 take the four head values in order.
    return QStringLiteral("volumetra anchor 1\ndatabase %1\nwritten %2\naudit %3 %4\nseals %5 %6\n")
        .arg(source, when)
        .arg(heads.auditNumber)
        .arg(heads.auditHash.isEmpty() ? QStringLiteral("-") : heads.auditHash)
        .arg(heads.sealNumber)
        .arg(heads.sealHash.isEmpty() ? QStringLiteral("-") : heads.sealHash);
}

bool Parse(const QString &text, Heads &heads) {
    const QStringList lines = text.split('\n');
    // Text whose first line is not the expected header is refused at once.
    if (lines.isEmpty() || lines.first().trimmed() != QLatin1String("volumetra anchor 1"))
        return false;
    // A head line is the chain name, its number, and either 64 lowercase hex digits or "-". Other
    // lines, such as the database and the time, are ignored.
    static const QRegularExpression head(QStringLiteral(R"(^(audit|seals) (\d+) ([0-9a-f]{64}|-)\s*$)"));
    int found = 0;
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = head.match(line);
        if (!m.hasMatch())
            continue;
        const qint64 number = m.captured(2).toLongLong();
        const QString hash = m.captured(3) == QLatin1String("-") ? QString() : m.captured(3);
        if (m.captured(1) == QLatin1String("audit")) {
            heads.auditNumber = number;
            heads.auditHash = hash;
        } else {
            heads.sealNumber = number;
            heads.sealHash = hash;
        }
        ++found;
    }
    // True only when exactly two lines matched; if a head line is missing, found stays at 1 and
    // the text is refused.
    return found == 2;
}

QString Compare(const QSqlDatabase &db, const Heads &anchored) {
    QStringList problems;
    const Heads now = Current(db);
    auto compare = [&](const char *what, qint64 number, const QString &hash, qint64 headNow, const QString &statement) {
        // An anchored number of 0 means the chain was empty when the anchor was written, so there
        // is nothing to check.
        if (number <= 0)
            return;
        const QString label = QString::fromLatin1(what);
        // Example: the anchor holds audit 345 but the newest entry now is 340, so the five newest
        // entries are gone; no hash is read in that case.
        if (headNow < number) {
            problems << QStringLiteral("the %1 ends at number %2, but number %3 was there when the anchor was written: "
                                       "its newest records were deleted")
                            .arg(label)
                            .arg(headNow)
                            .arg(number);
            return;
        }
        // The chain may have grown since; only the entry at the anchored number must still carry
        // the anchored hash.
        if (Sql::Scalar(db, statement, {number}).toString() != hash)
            problems << QStringLiteral("number %1 of the %2 is not the one the anchor saw: the %2 was rewritten")
                            .arg(number)
                            .arg(label);
    };
    compare("audit trail", anchored.auditNumber, anchored.auditHash, now.auditNumber,
            QStringLiteral("SELECT chain_hash FROM audit_trail WHERE chain_seq = ?"));
    compare("chain of check seals", anchored.sealNumber, anchored.sealHash, now.sealNumber,
            QStringLiteral("SELECT seal_hash FROM check_seal WHERE seal_seq = ?"));
    return problems.join(QStringLiteral("; "));
}

QString ShortText(const Heads &heads) {
    return QStringLiteral("audit trail %1 %2, check seals %3 %4")
        .arg(heads.auditNumber)
        .arg(heads.auditNumber > 0 ? CheckSeal::ShortForm(heads.auditHash) : QStringLiteral("-"))
        .arg(heads.sealNumber)
        .arg(heads.sealNumber > 0 ? CheckSeal::ShortForm(heads.sealHash) : QStringLiteral("-"));
}

} // namespace EvidenceAnchor
