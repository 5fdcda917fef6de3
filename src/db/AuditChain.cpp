/*
 * Keeps the audit trail as a hash chain. Link gives a newly inserted entry the next running
 * number, the hash of the entry holding the highest number, and a SHA-256 hash that EntryHash
 * computes over that number, that link and the entry's fields in kFields order. Walk reads the
 * trail again in id order and recomputes each hash, stopping at the first entry whose hash, number
 * or link does not fit. Verify runs it strictly, while LinkUnchained runs it in legacy mode and,
 * if the links it found hold, numbers and hashes the whole trail again from 1.
 */
#include "AuditChain.h"

#include "Sql.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QSqlRecord>

namespace AuditChain {

namespace {
// The columns a link covers, in this order. Changing the list changes every hash: old entries
// would then read as changed.
const char kFields[] = "id, Kat, RefNr, Datum, Vis, field_name, OldVal, NewVal, TrialText";

// Example: the text "ab" adds the bytes 01 00 00 00 02 'a' 'b', the length as four big-endian
// bytes, and a null value adds the single byte 00. Numbers go in through their text form, so 12
// adds 01 00 00 00 02 '1' '2'.
void AddValue(QCryptographicHash &hash, const QVariant &value) {
    // A marker and a length before each value, so no shift of text between fields gives the
    // same bytes, and null stays apart from an empty text.
    if (value.isNull()) {
        hash.addData(QByteArrayView("\0", 1));
        return;
    }
    const QByteArray bytes = value.toString().toUtf8();
    const quint32 size = quint32(bytes.size());
    const char head[5] = {'\1', char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    hash.addData(QByteArrayView(head, 5));
    hash.addData(bytes);
}

// Hashes a fixed prefix, then the running number, then the previous hash, then every value of the
// record in its column order. The record must therefore hold exactly the kFields columns, as Entry
// and the SELECT in LinkUnchained provide.
QString EntryHash(const QSqlRecord &entry, qint64 number, const QString &previous) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView("volumetra audit 1"));
    AddValue(hash, number);
    AddValue(hash, previous);
    for (int i = 0; i < entry.count(); ++i)
        AddValue(hash, entry.value(i));
    return QString::fromLatin1(hash.result().toHex());
}

// Strips the three link columns from a row that was read with them, so the hash covers the same
// fields in Link, Walk and LinkUnchained.
QSqlRecord Entry(const QSqlQuery &query) {
    QSqlRecord record = query.record();
    for (const char *link : {"chain_seq", "chain_prev", "chain_hash"})
        record.remove(record.indexOf(QLatin1String(link)));
    return record;
}
} // namespace

// Reads the current head of the chain, the highest number rather than the newest id, and numbers
// the new entry one above it. On an empty chain the entry gets number 1 and an empty previous
// hash. If the id is not in the table, nothing is written.
void Link(const QSqlDatabase &db, qint64 entryId) {
    QSqlQuery previous = Sql::Exec(db, QStringLiteral("SELECT chain_seq, chain_hash FROM audit_trail "
                                                      "WHERE chain_seq IS NOT NULL ORDER BY chain_seq DESC LIMIT 1"));
    qint64 number = 1;
    QString previousHash;
    if (previous.next()) {
        number = previous.value(0).toLongLong() + 1;
        previousHash = previous.value(1).toString();
    }
    QSqlQuery entry = Sql::Exec(
        db, QStringLiteral("SELECT %1, chain_seq, chain_prev, chain_hash FROM audit_trail WHERE id = ?").arg(kFields),
        {entryId});
    if (!entry.next())
        return;
    Sql::Exec(db, QStringLiteral("UPDATE audit_trail SET chain_seq = ?, chain_prev = ?, chain_hash = ? WHERE id = ?"),
              {number, previousHash, EntryHash(Entry(entry), number, previousHash), entryId});
}

