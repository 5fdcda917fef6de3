/*
 * Seals each finished pipette check so that later changes to it can be detected. Seal hashes three
 * parts of the check, its row, its channel results and its weighings, into separate digests. It
 * also records the method limits as text and the head of the audit chain, then writes a seal row
 * whose own hash covers the previous seal's hash, so the seals form a numbered chain. Verify walks
 * that chain in number order, recomputes every hash and digest from the current tables, checks the
 * method limits and the audit entry each seal saw, and finally reports any finished check that has
 * no seal.
 */
#include "CheckSeal.h"

#include "DbDate.h"
#include "Sql.h"
#include "base/Clock.h"
#include "base/Services.h"
#include "base/VolumetraError.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <cstdio>

namespace CheckSeal {

namespace {

// The kind decides how a value is turned into bytes and which letter marks it; the column's kind,
// not the type the database returns, decides this.
enum class Kind { Integer, Number, Text, Date };
struct Column {
    const char *name;
    Kind kind;
};

// Version 1 of the sealed bytes. These lists are the definition: changing one changes every seal
// made with it, so a new field goes into a new version, never into these.
const Column kCheckColumns[] = {
    {"id", Kind::Integer},
    {"fk_pipette", Kind::Integer},
    {"\"number\"", Kind::Integer},
    {"\"timestamp\"", Kind::Date},
    {"fk_operator", Kind::Integer},
    {"fk_method", Kind::Integer},
    {"fk_sop", Kind::Integer},
    {"fk_balance", Kind::Integer},
    {"balance_connected", Kind::Integer},
    {"fk_env_sensor", Kind::Integer},
    {"fk_tip", Kind::Integer},
    {"tip_lot_no", Kind::Text},
    {"fk_check_status", Kind::Integer},
};
// Names in double quotes are quoted identifiers and go unchanged into the SELECT lists.
const Column kResultColumns[] = {
    {"id", Kind::Integer},
    {"fk_pipette_check", Kind::Integer},
    {"test_volume_no", Kind::Integer},
    {"test_volume", Kind::Number},
    {"channel", Kind::Integer},
    {"\"timestamp\"", Kind::Date},
    {"raw_mean", Kind::Number},
    {"volume_mean", Kind::Number},
    {"volume_sd", Kind::Number},
    {"accuracy", Kind::Number},
    {"accuracy_spec", Kind::Number},
    {"\"precision\"", Kind::Number},
    {"precision_spec", Kind::Number},
    {"passed", Kind::Integer},
    {"uncertainty", Kind::Number},
};
const Column kWeighingColumns[] = {
    {"id", Kind::Integer},
    {"fk_channel_result", Kind::Integer},
    {"measurement_no", Kind::Integer},
    {"\"timestamp\"", Kind::Date},
    {"mass_raw", Kind::Text},
    {"mass_mg", Kind::Number},
    {"temperature", Kind::Number},
    {"pressure", Kind::Number},
    {"humidity", Kind::Number},
    {"conversion_factor", Kind::Number},
    {"volume_ul", Kind::Number},
};
// Method columns go into no digest; MethodLimits renders them as readable text stored in the seal,
// so a later change of the method's limits can be detected.
const Column kMethodColumns[] = {
    {"Methodnam", Kind::Text},        {"no_of_measurements", Kind::Integer}, {"no_of_volumes", Kind::Integer},
    {"volume_1", Kind::Number},       {"accuracy_1", Kind::Number},          {"precision_1", Kind::Number},
    {"volume_2", Kind::Number},       {"accuracy_2", Kind::Number},          {"precision_2", Kind::Number},
    {"volume_3", Kind::Number},       {"accuracy_3", Kind::Number},          {"precision_3", Kind::Number},
    {"volume_4", Kind::Number},       {"accuracy_4", Kind::Number},          {"precision_4", Kind::Number},
    {"decision_rule", Kind::Integer},
};

// Joins the names with commas and puts the prefix before each. Example: with prefix "r." the
// weighing list starts "r.id, r.fk_channel_result", which keeps these columns apart from the
// joined channel_result, which also has id and timestamp columns.
template <std::size_t N> QString ColumnList(const Column (&columns)[N], const QString &prefix = QString()) {
    QStringList names;
    for (const Column &column : columns)
        names << prefix + QString::fromLatin1(column.name);
    return names.join(QStringLiteral(", "));
}

// A value's sealed bytes: its kind, the length of its text form, the text form.
QByteArray ValueBytes(const QVariant &value, Kind kind) {
    // A null value is the single byte N with no length, which no other value produces, since every
    // other encoding is at least five bytes.
    if (value.isNull())
        return QByteArray("N", 1);
    QByteArray text;
    char letter = 'T';
    switch (kind) {
    case Kind::Integer:
        letter = 'I';
        text = QByteArray::number(value.toLongLong());
        break;
    // %.17g gives enough digits for the double to read back exactly. Example: 0.1 becomes
    // 0.10000000000000001, so a stored value that differs in its last bit changes the digest.
    case Kind::Number: {
        letter = 'R';
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.17g", value.toDouble());
        text = buffer;
        break;
    }
    case Kind::Date: {
        // A date that DbDate cannot read is still sealed, as its text under the letter T, so it
        // stays in the digest.
        const QDateTime date = DbDate::FromVariant(value);
        if (date.isValid()) {
            letter = 'D';
            text = date.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toUtf8();
        } else {
            text = value.toString().toUtf8();
        }
        break;
    }
    case Kind::Text:
        text = value.toString().toUtf8();
        break;
    }
    // Example: the integer 42 gives I 00 00 00 02 '4' '2'.
    const quint32 size = quint32(text.size());
    const char head[5] = {letter, char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    return QByteArray(head, 5) + text;
}

// The digest of one part of a check: its rows in order, each value as above.
template <std::size_t N>
QString PartDigest(const QSqlDatabase &db, const char *part, const Column (&columns)[N], const QString &statement,
                   int checkId) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The part name goes into the prefix, so the same rows hashed as another part give a different
    // digest.
    hash.addData(QByteArray("volumetra seal 1 ") + part);
    QSqlQuery rows = Sql::Exec(db, statement, {checkId});
    qint64 count = 0;
    while (rows.next()) {
        // A newline starts each row, and the row count closes the digest. A part with no rows
        // still gives a digest, made of the prefix and the count 0.
        hash.addData(QByteArrayView("\n", 1));
        // Values are taken by position, so the statement's columns must come in the order of
        // columns; each caller builds the statement with ColumnList over the same array.
        for (int i = 0; i < int(N); ++i)
            hash.addData(ValueBytes(Sql::Value(rows, i), columns[i].kind));
        ++count;
    }
    hash.addData(ValueBytes(count, Kind::Integer));
    return QString::fromLatin1(hash.result().toHex());
}

struct Digests {
    bool checkFound = false;
    QString check, results, weighings;
};

Digests PartDigests(const QSqlDatabase &db, int checkId) {
    Digests d;
    // Whether the check row exists is asked separately, because a missing row still yields a valid
    // digest of zero rows.
    d.checkFound =
        Sql::Scalar(db, QStringLiteral("SELECT count(*) FROM pipette_check WHERE id = ?"), {checkId}).toInt() > 0;
    d.check =
        PartDigest(db, "check", kCheckColumns,
                   QStringLiteral("SELECT %1 FROM pipette_check WHERE id = ?").arg(ColumnList(kCheckColumns)), checkId);
    d.results = PartDigest(db, "results", kResultColumns,
                           QStringLiteral("SELECT %1 FROM channel_result WHERE fk_pipette_check = ? ORDER BY id")
                               .arg(ColumnList(kResultColumns)),
                           checkId);
    // Weighings reach the check through their channel result and are ordered by their own id.
    d.weighings = PartDigest(db, "weighings", kWeighingColumns,
                             QStringLiteral("SELECT %1 FROM raw_data r JOIN channel_result c ON c.id = "
                                            "r.fk_channel_result WHERE c.fk_pipette_check = ? ORDER BY r.id")
                                 .arg(ColumnList(kWeighingColumns, QStringLiteral("r."))),
                             checkId);
    return d;
}

// The limits a check was judged by, as readable text: its method's name, weighings, test volumes,
// each volume with its inaccuracy and imprecision limits, and the decision rule.
QString MethodLimits(const QSqlDatabase &db, qint64 methodId) {
    QSqlQuery row =
        Sql::Exec(db, QStringLiteral("SELECT %1 FROM method WHERE id = ?").arg(ColumnList(kMethodColumns)), {methodId});
    // An unknown method gives an empty text.
    if (!row.next())
        return QString();
    QStringList parts;
    for (int i = 0; i < int(std::size(kMethodColumns)); ++i) {
        // Example: the integer 10 encodes as I, four length bytes and "10", so the part reads
        // no_of_measurements=10. A null column is the one-byte N and shows as "-", while an empty
        // text keeps its five-byte head and shows as nothing after the equals sign.
        const QByteArray bytes = ValueBytes(Sql::Value(row, i), kMethodColumns[i].kind);
        // Readable: the text form after the kind and length; a null stays "-".
        parts << QStringLiteral("%1=%2").arg(QString::fromLatin1(kMethodColumns[i].name),
                                             bytes.size() > 1 ? QString::fromUtf8(bytes.mid(5)) : QStringLiteral("-"));
    }
    return parts.join(QStringLiteral("; "));
}

// Texts go in as texts, never as NULL.
QString Text(const QString &text) { return text.isNull() ? QStringLiteral("") : text; }

// The seal row as it is written and read: what the seal states, the three digests, the link to the
// previous seal and its own hash.
struct SealRow {
    qint64 id = 0, number = 0, checkId = 0, checkNumber = 0, auditNumber = 0;
    int version = 0;
    QString pipette, sealedAt, limits, auditHash, check, results, weighings, previous, hash;
};

// The column order of a seal row; ReadSeal reads these by position, 0 to 14.
const char kSealColumns[] = "id, seal_seq, seal_version, fk_pipette_check, check_number, pipette_name, sealed_at, "
                            "judged_limits, audit_seq, audit_hash, check_digest, results_digest, weighings_digest, "
                            "seal_prev, seal_hash";

// Passing the texts through Text makes a NULL read back as an empty string, the same value Seal
// hashed, so the recomputed hash matches.
SealRow ReadSeal(const QSqlQuery &q) {
    SealRow s;
    s.id = q.value(0).toLongLong();
    s.number = q.value(1).toLongLong();
    s.version = q.value(2).toInt();
    s.checkId = q.value(3).toLongLong();
    s.checkNumber = q.value(4).toLongLong();
    s.pipette = Text(q.value(5).toString());
    s.sealedAt = q.value(6).toString();
    s.limits = Text(q.value(7).toString());
    s.auditNumber = q.value(8).toLongLong();
    s.auditHash = Text(q.value(9).toString());
    s.check = q.value(10).toString();
    s.results = q.value(11).toString();
    s.weighings = q.value(12).toString();
    s.previous = Text(q.value(13).toString());
    s.hash = q.value(14).toString();
    return s;
}

// The seal over the digests and everything the seal row states, chained to the seal before.
QString SealHash(const SealRow &s) {
    // Every field goes through ValueBytes, so each carries its kind and length. Verify checks the
    // version on its own, before this hash.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView("volumetra seal 1"));
    hash.addData(ValueBytes(s.number, Kind::Integer));
    hash.addData(ValueBytes(s.previous, Kind::Text));
    hash.addData(ValueBytes(s.checkId, Kind::Integer));
    hash.addData(ValueBytes(s.checkNumber, Kind::Integer));
    hash.addData(ValueBytes(s.pipette, Kind::Text));
    hash.addData(ValueBytes(s.sealedAt, Kind::Text));
    hash.addData(ValueBytes(s.limits, Kind::Text));
    hash.addData(ValueBytes(s.auditNumber, Kind::Integer));
    hash.addData(ValueBytes(s.auditHash, Kind::Text));
    hash.addData(ValueBytes(s.check, Kind::Text));
    hash.addData(ValueBytes(s.results, Kind::Text));
    hash.addData(ValueBytes(s.weighings, Kind::Text));
    return QString::fromLatin1(hash.result().toHex());
}

QString CheckName(qint64 checkNumber, const QString &pipette) {
    return QStringLiteral("check %1 of pipette %2").arg(checkNumber).arg(pipette);
}
} // namespace

// A check is sealed only once: if a seal for it exists, nothing is written.
void Seal(const QSqlDatabase &db, int checkId) {
    if (Sql::Scalar(db, QStringLiteral("SELECT count(*) FROM check_seal WHERE fk_pipette_check = ?"), {checkId})
            .toInt() > 0)
        return;
    QSqlQuery check = Sql::Exec(db,
                                QStringLiteral("SELECT c.\"number\", p.name_serial_no, c.fk_method, c.fk_check_status "
                                               "FROM pipette_check c LEFT JOIN pipette p ON p.id = c.fk_pipette "
                                               "WHERE c.id = ?"),
                                {checkId});
    if (!check.next())
        throw EDatabaseError(QStringLiteral("Check %1 cannot be sealed: it is not in the database.").arg(checkId));
    const int status = check.value(3).toInt();
    // Only statuses 2 to 4 are sealed, the same set that SealUnsealed and Verify treat as
    // finished.
    if (status < 2 || status > 4)
        throw EDatabaseError(QStringLiteral("Check %1 cannot be sealed: it is not finished.").arg(checkId));
    SealRow s;
    s.version = CurrentVersion;
    // These are empty texts, not null strings, so the first seal's link and a missing audit head
    // hash the same way when Verify reads them back.
    s.previous = s.auditHash = QStringLiteral("");
    s.checkId = checkId;
    s.checkNumber = check.value(0).toLongLong();
    s.pipette = Text(check.value(1).toString());
    s.limits = Text(MethodLimits(db, check.value(2).toLongLong()));
    s.sealedAt = DbDate::ToText(Services::clock().now());
    // The previous seal is the one with the highest number. The first seal gets number 1 and an
    // empty link.
    QSqlQuery previous =
        Sql::Exec(db, QStringLiteral("SELECT seal_seq, seal_hash FROM check_seal ORDER BY seal_seq DESC LIMIT 1"));
    s.number = 1;
    if (previous.next()) {
        s.number = previous.value(0).toLongLong() + 1;
        s.previous = Text(previous.value(1).toString());
    }
    // The seal records the audit chain's head at sealing time. With no linked audit entry the
    // number stays 0, and Verify then skips the audit check.
    QSqlQuery audit = Sql::Exec(db, QStringLiteral("SELECT chain_seq, chain_hash FROM audit_trail WHERE chain_seq IS "
                                                   "NOT NULL ORDER BY chain_seq DESC LIMIT 1"));
    if (audit.next()) {
        s.auditNumber = audit.value(0).toLongLong();
        s.auditHash = Text(audit.value(1).toString());
    }
    const Digests d = PartDigests(db, checkId);
    s.check = d.check;
    s.results = d.results;
    s.weighings = d.weighings;
    // The hash is computed last, over the finished row, and the same values go into the INSERT.
    s.hash = SealHash(s);
    Sql::Exec(db,
              QStringLiteral("INSERT INTO check_seal (seal_seq, seal_version, fk_pipette_check, check_number, "
                             "pipette_name, sealed_at, judged_limits, audit_seq, audit_hash, check_digest, "
                             "results_digest, weighings_digest, seal_prev, seal_hash) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              {s.number, s.version, s.checkId, s.checkNumber, Text(s.pipette), s.sealedAt, Text(s.limits),
               s.auditNumber, Text(s.auditHash), s.check, s.results, s.weighings, Text(s.previous), s.hash});
}

int SealUnsealed(const QSqlDatabase &db) {
    QSqlQuery unsealed = Sql::Exec(db, QStringLiteral("SELECT c.id FROM pipette_check c WHERE c.fk_check_status IN "
                                                      "(2, 3, 4) AND NOT EXISTS (SELECT 1 FROM check_seal s WHERE "
                                                      "s.fk_pipette_check = c.id) ORDER BY c.id"));
    // The ids are collected in full before sealing, while each Seal runs its own queries and
    // inserts. Checks are sealed in id order, so their seal numbers rise with the check id.
    QList<int> ids;
    while (unsealed.next())
        ids << unsealed.value(0).toInt();
    for (int id : ids)
        Seal(db, id);
    return int(ids.size());
}

Stamp Of(const QSqlDatabase &db, int checkId) {
    Stamp stamp;
    QSqlQuery q = Sql::Exec(
        db,
        QStringLiteral("SELECT seal_seq, seal_hash, audit_seq, audit_hash FROM check_seal WHERE fk_pipette_check = ?"),
        {checkId});
    // For a check without a seal, the stamp keeps its defaults.
    if (q.next()) {
        stamp.sealNumber = q.value(0).toLongLong();
        stamp.sealHash = q.value(1).toString();
        stamp.auditNumber = q.value(2).toLongLong();
        stamp.auditHash = q.value(3).toString();
    }
    return stamp;
}

// Returns the first 16 characters in groups of four. Example: "0123456789abcdef..." gives "0123
// 4567 89ab cdef"; a shorter hash gives fewer groups, and an empty one gives an empty text.
QString ShortForm(const QString &hash) {
    QStringList groups;
    for (int i = 0; i < 16 && i < hash.size(); i += 4)
        groups << hash.mid(i, 4);
    return groups.join(' ');
}

Result Verify(const QSqlDatabase &db) {
    Result result;
    // Seals are walked by number, not by id. Each check returns at the first broken seal, and
    // sealed counts only the seals before it.
    QSqlQuery seals = Sql::Exec(db, QStringLiteral("SELECT %1 FROM check_seal ORDER BY seal_seq").arg(kSealColumns));
    qint64 lastNumber = 0;
    QString lastHash;
    auto broken = [&](const SealRow &s, const QString &problem) {
        result.brokenCheckId = s.checkId;
        result.brokenSeal = s.number;
        result.problem = problem;
        return result;
    };
    // The audit trail's head as each seal saw it must still stand in the trail.
    auto auditHashAt = [&](qint64 number) {
        return Sql::Scalar(db, QStringLiteral("SELECT chain_hash FROM audit_trail WHERE chain_seq = ?"), {number});
    };
    while (seals.next()) {
        const SealRow s = ReadSeal(seals);
        const QString name = CheckName(s.checkNumber, s.pipette);
        // The version is checked before the hash, because the hash layout is that of version 1.
        if (s.version != 1)
            return broken(s, QStringLiteral("seal %1 (%2) has version %3, which this program does not know")
                                 .arg(s.number)
                                 .arg(name)
                                 .arg(s.version));
        if (SealHash(s) != s.hash)
            return broken(s, QStringLiteral("seal %1 (%2) was changed after it was written").arg(s.number).arg(name));
        // lastNumber starts at 0, so the first seal must be number 1. Example: after seal 5, a 5
        // or lower is a change of order, and an 8 means 6 to 7 were deleted.
        if (s.number != lastNumber + 1) {
            if (s.number <= lastNumber)
                return broken(s, QStringLiteral("seal %1 (%2) stands after seal %3: the order was changed")
                                     .arg(s.number)
                                     .arg(name)
                                     .arg(lastNumber));
            return broken(s, QStringLiteral("seals %1 to %2 before seal %3 (%4) were deleted")
                                 .arg(lastNumber + 1)
                                 .arg(s.number - 1)
                                 .arg(s.number)
                                 .arg(name));
        }
        // For seal 1 lastHash is empty and must match the stored empty link.
        if (s.previous != lastHash)
            return broken(s, QStringLiteral("seal %1 (%2) is not linked to seal %3: one of them was replaced")
                                 .arg(s.number)
                                 .arg(name)
                                 .arg(lastNumber));
        // The check is digested again from the current tables. Each differing part is named, so
        // one message can list several.
        const Digests d = PartDigests(db, int(s.checkId));
        if (!d.checkFound)
            return broken(s, QStringLiteral("%1 was deleted (seal %2)").arg(name).arg(s.number));
        QStringList differs;
        if (d.check != s.check)
            differs << QStringLiteral("its record (status, date, pipette, operator, method, balance, tip)");
        if (d.results != s.results)
            differs << QStringLiteral("its channel results");
        if (d.weighings != s.weighings)
            differs << QStringLiteral("its weighings or their environment");
        if (!differs.isEmpty())
            return broken(s, QStringLiteral("%1 differs from its seal %2: %3")
                                 .arg(name)
                                 .arg(s.number)
                                 .arg(differs.join(QStringLiteral(", "))));
        // Checks that the audit entry the seal recorded still carries the same hash, so rewriting
        // or deleting audit entries after sealing is caught. A seal made with no linked audit
        // entry (number 0) is not checked.
        if (s.auditNumber > 0 && auditHashAt(s.auditNumber).toString() != s.auditHash)
            return broken(s, QStringLiteral("the audit trail no longer holds entry number %1 as seal %2 (%3) saw it: "
                                            "audit entries were deleted or rewritten")
                                 .arg(s.auditNumber)
                                 .arg(s.number)
                                 .arg(name));
        // The method may change later, but only through the administration, which audits it.
        QSqlQuery method =
            Sql::Exec(db, QStringLiteral("SELECT fk_method FROM pipette_check WHERE id = ?"), {s.checkId});
        if (method.next()) {
            const qint64 methodId = method.value(0).toLongLong();
            // A change of the method's limits is accepted only when an audit entry with Kat 'M'
            // for this method has a chain number above the one the seal recorded, that is, when it
            // was written after the seal.
            if (MethodLimits(db, methodId) != s.limits) {
                const QString changed =
                    Sql::Scalar(db,
                                QStringLiteral("SELECT count(*) FROM audit_trail WHERE STRCOMP(Kat, 'M', 0) = 0 AND "
                                               "RefNr = ? AND chain_seq > ?"),
                                {methodId, s.auditNumber})
                        .toString();
                if (changed.toInt() == 0)
                    return broken(s, QStringLiteral("the limits of method %1 differ from those %2 was judged by "
                                                    "(seal %3), and no audit entry records a change")
                                         .arg(methodId)
                                         .arg(name)
                                         .arg(s.number));
            }
        }
        lastNumber = s.number;
        lastHash = s.hash;
        ++result.sealed;
    }
    // The head is set only when every seal holds.
    result.headNumber = lastNumber;
    result.headHash = lastHash;
    // Even with an intact seal chain, a finished check without a seal is reported as the break,
    // the first one by check id; brokenSeal keeps its default then.
    QSqlQuery unsealed =
        Sql::Exec(db, QStringLiteral("SELECT c.id, c.\"number\", p.name_serial_no FROM pipette_check c "
                                     "LEFT JOIN pipette p ON p.id = c.fk_pipette WHERE "
                                     "c.fk_check_status IN (2, 3, 4) AND NOT EXISTS (SELECT 1 FROM "
                                     "check_seal s WHERE s.fk_pipette_check = c.id) ORDER BY c.id"));
    if (unsealed.next()) {
        result.brokenCheckId = unsealed.value(0).toLongLong();
        result.problem = QStringLiteral("%1 is finished but has no seal: it was finished outside Volumetra, or its "
                                        "seal was deleted")
                             .arg(CheckName(unsealed.value(1).toLongLong(), unsealed.value(2).toString()));
    }
    return result;
}

} // namespace CheckSeal
