// The seal of a finished check: a SHA-256 hash over what the check was and found (its record with
// its status, its channel results, its weighings with their environment, and the method limits it
// was judged by), chained to the seal before it and naming the audit trail's head at that moment.
// Passed, failed and cancelled checks are sealed in the transaction that finishes them, so a
// later change to any of these rows, a deleted check or a deleted seal is found by Verify.
//
// The sealed bytes are defined once here and versioned: the columns in a fixed order, each value
// as a kind letter and a length before its bytes (integers in decimal, numbers as "%.17g", dates
// as ISO text "yyyy-MM-ddTHH:mm:ss.zzz", texts as UTF-8). A seal keeps the version it was made
// with; a later field joins a new version, and old seals are checked by their own.
#pragma once

#include <QSqlDatabase>
#include <QString>

namespace CheckSeal {
// The version that new seals get.
constexpr int CurrentVersion = 1;

// Seals the finished check unless it is sealed already. Runs inside the caller's write
// transaction, which holds the write lock, so two workstations never seal onto the same predecessor.
void Seal(const QSqlDatabase &db, int checkId);
// Seals every finished check without a seal, oldest first (a database from before the seals).
int SealUnsealed(const QSqlDatabase &db);

// A check's seal as its report prints it; empty when the check has none.
struct Stamp {
    qint64 sealNumber = 0;
    QString sealHash;
    qint64 auditNumber = 0; // the audit trail's head when the check was sealed (0: no entry yet)
    QString auditHash;
    bool valid() const { return sealNumber > 0; }
};
Stamp Of(const QSqlDatabase &db, int checkId);
// A hash in the short form a person compares: its first 16 hex digits in groups of four.
QString ShortForm(const QString &hash);

struct Result {
    int sealed = 0;            // seals checked
    qint64 brokenCheckId = -1; // the first check whose seal or link is wrong; -1 when all hold
    qint64 brokenSeal = -1;    // its seal number, when it has one
    QString problem;           // what differs, naming the check's number and pipette
    qint64 headNumber = 0;     // the newest seal
    QString headHash;
    bool intact() const { return problem.isEmpty(); }
};
// Walks every seal in chain order, recomputes each from the rows it covers, and looks for
// finished checks without a seal.
Result Verify(const QSqlDatabase &db);
} // namespace CheckSeal
