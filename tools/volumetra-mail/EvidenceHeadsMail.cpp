#include "EvidenceHeadsMail.h"

#include "db/Sql.h"

#include <QSet>
#include <QSqlQuery>

namespace EvidenceHeadsMail {

namespace {
const QString kSentKey = QStringLiteral("evidence.heads.mailed");

QString T(int language, const char *english, const char *german) {
    return QString::fromUtf8(language == 2 ? german : english);
}
} // namespace

MailMessage Compose(const MailAddress &from, const MailAddress &to, int reportLanguage,
                    const EvidenceAnchor::Heads &heads, const QString &databaseName) {
    const int l = reportLanguage;
    MailMessage message;
    message.from = from;
    message.to = to;
    message.subject =
        T(l, "Volumetra: the newest records, for comparison", "Volumetra: die neuesten Eintr\u00e4ge, zum Vergleich");
    const QString none = QStringLiteral("-");
    QStringList lines;
    lines << T(l, "Hello %1,", "Guten Tag %1,").arg(to.name.isEmpty() ? to.address : to.name) << QString()
          << T(l, "the newest records of the Volumetra database %1 are:",
               "die neuesten Eintr\u00e4ge der Volumetra-Datenbank %1 sind:")
                 .arg(databaseName)
          << QString()
          << T(l, "Audit trail: entry number %1, hash %2", "Audit-Trail: Eintrag Nr. %1, Hash %2")
                 .arg(heads.auditNumber)
                 .arg(heads.auditNumber > 0 ? heads.auditHash : none)
          << T(l, "Check seals: seal number %1, hash %2", "Pr\u00fcfsiegel: Siegel Nr. %1, Hash %2")
                 .arg(heads.sealNumber)
                 .arg(heads.sealNumber > 0 ? heads.sealHash : none)
          << QString()
          << T(l,
               "Please keep this message. A later one must show at least these numbers with these same "
               "hashes (\"volumetra-db verify\" shows the hash of any number); lower numbers or other hashes "
               "mean that records were deleted or rewritten.",
               "Bitte bewahren Sie diese Nachricht auf. Eine sp\u00e4tere muss mindestens diese Nummern mit "
               "denselben Hashes zeigen; kleinere Nummern oder andere Hashes bedeuten, dass Eintr\u00e4ge "
               "gel\u00f6scht oder umgeschrieben wurden.")
          << QString()
          << T(l, "This message was sent automatically by Volumetra.",
               "Diese Nachricht wurde von Volumetra automatisch versandt.");
    message.text = lines.join('\n') + '\n';
    return message;
}

QList<MailAddress> Recipients(const QSqlDatabase &db) {
    QList<MailAddress> recipients;
    QSet<QString> seen;
    QSqlQuery admins = Sql::Exec(db, QStringLiteral("SELECT o.Name, o.Email FROM department d JOIN operator o ON "
                                                    "o.id = d.fk_admin WHERE d.Active <> 0 AND o.Active <> 0 "
                                                    "ORDER BY d.Deparment, d.id"));
    while (admins.next()) {
        const QString address = admins.value(1).toString().trimmed();
        if (!MailMessage::IsValidAddress(address) || seen.contains(address.toLower()))
            continue;
        seen.insert(address.toLower());
        recipients.append({admins.value(0).toString().trimmed(), address});
    }
    return recipients;
}

bool Due(const QSqlDatabase &db, const QDate &today) {
    const QDate last = QDate::fromString(
        Sql::Scalar(db, QStringLiteral("SELECT \"value\" FROM config WHERE \"key\" = ?"), {kSentKey}).toString(),
        Qt::ISODate);
    return !last.isValid() || last.daysTo(today) >= kIntervalDays || last > today;
}

void RecordSent(const QSqlDatabase &db, const QDate &today) {
    Sql::Transaction transaction(db);
    const QString day = today.toString(Qt::ISODate);
    if (Sql::Exec(db, QStringLiteral("UPDATE config SET \"value\" = ? WHERE \"key\" = ?"), {day, kSentKey})
            .numRowsAffected() == 0)
        Sql::Exec(db, QStringLiteral("INSERT INTO config (\"key\", \"value\") VALUES (?, ?)"), {kSentKey, day});
    transaction.commit();
}

} // namespace EvidenceHeadsMail
