#include "RemoteSupportDownload.h"

#include "base/Util.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTimer>
#include <utility>

namespace {
// What the reply may hold before it waits for the file to take it.
constexpr qint64 kReadBufferSize = 256 * 1024;
} // namespace

RemoteSupportDownload::RemoteSupportDownload(QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_silence(new QTimer(this)) {
    m_silence->setSingleShot(true);
    connect(m_silence, &QTimer::timeout, this, [this] {
        if (!m_reply)
            return;
        m_timedOut = true;
        m_reply->abort();
    });
}

RemoteSupportDownload::~RemoteSupportDownload() {
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_file.remove();
    }
}

QString RemoteSupportDownload::TargetFileName() {
#ifdef Q_OS_WIN
    return Util::GetTempDirectory() + QStringLiteral("volumetra_remote_support.exe");
#else
    return Util::GetTempDirectory() + QStringLiteral("volumetra_remote_support");
#endif
}

bool RemoteSupportDownload::StartProgram(const QString &fileName) {
#ifndef Q_OS_WIN
    // Desktops here open an executable file in a viewer rather than run it.
    if (QProcess::startDetached(fileName, {}))
        return true;
#endif
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

void RemoteSupportDownload::Start(const QUrl &url, const QString &target) {
    if (m_reply)
        return;
    m_url = url;
    m_timedOut = false;
    m_writeError.clear();
    m_file.setFileName(target);
    // A leftover from an earlier download is never reused: it may be old or cut short.
    if (m_file.exists() && !m_file.remove()) {
        Fail(QStringLiteral("Cannot replace %1: %2").arg(target, m_file.errorString()));
        return;
    }
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Fail(QStringLiteral("Cannot create %1: %2").arg(target, m_file.errorString()));
        return;
    }
    m_reply = m_network->get(QNetworkRequest(url));
    m_reply->setReadBufferSize(kReadBufferSize);
    connect(m_reply, &QNetworkReply::readyRead, this, &RemoteSupportDownload::WriteAvailable);
    connect(m_reply, &QNetworkReply::downloadProgress, m_silence, [this] { m_silence->start(m_timeoutMs); });
    connect(m_reply, &QNetworkReply::finished, this, &RemoteSupportDownload::ReplyFinished);
    m_silence->start(m_timeoutMs);
}

void RemoteSupportDownload::WriteAvailable() {
    if (!m_reply || !m_reply->isOpen() || !m_writeError.isEmpty())
        return;
    const QByteArray data = m_reply->readAll();
    if (m_file.write(data) != data.size()) {
        m_writeError = QStringLiteral("Cannot write %1: %2").arg(m_file.fileName(), m_file.errorString());
        m_reply->abort();
    }
}

void RemoteSupportDownload::ReplyFinished() {
    WriteAvailable();
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    m_silence->stop();
    reply->deleteLater();
    QString error = m_writeError;
    if (error.isEmpty() && m_timedOut)
        error = QStringLiteral("The download from %1 timed out: no data for %2 seconds.")
                    .arg(m_url.toString())
                    .arg(m_timeoutMs / 1000.0);
    if (error.isEmpty() && reply->error() != QNetworkReply::NoError)
        error = QStringLiteral("The download failed: ") + reply->errorString();
    if (error.isEmpty() && !m_file.flush())
        error = QStringLiteral("Cannot write %1: %2").arg(m_file.fileName(), m_file.errorString());
    // An empty file would "start" without anything happening and without a word to the user.
    if (error.isEmpty() && m_file.size() == 0)
        error = QStringLiteral("The download from %1 is empty.").arg(m_url.toString());
    m_file.close();
    if (!error.isEmpty()) {
        Fail(error);
        return;
    }
#ifndef Q_OS_WIN
    // Only an executable file can be started on this platform.
    m_file.setPermissions(m_file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
#endif
    emit finished(QString());
}

void RemoteSupportDownload::Fail(const QString &error) {
    // Half a program must not be mistaken for the whole one.
    if (m_file.isOpen())
        m_file.close();
    m_file.remove();
    emit finished(error);
}
