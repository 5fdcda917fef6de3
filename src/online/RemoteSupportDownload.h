// Fetches the remote-support program into the temporary folder and leaves it ready to start. The
// body goes to the file as it arrives, so a program of any size never sits in memory whole.
#pragma once

#include <QFile>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

class RemoteSupportDownload : public QObject {
    Q_OBJECT
public:
    // How long the server may stay silent before the download is given up.
    static constexpr int DefaultTimeoutMs = 60000;

    explicit RemoteSupportDownload(QObject *parent = nullptr);
    ~RemoteSupportDownload() override;

    // "volumetra_remote_support" in the temporary folder, with the extension the platform needs
    // to start it.
    static QString TargetFileName();

    // Starts the downloaded program the way the platform starts programs: its "open" action where
    // that runs programs, else the file itself (it was made executable), with the desktop's "open"
    // as the last resort. False when nothing could be started.
    static bool StartProgram(const QString &fileName);

    // Replaces any file at target with the body of url. finished() follows, also for a failure that
    // shows before any request is sent. A download already running is left alone.
    void Start(const QUrl &url, const QString &target);
    bool isRunning() const { return m_reply != nullptr; }
    // The file of the last Start.
    QString fileName() const { return m_file.fileName(); }
    void setTimeout(int ms) { m_timeoutMs = ms; }

signals:
    // error is empty when the whole body is in the file.
    void finished(const QString &error);

private:
    void WriteAvailable();
    void ReplyFinished();
    void Fail(const QString &error);

    QNetworkAccessManager *m_network;
    QNetworkReply *m_reply = nullptr;
    QTimer *m_silence;
    QFile m_file;
    QUrl m_url;
    QString m_writeError;
    int m_timeoutMs = DefaultTimeoutMs;
    bool m_timedOut = false;
};
