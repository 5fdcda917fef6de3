// volumetra-mail: the program's e-mail helper.
//   volumetra-mail test --to ADDRESS ...   one test message, from the preferences' "Send test email"
//   volumetra-mail remind ...              the reminder run, started by the system's scheduler
//   volumetra-mail set-password ...        keeps the SMTP password on the sending machine
// A password is read from standard input, never from the command line, where every local user
// could read it.
#include "ConsoleMessageService.h"
#include "MailMessage.h"
#include "ReminderRun.h"
#include "SmtpClient.h"
#include "SmtpCredentials.h"
#include "app/Startup.h"
#include "base/Clock.h"
#include "base/ConfigFile.h"
#include "base/Globals.h"
#include "base/Services.h"
#include "base/VolumetraError.h"
#include "db/dpDataModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {
// Goes to standard error after a command-line problem and to standard output for --help.
const char kUsage[] =
    "usage: volumetra-mail test --to ADDRESS [--data-dir DIR] [--host HOST --port PORT [--user NAME] --from ADDRESS]\n"
    "                           [--password-stdin] [CONNECTION OPTIONS]\n"
    "       volumetra-mail remind [--data-dir DIR] [--dry-run] [CONNECTION OPTIONS]\n"
    "       volumetra-mail set-password [--data-dir DIR | --host HOST --user NAME] [--netrc FILE]\n"
    "\n"
    "test    sends one test message to ADDRESS with the SMTP settings of the preferences, or with\n"
    "        those given by --host, --port, --user and --from.\n"
    "remind  mails every responsible person their due pipettes, on the weekdays enabled in the\n"
    "        preferences and at most once a day per database; --dry-run prints the messages instead.\n"
    "set-password  reads the SMTP password from standard input and keeps it for the SMTP host and\n"
    "        user of the preferences (or --host and --user) in a file that only this user can read\n"
    "        (netrc form, mode 0600). The database holds no password; test and remind read it there.\n"
    "\n"
    "--data-dir DIR        the data directory (default: data.dir of config.txt beside this program)\n"
    "--password-stdin      read the SMTP password from the first line of standard input\n"
    "--netrc FILE          the password file (default ~/.config/volumetra/smtp.netrc)\n"
    "CONNECTION OPTIONS:\n"
    "--ca-file FILE        trust the certificates in FILE besides the system's (config.txt: mail.ca.file)\n"
    "--timeout SECONDS     wait at most this long for the server to connect or answer (default 30)\n"
    "--implicit-tls        TLS from the first byte, as on port 465, whatever the port\n"
    "--resolve NAME:PORT:ADDRESS  connect to ADDRESS for NAME, e.g. to try a server before DNS knows it\n";

// Exit code 2 marks a wrong command line, set apart from 1 for a run that failed.
int Usage(const char *problem = nullptr) {
    if (problem)
        std::fprintf(stderr, "volumetra-mail: %s\n", problem);
    std::fputs(kUsage, stderr);
    return 2;
}

