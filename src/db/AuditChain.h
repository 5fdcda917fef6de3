// The audit trail as evidence: every entry written by this version carries a running number, the
// hash of the entry before it and its own SHA-256 hash over its fields and that link, so a changed,
// reordered, inserted or deleted entry breaks the chain where it happened. Entries written before
// the chain existed are linked by the schema upgrade, so every entry has a link: an entry without
// one, or a chain whose links were stripped, is broken.
#pragma once

#include <QSqlDatabase>
#include <QString>

namespace AuditChain {
// Links the entry just inserted to the newest linked one. Must run in the same write transaction
// as the insert: the insert holds the write lock, so no other workstation can link an entry to the
// same predecessor (the running number is also unique in the table).
void Link(const QSqlDatabase &db, qint64 entryId);

// Links the entries written before the chain: the whole trail is linked anew in the order of its
// entry ids, provided the existing links hold (a broken chain is left as it is, for Verify to
// report). Returns the number of entries that had no link.
int LinkUnchained(const QSqlDatabase &db);

struct Result {
    int chained = 0;           // linked entries checked
    qint64 brokenEntryId = -1; // the first entry where the chain breaks; -1 when it holds
    QString problem;           // what is wrong there, for a person to read
    qint64 headNumber = 0;     // the newest entry's number and hash
    QString headHash;
    bool intact() const { return brokenEntryId < 0; }
};
// Walks the whole trail in the order of its entry ids.
Result Verify(const QSqlDatabase &db);
} // namespace AuditChain
