#include "ReminderRun.h"

#include "EvidenceHeadsMail.h"
#include "SmtpCredentials.h"
#include "base/Clock.h"
#include "base/Services.h"
#include "base/Util.h"
#include "base/VolumetraError.h"

#include "db/Sql.h"
#include "db/dpDataModule.h"

#include <QHash>
#include <QLocale>

namespace {
const QString kDateKey = QStringLiteral("sleeper.last.execution.date");
const QString kHostKey = QStringLiteral("sleeper.last.execution.hostname");

struct Person {
    QString initials;
    QString name;
    QString email;
    bool active = false;
};

QString Describe(const MailAddress &to) { return QString::fromUtf8(MailMessage::FormatAddress(to)); }
} // namespace

qsizetype ReminderRun::Reminder::PipetteCount() const {
    qsizetype count = 0;
    for (const ReminderMail::Section &section : sections)
        count += section.rows.size();
    return count;
}

ReminderRun::ReminderRun(Tdp &dp, SmtpSettings connection, QString hostName, Output print, Output printError)
    : m_dp(dp), m_connection(std::move(connection)), m_hostName(std::move(hostName)), m_print(std::move(print)),
      m_printError(std::move(printError)) {}

QList<ReminderRun::Reminder> ReminderRun::Plan(const QSqlDatabase &db, int days, const Output &warn) {
    QHash<int, Person> people;
    QSqlQuery operators = Sql::Exec(db, QStringLiteral("SELECT id, Visum, Name, Email, Active FROM operator"));
    while (operators.next())
        people.insert(operators.value(0).toInt(),
                      {operators.value(1).toString(), operators.value(2).toString(),
                       operators.value(3).toString().trimmed(), operators.value(4).toInt() != 0});
    // Warned about once, however many pipettes they have.
    QSet<int> warned;
    // The address a reminder goes to, or nothing.
    const auto addressOf = [&](int operatorId) -> std::optional<MailAddress> {
        const auto it = people.constFind(operatorId);
        if (it == people.constEnd() || !it->active || it->email.isEmpty())
            return std::nullopt;
        if (!MailMessage::IsValidAddress(it->email)) {
            if (warn && !warned.contains(operatorId))
                warn(QStringLiteral("Operator %1 (%2): the e-mail address \"%3\" is not usable; no reminder for them.")
                         .arg(it->initials, it->name, it->email));
            warned.insert(operatorId);
            return std::nullopt;
        }
        return MailAddress{it->name.trimmed(), it->email};
    };

    // One reminder per address: a person with two operator records, or an administrator who also
    // looks after pipettes of another department, gets a single e-mail.
    QList<Reminder> reminders;
    QHash<QString, qsizetype> byAddress;
    const auto reminderFor = [&](const MailAddress &to) -> Reminder & {
        const QString key = to.address.toLower();
        if (!byAddress.contains(key)) {
            byAddress.insert(key, reminders.size());
            reminders.append({to, {}});
        }
        return reminders[byAddress.value(key)];
    };

    QSqlQuery departments =
        Sql::Exec(db, QStringLiteral("SELECT id, Deparment, fk_admin FROM department WHERE Active <> 0 "
                                     "ORDER BY Deparment, id"));
    while (departments.next()) {
        const int departmentId = departments.value(0).toInt();
        const QString departmentName = departments.value(1).toString();
        const QList<DueList::Row> rows = DueList::Load(db, departmentId, days);
        if (rows.isEmpty())
            continue;
        QString adminKey;
        if (const auto admin = addressOf(departments.value(2).toInt())) {
            reminderFor(*admin).sections.append({departmentName, true, rows});
            adminKey = admin->address.toLower();
        }
        // The operators in the order their first pipette falls due.
        QList<int> order;
        QHash<int, QList<DueList::Row>> assigned;
        for (const DueList::Row &row : rows) {
            if (!assigned.contains(row.operatorId))
                order.append(row.operatorId);
            assigned[row.operatorId].append(row);
        }
        for (int operatorId : order) {
            const auto to = addressOf(operatorId);
            // The administrator's list holds these pipettes already.
            if (!to || to->address.toLower() == adminKey)
                continue;
            reminderFor(*to).sections.append({departmentName, false, assigned.value(operatorId)});
        }
    }
    return reminders;
}