// Each line is converted to the local 8-bit encoding and flushed at once, so it appears right away
// even when standard output is a pipe or a file.
void Print(const QString &line) {
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

void PrintError(const QString &line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Only the first line of standard input is read, and a trailing carriage return is dropped, so
// "secret\r\n" yields "secret". At the end of input the result is empty.
QString ReadPasswordLine() {
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

// values holds one value per option taking a value; flags holds the options that take none.
struct Arguments {
    QString command;
    QHash<QString, QString> values;
    QSet<QString> flags;
};

// The first argument is the command; every later one must be a known option. An option given twice
// keeps its last value, because QHash::insert replaces the earlier one. For example, "test --to"
// fails with "--to needs a value".
std::optional<Arguments> Parse(const QStringList &args, QString &problem) {
    static const QSet<QString> withValue = {"--to",   "--data-dir", "--host",    "--port",    "--user",
                                            "--from", "--ca-file",  "--timeout", "--resolve", "--netrc"};
    static const QSet<QString> flags = {"--password-stdin", "--dry-run", "--implicit-tls"};
    Arguments parsed;
    if (args.isEmpty()) {
        problem = QStringLiteral("no command given");
        return std::nullopt;
    }
    parsed.command = args.first();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (withValue.contains(a)) {
            if (i + 1 >= args.size()) {
                problem = a + QStringLiteral(" needs a value");
                return std::nullopt;
            }
            parsed.values.insert(a, args.at(++i));
        } else if (flags.contains(a)) {
            parsed.flags.insert(a);
        } else {
            problem = QStringLiteral("unknown argument: ") + a;
            return std::nullopt;
        }
    }
    return parsed;
}

// The data directory and the installation's settings, as the program finds them.
struct Installation {
    Globals globals;
    QString caFile;
};

Installation FindInstallation(const Arguments &a) {
    Installation installation;
    Globals &g = installation.globals;
    // config.txt is looked up beside the executable, not in the working directory.
    g.InstallDir = QCoreApplication::applicationDirPath() + '/';
    g.ConfigFileName = g.InstallDir + QStringLiteral("config.txt");
    const ConfigFile config = g.configFile();
    // --data-dir wins and is made absolute against the working directory; otherwise data.dir of
    // config.txt is used, defaulting to the install directory's data folder.
    g.DataDir = a.values.contains(QStringLiteral("--data-dir"))
                    ? QFileInfo(a.values.value(QStringLiteral("--data-dir"))).absoluteFilePath()
                    : config.ReadConfigFileValue(QStringLiteral("data.dir"), g.InstallDir + QStringLiteral("data"));
    // --ca-file wins over mail.ca.file of config.txt; only the config value is trimmed.
    installation.caFile = a.values.value(
        QStringLiteral("--ca-file"), config.ReadConfigFileValue(QStringLiteral("mail.ca.file"), QString()).trimmed());
    return installation;
}

// The database of the data directory, refused unless it is at the program's schema version.
std::unique_ptr<Tdp> OpenDatabase(Installation &installation) {
    Startup startup(installation.globals, [](const QString &) { return std::optional<QString>(); });
    // When Startup refuses the database, null is returned and every caller ends with exit code 1.
    if (!startup.OpenDatabase())
        return nullptr;
    // A separate Tdp on the file that Startup left in globals.DatabaseFileName.
    return std::make_unique<Tdp>(installation.globals.DatabaseFileName, QStringLiteral("volumetra-mail"));
}

int Test(const Arguments &a, const SmtpSettings &connection, Installation &installation) {
    const QString to = a.values.value(QStringLiteral("--to")).trimmed();
    if (!MailMessage::IsValidAddress(to)) {
        PrintError(QStringLiteral("Not a usable e-mail address: \"%1\"").arg(to));
        return 1;
    }
    SmtpSettings smtp = connection;
    QString from;
    // With --host all server settings come from the command line and the database is not opened.
    // --port is then required, because an empty value does not convert to a number.
    if (a.values.contains(QStringLiteral("--host"))) {
        smtp.host = a.values.value(QStringLiteral("--host")).trimmed();
        smtp.userName = a.values.value(QStringLiteral("--user")).trimmed();
        from = a.values.value(QStringLiteral("--from")).trimmed();
        bool ok = false;
        smtp.port = a.values.value(QStringLiteral("--port")).trimmed().toInt(&ok);
        if (!ok) {
            PrintError(QStringLiteral("SMTP port value: Not a number."));
            return 1;
        }
    } else {
        const std::unique_ptr<Tdp> dp = OpenDatabase(installation);
        if (!dp)
            return 1;
        dp->LoadSettings();
        bool ok = false;
        // Otherwise host, port and user come from the stored preferences together with the
        // connection options; ok is false when the stored port is not a number.
        smtp = ReminderRun::StoredServer(dp->CurrentPreferences(), connection, &ok);
        from = dp->CurrentPreferences().smtpFrom.trimmed();
        if (!ok) {
            PrintError(QStringLiteral("SMTP port value: Not a number."));
            return 1;
        }
    }
    // --password-stdin comes first, then the netrc file for this host and user; without a user
    // name no password is looked up.
    if (a.flags.contains(QStringLiteral("--password-stdin")))
        smtp.password = ReadPasswordLine();
    if (smtp.password.isEmpty() && !smtp.userName.isEmpty())
        smtp.password = SmtpCredentials::Find(connection.netrcFile, smtp.host, smtp.userName);
    // An empty host or an unusable From address stops the run here, before any connection is made.
    if (smtp.host.isEmpty()) {
        PrintError(QStringLiteral("Please enter the SMTP host."));
        return 1;
    }
    if (!MailMessage::IsValidAddress(from)) {
        PrintError(QStringLiteral("Not a usable 'From' e-mail address: \"%1\"").arg(from));
        return 1;
    }

    MailMessage message;
    message.from = {QStringLiteral("Volumetra"), from};
    message.to = {QString(), to};
    message.subject = QStringLiteral("Volumetra test email");
    // For example, host mail.lab, port 587 and user alerts give "sent through mail.lab:587 as
    // alerts."; without a user the " as" part is left out.
    message.text = QStringLiteral("This is a test email from Volumetra.\n\n"
                                  "It was sent through %1:%2%3. Reminder e-mails will go out the same way.\n")
                       .arg(smtp.host)
                       .arg(smtp.port)
                       .arg(smtp.userName.isEmpty() ? QString() : QStringLiteral(" as ") + smtp.userName);
    SmtpClient client(smtp);
    // Send returns a value only on failure; its text is printed and the run ends with 1.
    if (const auto error = client.Send(from, to, message.Compose(Services::clock().now()))) {
        PrintError(error->text);
        return 1;
    }
    Print(QStringLiteral("The test email was sent to %1.").arg(to));
    return 0;
}
// Host and user come either both from --host and --user or both from the preferences; --user
// without --host is ignored.
int SetPassword(const Arguments &a, const SmtpSettings &connection, Installation &installation) {
    QString host, user;
    if (a.values.contains(QStringLiteral("--host"))) {
        host = a.values.value(QStringLiteral("--host")).trimmed();
        user = a.values.value(QStringLiteral("--user")).trimmed();
    } else {
        const std::unique_ptr<Tdp> dp = OpenDatabase(installation);
        if (!dp)
            return 1;
        dp->LoadSettings();
        host = dp->CurrentPreferences().smtpHost.trimmed();
        user = dp->CurrentPreferences().smtpUserName.trimmed();
    }
    // Both are needed because the netrc entry is keyed by host and login.
    if (host.isEmpty() || user.isEmpty()) {
        PrintError(QStringLiteral("The SMTP host and user name are needed (preferences, or --host and --user)."));
        return 1;
    }
    // Read only after host and user are known, so a missing one is reported before standard input
    // is waited on.
    const QString password = ReadPasswordLine();
    if (password.isEmpty()) {
        PrintError(QStringLiteral("No password on standard input; nothing was changed."));
        return 1;
    }
    // Store throws VolumetraError for a line break or a failed write; the catch in main turns that
    // into exit code 1.
    SmtpCredentials::Store(connection.netrcFile, host, user, password);
    Print(QStringLiteral("The SMTP password of %1 at %2 is kept in %3, readable only by this user.")
              .arg(user, host, connection.netrcFile));
    return 0;
}
} // namespace

// The order is help, parsing, command check, installation, connection options, then the command
// inside try, so errors from the database or the password file end with 1 and a reason.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    ConsoleMessageService messages;
    Services::setMessages(&messages);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // --help or -h anywhere, even beside an unknown argument, prints the usage and exits 0 before
    // parsing.
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    QString problem;
    const auto a = Parse(arguments, problem);
    if (!a)
        return Usage(qPrintable(problem));
    if (a->command != QLatin1String("test") && a->command != QLatin1String("remind") &&
        a->command != QLatin1String("set-password"))
        return Usage(qPrintable(QStringLiteral("unknown command: ") + a->command));
    // test's --to is checked here so that its absence is a usage error (exit 2), not a failed run.
    if (a->command == QLatin1String("test") && !a->values.contains(QStringLiteral("--to")))
        return Usage("test needs --to ADDRESS");

    Installation installation = FindInstallation(*a);
    SmtpSettings connection;
    connection.caFile = installation.caFile;
    connection.implicitTls = a->flags.contains(QStringLiteral("--implicit-tls"));
    // --netrc wins over DefaultFile for all three commands.
    connection.netrcFile = a->values.value(QStringLiteral("--netrc"), SmtpCredentials::DefaultFile());
    if (a->values.contains(QStringLiteral("--resolve")))
        connection.resolve = QStringList{a->values.value(QStringLiteral("--resolve"))};
    if (a->values.contains(QStringLiteral("--timeout"))) {
        bool ok = false;
        // "abc", "0" or "-5" are usage errors; "45" gives 45 seconds.
        connection.timeoutSeconds = a->values.value(QStringLiteral("--timeout")).toInt(&ok);
        if (!ok || connection.timeoutSeconds < 1)
            return Usage("--timeout needs a whole number of seconds");
    }

    try {
        if (a->command == QLatin1String("test"))
            return Test(*a, connection, installation);
        if (a->command == QLatin1String("set-password"))
            return SetPassword(*a, connection, installation);
        // Only remind is left here, because main refused every other command above.
        const std::unique_ptr<Tdp> dp = OpenDatabase(installation);
        if (!dp)
            return 1;
        // ReminderRun gets the machine's host name and writes its lines through Print and
        // PrintError.
        ReminderRun run(*dp, connection, QSysInfo::machineHostName(), Print, PrintError);
        return run.Execute(a->flags.contains(QStringLiteral("--dry-run")));
    } catch (const std::exception &error) {
        // A database that is locked too long or refuses a statement ends the run with its reason.
        const auto *own = dynamic_cast<const VolumetraError *>(&error);
        // A VolumetraError's own message is preferred over what().
        PrintError(own ? own->message() : QString::fromLocal8Bit(error.what()));
        return 1;
    }
}
