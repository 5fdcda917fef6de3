// The helper's test message against a real SMTP server on 127.0.0.1.
#include "FixtureDatabase.h"
#include "SmtpTestServer.h"
#include "db/Sql.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {
// A port on which nothing listens.
int ClosedPort() {
    // Listening on localhost without a port lets the system pick a free one. The server is
    // destroyed when the function returns, which closes it, so nothing listens on the returned
    // port afterwards.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

QStringList TestArguments(int port, const QString &user = QStringLiteral("reminders")) {
    QStringList arguments{"test",
                          "--to",
                          "anna.keller@lab.example.com",
                          "--host",
                          "127.0.0.1",
                          "--port",
                          QString::number(port),
                          "--from",
                          "volumetra@lab.example.com"};
    if (!user.isEmpty())
        arguments << "--user" << user << "--password-stdin";
    return arguments;
}
} // namespace

TEST(SmtpTest, TestMessageOverStartTls) {
    // The password holds a space and a non-ASCII letter. The newline after it on standard input is
    // not part of it, since the server expects the password without one and the login must
    // succeed.
    SmtpTestServer server({"starttls", "reminders", "s3cret w\u00f6rd", {}});
    // The test server's certificate is passed so that the STARTTLS handshake can be verified.
    // Without it the TLS step fails, as the "certificate not trusted" case below shows.
    const MailHelperRun run = RunMailHelper(
        TestArguments(server.port()) << "--ca-file" << SmtpTestServer::CertificateFile(), "s3cret w\u00f6rd\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.trimmed(), "The test email was sent to anna.keller@lab.example.com.");
    // Asserting here stops the test before at(0) is called on an empty list.
    ASSERT_TRUE(server.WaitForMessages(1));
    // Each recorded message is a JSON object. It holds the envelope (mail_from, rcpt_tos), whether
    // TLS and authentication were used, the parsed headers, any parse defects and the body text.
    const QJsonObject m = server.Messages().at(0);
    EXPECT_TRUE(m["tls"].toBool());
    EXPECT_TRUE(m["authenticated"].toBool());
    EXPECT_EQ(m["mail_from"].toString(), "volumetra@lab.example.com");
    EXPECT_EQ(m["rcpt_tos"].toArray(), QJsonArray{"anna.keller@lab.example.com"});
    const QJsonObject headers = m["headers"].toObject();
    EXPECT_EQ(headers["To"].toString(), "anna.keller@lab.example.com");
    EXPECT_EQ(headers["From"].toString(), "Volumetra <volumetra@lab.example.com>");
    EXPECT_EQ(headers["Subject"].toString(), "Volumetra test email");
    EXPECT_TRUE(headers.contains("Date"));
    // Only the ending of Message-ID is fixed: the part after the at sign carries the sender's
    // domain.
    EXPECT_TRUE(headers["Message-ID"].toString().endsWith("@lab.example.com>"));
    // On failure, the defects are printed as JSON, so the message shows what the parser objected
    // to.
    EXPECT_TRUE(m["defects"].toArray().isEmpty()) << QJsonDocument(m["defects"].toArray()).toJson().constData();
    EXPECT_TRUE(m["text"].toString().contains("This is a test email from Volumetra."));
    // One entry, "ok" followed by the user, means exactly one successful login and no failed tries
    // before it.
    EXPECT_EQ(server.AuthAttempts(), QStringList{"ok reminders"});
}

// The inner block ends the first server before the relay starts, so each run talks to one server
// only.
TEST(SmtpTest, ImplicitTlsAndRelayWithoutAuthentication) {
    {
        // In "implicit" mode TLS starts with the connection, which the helper matches with
        // --implicit-tls instead of STARTTLS.
        SmtpTestServer server({"implicit", "reminders", "pw", {}});
        const MailHelperRun run =
            RunMailHelper(TestArguments(server.port()) << "--implicit-tls"
                                                       << "--ca-file" << SmtpTestServer::CertificateFile(),
                          "pw\n");
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        ASSERT_TRUE(server.WaitForMessages(1));
        EXPECT_TRUE(server.Messages().at(0)["authenticated"].toBool());
    }
    // An in-house relay: no account, no STARTTLS offered, the message goes in clear.
    SmtpTestServer relay;
    // With no user, the helper gets neither --user nor standard input.
    const MailHelperRun run = RunMailHelper(TestArguments(relay.port(), QString()));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_TRUE(relay.WaitForMessages(1));
    // With no password to protect, the missing STARTTLS does not stop the relay run. The last
    // failure case below shows that it does stop a run that would log in.
    EXPECT_FALSE(relay.Messages().at(0)["tls"].toBool());
}

// Each failure is one line on standard error that names what failed.
TEST(SmtpTest, FailuresSayWhatFailed) {
    const QString ca = SmtpTestServer::CertificateFile();
    // Each case runs against a fresh server. It must fail with exit code 1, print nothing on
    // standard output and write one error line that matches the case's pattern.
    const struct {
        const char *what;
        SmtpTestServer::Options server;
        QStringList extra; // arguments after the usual ones; "mail.test" runs the helper against that name
        const char *password;
        const char *error; // a pattern; PORT stands for the server's port
    } cases[] = {
        {"wrong password",
         {"starttls", "reminders", "right", {}},
         {"--ca-file", ca},
         "wrong",
         "^Authentication at 127\\.0\\.0\\.1:PORT failed: 535 .*$"},
        {"recipient refused",
         {"starttls", "reminders", "pw", {"anna.keller@lab.example.com"}},
         {"--ca-file", ca},
         "pw",
         "^Recipient refused by 127\\.0\\.0\\.1:PORT: anna\\.keller@lab\\.example\\.com \\(550 5\\.1\\.1 No such "
         "mailbox here\\)$"},
        {"certificate not trusted",
         {"starttls", "reminders", "pw", {}},
         {},
         "pw",
         "^TLS with 127\\.0\\.0\\.1:PORT failed: .*certificate.*$"},
        // A server elsewhere that offers no STARTTLS never sees the password.
        {"no STARTTLS away from this machine",
         {"none", "reminders", "pw", {}},
         {"mail.test"},
         "pw",
         "^TLS with mail\\.test:PORT failed: the server does not offer STARTTLS, and the password is never sent "
         "unencrypted$"},
    };
    // The server's port is known only once it has started, so the arguments and the expected
    // pattern are built inside the loop for each case.
    for (const auto &c : cases) {
        SmtpTestServer server(c.server);
        QStringList arguments = TestArguments(server.port());
        if (c.extra.value(0) == "mail.test") {
            arguments[arguments.indexOf("127.0.0.1")] = "mail.test";
            arguments << "--resolve" << QStringLiteral("mail.test:%1:127.0.0.1").arg(server.port());
        } else {
            arguments << c.extra;
        }
        // The case's password followed by a newline is what the helper reads with
        // --password-stdin.
        const MailHelperRun run = RunMailHelper(arguments, QByteArray(c.password) + '\n');
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
        // With the server on port 40123, "127\\.0\\.0\\.1:PORT" becomes "127\\.0\\.0\\.1:40123".
        // Digits need no escaping in the pattern.
        const QString pattern = QString::fromUtf8(c.error).replace("PORT", QString::number(server.port()));
        EXPECT_TRUE(QRegularExpression(pattern).match(run.err.trimmed()).hasMatch())
            << c.what << ": " << run.err.toStdString();
        // The trimmed error holding no newline is what makes it exactly one line.
        EXPECT_EQ(run.err.trimmed().count('\n'), 0) << c.what;
        // Every case fails before a message is handed over.
        EXPECT_TRUE(server.Messages().isEmpty()) << c.what;
        // An empty list shows that the server never saw a login attempt, so the password never
        // left the helper.
        if (c.extra.value(0) == "mail.test") {
            EXPECT_TRUE(server.AuthAttempts().isEmpty());
        }
    }
}

// The listening server never accepts or reads, so the helper connects and then waits for a
// greeting that never comes.
TEST(SmtpTest, ServerThatDoesNotAnswerAndPortThatIsClosed) {
    // Connections are taken by the system's backlog, but no greeting ever comes.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QElapsedTimer timer;
    timer.start();
    // The 15-second bound leaves room for starting the process. It fails if the helper ignores the
    // 2-second timeout and waits on.
    MailHelperRun run = RunMailHelper(TestArguments(silent.serverPort()) << "--timeout"
                                                                         << "2",
                                      "pw\n");
    EXPECT_LT(timer.elapsed(), 15000);
    EXPECT_EQ(run.exitCode, 1);
    // The message gives the timeout in seconds as it was passed.
    EXPECT_EQ(run.err.trimmed(),
              QStringLiteral("Connection to 127.0.0.1:%1 failed: the server did not answer within 2 seconds")
                  .arg(silent.serverPort()));

    // The system refuses the connection at once. The error ends with the system's own text.
    const int closed = ClosedPort();
    run = RunMailHelper(TestArguments(closed), "pw\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.trimmed(), QStringLiteral("Connection to 127.0.0.1:%1 failed: Connection refused").arg(closed));
}

// Without --host the helper sends with the settings stored in the data directory's database and
// the password that the sending machine keeps outside it (set-password, a file only its user reads).
TEST(SmtpTest, TestMessageWithTheStoredSettings) {
    SmtpTestServer server({"none", "reminders", "stored \"pw\"", {}});
    FixtureDatabase f;
    Tdp &dp = f.dp();
    // These stored keys give the host, port, user and sender that the helper uses when --host is
    // not passed.
    dp.WriteConfigString("sleeper.host", "127.0.0.1");
    dp.WriteConfigString("sleeper.port", QString::number(server.port()));
    dp.WriteConfigString("sleeper.username", "reminders");
    dp.WriteConfigString("sleeper.from", "stored@lab.example.com");
    const QString netrc = f.installDir() + "/secret/smtp.netrc";
    const QStringList where{"--data-dir", f.dataDir(), "--netrc", netrc};
    // Empty standard input is refused before the file is created.
    const MailHelperRun none = RunMailHelper(QStringList{"set-password"} + where, "");
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err.trimmed(), "No password on standard input; nothing was changed.");
    EXPECT_FALSE(QFileInfo::exists(netrc));
    // An entry of another server stays when this one is added and replaced.
    ASSERT_EQ(
        RunMailHelper({"set-password", "--host", "other.example.com", "--user", "u", "--netrc", netrc}, "o\n").exitCode,
        0);
    ASSERT_EQ(RunMailHelper(QStringList{"set-password"} + where, "old\n").exitCode, 0);
    const MailHelperRun set = RunMailHelper(QStringList{"set-password"} + where, "stored \"pw\"\n");
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    EXPECT_EQ(set.out.trimmed(), QString("The SMTP password of reminders at 127.0.0.1 is kept in %1, readable only by "
                                         "this user.")
                                     .arg(netrc));
    // All group and other permission bits. The file must have none of them and must be readable by
    // its owner.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(netrc).permissions() & others, QFileDevice::Permissions());
    EXPECT_TRUE(QFileInfo(netrc).permissions() & QFileDevice::ReadOwner);
    QFile file(netrc);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // There is one line per machine. The password is wrapped in quotes, with its inner quotes
    // escaped by backslashes, so stored "pw" with its space survives. The other machine's line is
    // untouched, and "old" is gone.
    EXPECT_EQ(file.readAll(), "machine other.example.com login u password o\n"
                              "machine 127.0.0.1 login reminders password \"stored \\\"pw\\\"\"\n");
    // A missing row and an empty value both read as an empty string here. Either way, the password
    // is not in the database.
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT \"value\" FROM config WHERE \"key\" = 'sleeper.password'").toString(), "");

    // With neither --host nor standard input, the settings come from the database and the password
    // from the netrc file.
    const MailHelperRun run =
        RunMailHelper({"test", "--to", "x@lab.example.com", "--data-dir", f.dataDir(), "--netrc", netrc});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_TRUE(server.WaitForMessages(1));
    EXPECT_EQ(server.Messages().at(0)["mail_from"].toString(), "stored@lab.example.com");
    EXPECT_EQ(server.AuthAttempts(), QStringList{"ok reminders"});

    // A data directory without a database is refused with its path.
    const MailHelperRun missing = RunMailHelper({"test", "--to", "x@lab.example.com", "--data-dir", f.installDir()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.startsWith("File not found: ")) << missing.err.toStdString();
}