SmtpSettings ReminderRun::StoredServer(const Preferences &p, const SmtpSettings &connection, bool *portOk) {
    SmtpSettings smtp = connection;
    smtp.host = Util::Trim(p.smtpHost);
    smtp.port = Util::Trim(p.smtpPort).toInt(portOk);
    smtp.userName = Util::Trim(p.smtpUserName);
    smtp.password = p.smtpPassword;
    if (smtp.password.isEmpty() && !smtp.userName.isEmpty() && !connection.netrcFile.isEmpty())
        smtp.password = SmtpCredentials::Find(connection.netrcFile, smtp.host, smtp.userName);
    return smtp;
}

bool ReminderRun::ClaimDay(const QSqlDatabase &db, const QDate &today, const QString &hostName, QString *previousDate,
                           QString *previousHost) {
    const QString day = today.toString(Qt::ISODate);
    Sql::Transaction transaction(db);
    // Writing first makes the database serialise concurrent claims: each one sees the one before.
    for (const QString &key : {kDateKey, kHostKey})
        Sql::Exec(db,
                  QStringLiteral("INSERT INTO config (\"key\", \"value\") SELECT ?, ? "
                                 "WHERE NOT EXISTS (SELECT 1 FROM config WHERE \"key\" = ?)"),
                  {key, key == kDateKey ? QStringLiteral("1900-01-01") : QString(), key});
    const QString lastDate =
        Sql::Scalar(db, QStringLiteral("SELECT \"value\" FROM config WHERE \"key\" = ?"), {kDateKey}).toString();
    const QString lastHost =
        Sql::Scalar(db, QStringLiteral("SELECT \"value\" FROM config WHERE \"key\" = ?"), {kHostKey}).toString();
    if (previousDate)
        *previousDate = lastDate;
    if (previousHost)
        *previousHost = lastHost;
    const int claimed =
        Sql::Exec(db, QStringLiteral("UPDATE config SET \"value\" = ? WHERE \"key\" = ? AND \"value\" <> ?"),
                  {day, kDateKey, day})
            .numRowsAffected();
    if (claimed != 1)
        return false;
    Sql::Exec(db, QStringLiteral("UPDATE config SET \"value\" = ? WHERE \"key\" = ?"), {hostName, kHostKey});
    transaction.commit();
    return true;
}

void ReminderRun::ReleaseDay(const QSqlDatabase &db, const QDate &today, const QString &hostName,
                             const QString &previousDate, const QString &previousHost) {
    Sql::Transaction transaction(db);
    const int released =
        Sql::Exec(db,
                  QStringLiteral("UPDATE config SET \"value\" = ? WHERE \"key\" = ? AND \"value\" = ? "
                                 "AND EXISTS (SELECT 1 FROM config WHERE \"key\" = ? AND \"value\" = ?)"),
                  {previousDate, kDateKey, today.toString(Qt::ISODate), kHostKey, hostName})
            .numRowsAffected();
    if (released == 1)
        Sql::Exec(db, QStringLiteral("UPDATE config SET \"value\" = ? WHERE \"key\" = ?"), {previousHost, kHostKey});
    transaction.commit();
}

