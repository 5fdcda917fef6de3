// The heads of the two chains (audit trail and check seals) kept outside the database. On a file,
// whoever can write it can also recompute a chain that has no key; what catches a tail cut off or
// a complete re-seal is a head seen earlier and kept elsewhere: an anchor file that
// "volumetra-db verify --anchor" writes and compares, the head mailed to the administrators, the
// seal printed on every check report.
#pragma once

#include <QSqlDatabase>
#include <QString>

namespace EvidenceAnchor {
struct Heads {
    qint64 auditNumber = 0;
    QString auditHash;
    qint64 sealNumber = 0;
    QString sealHash;
};
// The newest linked audit entry and the newest seal, as stored.
Heads Current(const QSqlDatabase &db);

// The anchor file's text, and back; false when the text is not an anchor.
QString Text(const Heads &heads, const QString &source, const QString &when);
bool Parse(const QString &text, Heads &heads);

// Whether the database still holds both anchored heads unchanged (a chain may have grown since).
// Empty when it does; otherwise what is missing or different, for a person to read.
QString Compare(const QSqlDatabase &db, const Heads &anchored);

// The heads in the short form a person compares: "audit trail 345 9f8e 7d6c 5b4a 3928, seals 12 ...".
QString ShortText(const Heads &heads);
} // namespace EvidenceAnchor
