#include "SmtpTestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>
#include <stdexcept>

namespace {
// Debian's python3 has aiosmtpd; a python3 of another origin earlier on PATH may not.
QString Python() {
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}

struct Certificate {
    QTemporaryDir dir;
    QString cert, key;
    Certificate() {
        cert = dir.filePath(QStringLiteral("cert.pem"));
        key = dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
                       "-subj", "/CN=mail.test", "-addext", "subjectAltName=DNS:mail.test,DNS:localhost,IP:127.0.0.1"});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            throw std::runtime_error("openssl could not make a certificate: " +
                                     openssl.readAllStandardError().toStdString());
    }
};

const Certificate &TheCertificate() {
    static Certificate certificate;
    return certificate;
}
} // namespace

QString SmtpTestServer::CertificateFile() { return TheCertificate().cert; }

SmtpTestServer::SmtpTestServer(const Options &options) {
    QStringList arguments{QStringLiteral(VOLUMETRA_TEST_SUPPORT_DIR "/smtp_server.py"), QStringLiteral("--dir"),
                          m_dir.path(), QStringLiteral("--tls"), options.tls};
    if (options.tls != QLatin1String("none"))
        arguments << QStringLiteral("--cert") << TheCertificate().cert << QStringLiteral("--key")
                  << TheCertificate().key;
    if (!options.user.isEmpty())
        arguments << QStringLiteral("--user") << options.user << QStringLiteral("--password") << options.password;
    for (const QString &address : options.refuse)
        arguments << QStringLiteral("--refuse") << address;
    // The server's log goes to a file: a full pipe would stall it.
    m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("server.log")));
    m_process.start(Python(), arguments);
    QByteArray line;
    QElapsedTimer timer;
    timer.start();
    while (!line.endsWith('\n') && timer.elapsed() < 20000) {
        if (!m_process.waitForReadyRead(500) && m_process.state() == QProcess::NotRunning)
            break;
        line += m_process.readLine();
    }
    if (!line.startsWith("PORT ")) {
        QFile log(m_dir.filePath(QStringLiteral("server.log")));
        log.open(QIODevice::ReadOnly);
        throw std::runtime_error("the SMTP test server did not start: " + log.readAll().toStdString());
    }
    m_port = line.mid(5).trimmed().toInt();
}

SmtpTestServer::~SmtpTestServer() {
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

QList<QJsonObject> SmtpTestServer::Messages() const {
    QList<QJsonObject> messages;
    const QStringList files = QDir(m_dir.path()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        QFile file(m_dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            messages.append(QJsonDocument::fromJson(file.readAll()).object());
    }
    return messages;
}

QStringList SmtpTestServer::AuthAttempts() const {
    QFile file(m_dir.filePath(QStringLiteral("auth.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

bool SmtpTestServer::WaitForMessages(int n, int timeoutMs) const {
    QElapsedTimer timer;
    timer.start();
    while (Messages().size() < n) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

MailHelperRun RunMailHelper(const QStringList &arguments, const QByteArray &input, int timeoutMs) {
    QProcess process;
    process.start(QStringLiteral(VOLUMETRA_BUILD_DIR "/volumetra-mail"), arguments);
    MailHelperRun run;
    if (!process.waitForStarted()) {
        run.err = process.errorString();
        return run;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("timed out");
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