int ReminderRun::Execute(bool dryRun) {
    m_dp.LoadSettings();
    const Preferences &p = m_dp.CurrentPreferences();
    const QDate today = Services::clock().today();
    if (!p.remindersEnabled) {
        m_print(QStringLiteral("E-mail reminders are not enabled in the preferences; nothing was sent."));
        return 0;
    }
    if (!p.sendOn[today.dayOfWeek() - 1]) {
        m_print(QStringLiteral("No reminders are sent on %1 (see the preferences); nothing was sent.")
                    .arg(QLocale::c().dayName(today.dayOfWeek())));
        return 0;
    }
    bool portOk = false;
    const SmtpSettings smtp = StoredServer(p, m_connection, &portOk);
    const MailAddress from{QStringLiteral("Volumetra"), p.smtpFrom.trimmed()};
    if (smtp.host.isEmpty() || !portOk || !MailMessage::IsValidAddress(from.address)) {
        m_printError(QStringLiteral("The SMTP settings of the preferences are incomplete (host \"%1\", port \"%2\", "
                                    "from address \"%3\"); nothing was sent.")
                         .arg(p.smtpHost, p.smtpPort, p.smtpFrom));
        return 1;
    }

    const QList<Reminder> reminders = Plan(m_dp.connection(), p.reminderLimit, m_printError);
    const QDateTime now = Services::clock().now();
    const QString databaseName = Util::IsBlank(p.location) ? m_hostName : Util::Trim(p.location);
    const bool headsDue = EvidenceHeadsMail::Due(m_dp.connection(), today);
    const EvidenceAnchor::Heads heads = EvidenceAnchor::Current(m_dp.connection());
    if (dryRun) {
        const QString lastDate = m_dp.ReadConfigString(kDateKey, QString());
        if (lastDate == today.toString(Qt::ISODate))
            m_print(QStringLiteral("Reminders were already sent today from %1; a run now would send nothing.")
                        .arg(m_dp.ReadConfigString(kHostKey, QString())));
        for (const Reminder &r : reminders) {
            const MailMessage message =
                ReminderMail::Compose(from, r.to, p.reportLanguage, p.reminderLimit, r.sections);
            m_print(QStringLiteral("To: %1\nSubject: %2\n\n%3").arg(Describe(r.to), message.subject, message.text));
        }
        if (headsDue)
            for (const MailAddress &to : EvidenceHeadsMail::Recipients(m_dp.connection())) {
                const MailMessage message = EvidenceHeadsMail::Compose(from, to, p.reportLanguage, heads, databaseName);
                m_print(QStringLiteral("To: %1\nSubject: %2\n\n%3").arg(Describe(to), message.subject, message.text));
            }
        m_print(QStringLiteral("Dry run: %1 reminder(s) would be sent through %2:%3.")
                    .arg(reminders.size())
                    .arg(smtp.host)
                    .arg(smtp.port));
        return 0;
    }

    QString previousDate, previousHost;
    if (!ClaimDay(m_dp.connection(), today, m_hostName, &previousDate, &previousHost)) {
        m_print(QStringLiteral("Reminders were already sent today (%1) from %2; nothing was sent.")
                    .arg(today.toString(Qt::ISODate), previousHost.isEmpty() ? QStringLiteral("?") : previousHost));
        return 0;
    }
    SmtpClient client(smtp);
    // The chains' heads go out once a week, whether or not anything is due.
    int headsFailed = 0;
    if (headsDue) {
        int headsSent = 0;
        for (const MailAddress &to : EvidenceHeadsMail::Recipients(m_dp.connection())) {
            const MailMessage message = EvidenceHeadsMail::Compose(from, to, p.reportLanguage, heads, databaseName);
            std::optional<SmtpError> error;
            try {
                error = client.Send(from.address, to.address, message.Compose(now));
            } catch (const VolumetraError &e) {
                error = SmtpError{SmtpError::Kind::Message, e.message()};
            }
            if (error) {
                ++headsFailed;
                m_printError(QStringLiteral("Newest records not sent to %1: %2").arg(Describe(to), error->text));
                continue;
            }
            ++headsSent;
            m_print(
                QStringLiteral("Newest records sent to %1 (%2)").arg(Describe(to), EvidenceAnchor::ShortText(heads)));
        }
        if (headsSent > 0)
            EvidenceHeadsMail::RecordSent(m_dp.connection(), today);
    }
    if (reminders.isEmpty()) {
        m_print(QStringLiteral("No pipettes are due within %1 days; no reminder was sent.").arg(p.reminderLimit));
        return headsFailed > 0 ? 1 : 0;
    }

    int sent = 0, failed = 0;
    for (const Reminder &r : reminders) {
        const MailMessage message = ReminderMail::Compose(from, r.to, p.reportLanguage, p.reminderLimit, r.sections);
        std::optional<SmtpError> error;
        try {
            error = client.Send(from.address, r.to.address, message.Compose(now));
        } catch (const VolumetraError &e) {
            error = SmtpError{SmtpError::Kind::Message, e.message()};
        }
        if (!error) {
            ++sent;
            m_print(QStringLiteral("Sent to %1: %2 pipette(s)").arg(Describe(r.to)).arg(r.PipetteCount()));
            continue;
        }
        ++failed;
        m_printError(QStringLiteral("Not sent to %1: %2").arg(Describe(r.to), error->text));
        // The server cannot be reached or refuses this account: every other message would fail the same way.
        if (!error->concernsOneMessage()) {
            failed = int(reminders.size()) - sent;
            break;
        }
    }
    if (sent == 0) {
        ReleaseDay(m_dp.connection(), today, m_hostName, previousDate, previousHost);
        m_printError(QStringLiteral("No reminder was sent; the next run today tries again."));
        return 1;
    }
    m_print(QStringLiteral("Reminders sent: %1, not sent: %2").arg(sent).arg(failed));
    return failed || headsFailed ? 1 : 0;
}
