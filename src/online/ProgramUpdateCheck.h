// The daily question to the update service: which version is the latest and where to get it. The
// answer is kept in the settings table, so a second start on the same day asks nothing and still
// knows whether an update exists. The request runs in the background; finished() tells the main
// window to refresh its version notice.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class Tdp;

class ProgramUpdateCheck : public QObject {
    Q_OBJECT
public:
    // How long the service may take before the day's check is given up.
    static constexpr int TimeoutMs = 2000;

    explicit ProgramUpdateCheck(Tdp &dp, QObject *parent = nullptr);
    ~ProgramUpdateCheck() override;

    // Reads the stored answer, and once per calendar day asks the service at checkUrl (exactly as
    // configured). An empty address asks nothing and offers no update. Never throws for network failures; they leave
    // the stored answer as it was.
    void CheckForProgramUpdate(const QString &checkUrl, const QString &installedVersion);

    bool isConfigured() const { return m_configured; }
    bool isRunning() const { return m_reply != nullptr; }
    const QString &latestVersion() const { return m_latestVersion; }
    // Where to download the latest version; when the service never named one, the download page on
    // the update service's own host.
    QString downloadUrl() const;
    bool updateAvailable() const { return m_updateAvailable; }

    // Positive when first is newer than second, negative when older, 0 when equal; compares the
    // three parts as numbers (1.4.10 is newer than 1.4.9). Missing or non-numeric parts count as 0.
    static int CompareVersions(const QString &first, const QString &second);
    static int CompareVersions2(int major1, int minor1, int build1, int major2, int minor2, int build2);
    // Three whole numbers joined by ".", nothing else: the only form the comparison can judge.
    static bool IsVersion(const QString &text);

    // What the service's text says; a value is set only when its line was present and usable. A
    // latest version that is not three whole numbers is left out, so it is neither stored nor
    // compared; a download address that is not a web address likewise.
    struct Answer {
        std::optional<QString> latestVersion;
        std::optional<QString> downloadUrl;
    };
    static Answer ParseResponse(const QByteArray &body);

signals:
    // The request of the day has ended, answered or not.
    void finished();

private:
    void ReplyFinished();
    void ComputeUpdateAvailable();

    Tdp &m_dp;
    QNetworkAccessManager *m_network;
    QNetworkReply *m_reply = nullptr;
    QTimer *m_timeout;
    QString m_checkUrl;
    QString m_installedVersion;
    QString m_latestVersion;
    QString m_downloadUrl;
    bool m_configured = false;
    bool m_updateAvailable = false;
};
