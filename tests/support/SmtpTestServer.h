// A real SMTP server on 127.0.0.1 for the mail tests: Debian's aiosmtpd behind
// smtp_server.py, on a free port, optionally with STARTTLS or implicit TLS on a throw-away
// certificate and with AUTH. What it received is read back as JSON records.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class SmtpTestServer {
public:
    struct Options {
        QString tls = QStringLiteral("none"); // "none", "starttls" or "implicit"
        QString user;                         // AUTH required with this user name when not empty
        QString password;
        QStringList refuse; // recipients answered with 550
    };

    explicit SmtpTestServer(const Options &options);
    SmtpTestServer() : SmtpTestServer(Options{}) {}
    ~SmtpTestServer();

    int port() const { return m_port; }
    // The accepted messages in the order they came.
    QList<QJsonObject> Messages() const;
    // "ok NAME" or "refused NAME" per AUTH attempt.
    QStringList AuthAttempts() const;
    // Waits until at least n messages have come.
    bool WaitForMessages(int n, int timeoutMs = 15000) const;

    // The certificate the server presents (for 127.0.0.1, localhost and mail.test), made once per
    // test program with openssl; clients trust it through this file.
    static QString CertificateFile();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// The e-mail helper of the build, run to its end.
struct MailHelperRun {
    int exitCode = -1;
    QString out;
    QString err;
};
MailHelperRun RunMailHelper(const QStringList &arguments, const QByteArray &input = QByteArray(),
                            int timeoutMs = 60000);