namespace {
// The walk of Verify; with legacy, entries without a link before the first linked one are
// counted, not refused (the state of a trail that the upgrade is about to link).
Result Walk(const QSqlDatabase &db, bool legacy, int *unchained) {
    // Each check below returns on the first failure, so chained counts only the entries before the
    // break, and the head fields stay at their defaults.
    Result result;
    QSqlQuery entries = Sql::Exec(
        db, QStringLiteral("SELECT %1, chain_seq, chain_prev, chain_hash FROM audit_trail ORDER BY id").arg(kFields));
    bool linked = false; // a linked entry has been seen
    qint64 lastNumber = 0;
    qint64 lastId = -1;
    QString lastHash;
    auto broken = [&](qint64 id, const QString &problem) {
        result.brokenEntryId = id;
        result.problem = problem;
        return result;
    };
    while (entries.next()) {
        const qint64 id = entries.value(QStringLiteral("id")).toLongLong();
        const QVariant number = entries.value(QStringLiteral("chain_seq"));
        const QString previous = entries.value(QStringLiteral("chain_prev")).toString();
        const QString hash = entries.value(QStringLiteral("chain_hash")).toString();
        // An entry counts as unlinked when its number is null or its hash is empty. In legacy mode
        // only a run of these at the start of the trail is tolerated; one after a linked entry
        // still breaks the chain.
        if (number.isNull() || hash.isEmpty()) {
            if (legacy && !linked) {
                ++*unchained;
                continue;
            }
            if (!linked)
                return broken(id, QStringLiteral("entry %1 has no link: it was inserted before the chain's start, or "
                                                 "the links were removed")
                                      .arg(id));
            return broken(id, QStringLiteral("entry %1 has no link although it follows linked entries: it was "
                                             "inserted afterwards or its link was removed")
                                  .arg(id));
        }
        const qint64 n = number.toLongLong();
        // The hash is checked first, so an edited number or link shows up as a changed entry,
        // since both are hashed along with the fields.
        if (EntryHash(Entry(entries), n, previous) != hash)
            return broken(id, QStringLiteral("entry %1 (number %2) was changed after it was written").arg(id).arg(n));
        // The first linked entry must be number 1 with no predecessor. Example: if it carries
        // number 4, numbers 1 to 3 are reported missing.
        if (!linked && (n != 1 || !previous.isEmpty()))
            return broken(
                id, QStringLiteral("the entries before entry %1 (numbers 1 to %2) are missing").arg(id).arg(n - 1));
        // Numbers must rise by exactly one in id order. With lastNumber 4, a 4 or lower is a
        // reordering, and a 7 means 5 to 6 were deleted.
        if (linked && n <= lastNumber)
            return broken(id, QStringLiteral("entry %1 (number %2) stands after number %3: the order was changed")
                                  .arg(id)
                                  .arg(n)
                                  .arg(lastNumber));
        if (linked && n > lastNumber + 1)
            return broken(id, QStringLiteral("entries were deleted before entry %1 (numbers %2 to %3 are missing)")
                                  .arg(id)
                                  .arg(lastNumber + 1)
                                  .arg(n - 1));
        // The break is charged to the predecessor, since its stored hash no longer matches the one
        // its successor recorded.
        if (linked && previous != lastHash)
            return broken(lastId,
                          QStringLiteral("entry %1 (number %2) was changed or replaced after entry %3 was linked to it")
                              .arg(lastId)
                              .arg(lastNumber)
                              .arg(id));
        linked = true;
        lastNumber = n;
        lastId = id;
        lastHash = hash;
        ++result.chained;
    }
    result.headNumber = lastNumber;
    result.headHash = lastHash;
    return result;
}
} // namespace

// Strict walk: the counter is never touched because legacy is false.
Result Verify(const QSqlDatabase &db) { return Walk(db, false, nullptr); }

int LinkUnchained(const QSqlDatabase &db) {
    int unchained = 0;
    // Returns the count without writing anything when the walk finds a break or no unlinked entry.
    if (!Walk(db, true, &unchained).intact() || unchained == 0)
        return unchained;
    // Numbers are unique: the existing links make room before the trail is numbered again.
    Sql::Exec(db, QStringLiteral("UPDATE audit_trail SET chain_seq = -chain_seq WHERE chain_seq IS NOT NULL"));
    // With the old numbers 1 to 3 now -1 to -3, every entry, linked or not, is numbered again from
    // 1 in id order, and each hash becomes the next entry's link.
    QSqlQuery entries = Sql::Exec(db, QStringLiteral("SELECT %1 FROM audit_trail ORDER BY id").arg(kFields));
    qint64 number = 0;
    QString previous = QStringLiteral("");
    QList<QVariantList> links;
    // All links are computed before any update, so the result set is read in full before the table
    // changes.
    while (entries.next()) {
        const QString hash = EntryHash(entries.record(), ++number, previous);
        // The list order matches the UPDATE's placeholders: number, previous hash, hash, then the
        // id, which is the first kFields column.
        links.append({number, previous, hash, entries.value(0)});
        previous = hash;
    }
    for (const QVariantList &link : links)
        Sql::Exec(db,
                  QStringLiteral("UPDATE audit_trail SET chain_seq = ?, chain_prev = ?, chain_hash = ? WHERE id = ?"),
                  link);
    return unchained;
}

} // namespace AuditChain
