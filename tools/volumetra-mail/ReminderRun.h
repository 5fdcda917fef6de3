// The scheduled reminder run: on the enabled weekdays, once a day per database however many
// workstations start it, every responsible person gets one e-mail with their due pipettes: an
// operator those assigned to them, a department's administrator the department's whole due list.
#pragma once

#include "ReminderMail.h"
#include "SmtpClient.h"
#include "base/Preferences.h"

#include <QSqlDatabase>
#include <functional>

class Tdp;

class ReminderRun {
public:
    struct Reminder {
        MailAddress to;
        QList<ReminderMail::Section> sections;
        qsizetype PipetteCount() const;
    };
    using Output = std::function<void(const QString &line)>;

    // connection: how to reach the server (TLS, certificates, time-out); host, port and the
    // account come from the preferences. hostName: this workstation, recorded with the day's run.
    ReminderRun(Tdp &dp, SmtpSettings connection, QString hostName, Output print, Output printError);

    // The exit status of the helper: 0 when there was nothing to do or every reminder went out.
    // A dry run prints the messages instead of sending them and records nothing.
    int Execute(bool dryRun);

    // Who gets which pipettes, for every active department; people without a usable address
    // are left out (unusable, non-blank addresses are reported through warn).
    static QList<Reminder> Plan(const QSqlDatabase &db, int days, const Output &warn = {});

    // The server and account of the preferences over the given connection settings; portOk
    // tells whether the stored port is a number.
    static SmtpSettings StoredServer(const Preferences &p, const SmtpSettings &connection, bool *portOk);

    // Records today's run for this database unless one is recorded already; exactly one of
    // several workstations that try at the same moment gets true. previousHost: who ran today
    // when the answer is false.
    static bool ClaimDay(const QSqlDatabase &db, const QDate &today, const QString &hostName, QString *previousDate,
                         QString *previousHost);
    // Gives the day back after a run that sent nothing, so that the next scheduled run tries again.
    static void ReleaseDay(const QSqlDatabase &db, const QDate &today, const QString &hostName,
                           const QString &previousDate, const QString &previousHost);

private:
    Tdp &m_dp;
    SmtpSettings m_connection;
    QString m_hostName;
    Output m_print, m_printError;
};
