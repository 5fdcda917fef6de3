#include "ProgramUpdateCheck.h"

#include "base/Clock.h"
#include "base/MessageService.h"
#include "base/Services.h"
#include "base/Util.h"
#include "base/VolumetraError.h"
#include "db/dpDataModule.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <array>
#include <utility>

namespace {
const QString kLatestVersionKey = QStringLiteral("latest.available.version");
const QString kDownloadUrlKey = QStringLiteral("latest.available.version.url");
const QString kLastCheckKey = QStringLiteral("last.update.check");
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

// Only a web address goes to the browser: the answer comes from the network, and the desktop
// would just as well run a file: or other address handed to it.
bool IsWebAddress(const QString &text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}
} // namespace

ProgramUpdateCheck::ProgramUpdateCheck(Tdp &dp, QObject *parent)
    : QObject(parent), m_dp(dp), m_network(new QNetworkAccessManager(this)), m_timeout(new QTimer(this)) {
    m_timeout->setSingleShot(true);
    // A service that accepts the connection and then says nothing is given up like one that is
    // unreachable: the abort ends the reply with an error, which the day's check swallows.
    connect(m_timeout, &QTimer::timeout, this, [this] {
        if (m_reply)
            m_reply->abort();
    });
}

ProgramUpdateCheck::~ProgramUpdateCheck() {
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void ProgramUpdateCheck::CheckForProgramUpdate(const QString &checkUrl, const QString &installedVersion) {
    m_checkUrl = Util::Trim(checkUrl);
    m_installedVersion = installedVersion;
    m_configured = !m_checkUrl.isEmpty();
    m_latestVersion = m_dp.ReadConfigString(kLatestVersionKey, QStringLiteral("0.0.0"));
    m_downloadUrl = m_dp.ReadConfigString(kDownloadUrlKey, QString());
    ComputeUpdateAvailable();
    if (!m_configured || m_reply)
        return;

    const QString today = Services::clock().today().toString(kDayFormat);
    const QString lastCheck = m_dp.ReadConfigString(kLastCheckKey, QStringLiteral("1970-01-01"));
    // A stored day that is no date at all would, compared as text, block the check for ever.
    if (QDate::fromString(lastCheck, kDayFormat).isValid() && lastCheck >= today)
        return;
    // Stored before asking, so that a day whose request fails is not retried at every start.
    m_dp.WriteConfigString(kLastCheckKey, today);

    QNetworkRequest request{QUrl(m_checkUrl)};
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::finished, this, &ProgramUpdateCheck::ReplyFinished);
    m_timeout->start(TimeoutMs);
}

void ProgramUpdateCheck::ReplyFinished() {
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    m_timeout->stop();
    reply->deleteLater();
    try {
        if (reply->error() == QNetworkReply::NoError) {
            const Answer answer = ParseResponse(reply->readAll());
            if (answer.latestVersion) {
                m_latestVersion = *answer.latestVersion;
                m_dp.WriteConfigString(kLatestVersionKey, m_latestVersion);
            }
            if (answer.downloadUrl) {
                m_downloadUrl = *answer.downloadUrl;
                m_dp.WriteConfigString(kDownloadUrlKey, m_downloadUrl);
            }
        }
        ComputeUpdateAvailable();
    } catch (const std::exception &error) {
        // Network failures never get here; a settings table that cannot be written is an error of
        // its own and is shown like any other.
        Services::messages().ShowError(ErrorText(error));
    }
    emit finished();
}

QString ProgramUpdateCheck::downloadUrl() const {
    if (!Util::IsBlank(m_downloadUrl))
        return m_downloadUrl;
    if (!m_configured)
        return QString();
    return QUrl(m_checkUrl).resolved(QUrl(QStringLiteral("/app/Download?version=latest"))).toString();
}

void ProgramUpdateCheck::ComputeUpdateAvailable() {
    // Without a configured service an answer stored earlier is not offered: nothing keeps it current.
    m_updateAvailable = m_configured && IsVersion(m_latestVersion) && IsVersion(m_installedVersion) &&
                        CompareVersions(m_latestVersion, m_installedVersion) > 0;
}

int ProgramUpdateCheck::CompareVersions2(int major1, int minor1, int build1, int major2, int minor2, int build2) {
    if (major1 != major2)
        return major1 - major2;
    if (minor1 != minor2)
        return minor1 - minor2;
    return build1 - build2;
}

int ProgramUpdateCheck::CompareVersions(const QString &first, const QString &second) {
    auto parts = [](const QString &text) {
        const QStringList split = text.split('.');
        std::array<int, 3> numbers{};
        for (int i = 0; i < 3 && i < split.size(); ++i)
            numbers[i] = split[i].toInt();
        return numbers;
    };
    const auto a = parts(first);
    const auto b = parts(second);
    return CompareVersions2(a[0], a[1], a[2], b[0], b[1], b[2]);
}

bool ProgramUpdateCheck::IsVersion(const QString &text) {
    // Up to nine digits a part, so that every part fits the comparison's integers.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,9}\\.[0-9]{1,9}\\.[0-9]{1,9}$"));
    return pattern.match(text).hasMatch();
}

ProgramUpdateCheck::Answer ProgramUpdateCheck::ParseResponse(const QByteArray &body) {
    Answer answer;
    for (const QByteArray &raw : body.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QString value = Util::Trim(line.mid(eq + 1));
        // The keys count only at the very start of a line, and as prefixes.
        if (line.startsWith(QLatin1String("latest.version"))) {
            if (IsVersion(value))
                answer.latestVersion = value;
        } else if (line.startsWith(QLatin1String("download.url"))) {
            if (IsWebAddress(value))
                answer.downloadUrl = value;
        }
    }
    return answer;
}
