#include "SmtpClient.h"

#include <QHostAddress>
#include <QSysInfo>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <curl/curl.h>
#include <mutex>

namespace {
CURL *Handle(void *curl) { return static_cast<CURL *>(curl); }

QString Bare(const QString &host) {
    if (host.startsWith('[') && host.endsWith(']'))
        return host.mid(1, host.size() - 2);
    return host;
}

bool IsUsableHost(const QString &host) {
    if (host.isEmpty())
        return false;
    for (const QChar c : host)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || QStringLiteral("/@?#\\%").contains(c))
            return false;
    return true;
}
} // namespace

// What one message needs while libcurl runs: the bytes still to send and the server's last refusal.
struct SmtpClient::Transfer {
    QByteArray message;
    qsizetype sent = 0;
    QByteArray lastRefusal;

    static size_t Read(char *buffer, size_t size, size_t count, void *self) {
        auto *t = static_cast<Transfer *>(self);
        const size_t n = std::min<size_t>(size * count, size_t(t->message.size() - t->sent));
        std::memcpy(buffer, t->message.constData() + t->sent, n);
        t->sent += qsizetype(n);
        return n;
    }

    // Only the server's replies are kept; what this side sends (the password among it) is never looked at.
    static int Debug(CURL *, curl_infotype type, char *data, size_t size, void *self) {
        if (type == CURLINFO_HEADER_IN) {
            // Replies starting with 4 or 5 refuse something; the "221 Bye" of the QUIT after a refusal must not hide
            // it.
            const QByteArray line = QByteArray(data, qsizetype(size)).trimmed();
            if (line.startsWith('4') || line.startsWith('5'))
                static_cast<Transfer *>(self)->lastRefusal = line;
        }
        return 0;
    }
};

SmtpClient::SmtpClient(SmtpSettings settings) : m_settings(std::move(settings)) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_curl = curl_easy_init();
}

SmtpClient::~SmtpClient() {
    if (m_curl)
        curl_easy_cleanup(Handle(m_curl));
}

bool SmtpClient::IsLoopback(const QString &host) {
    const QString bare = Bare(host.trimmed());
    if (bare.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(bare);
    return !address.isNull() && address.isLoopback();
}

QString SmtpClient::Server() const { return m_settings.host + ':' + QString::number(m_settings.port); }

std::optional<SmtpError> SmtpClient::Send(const QString &envelopeFrom, const QString &recipient,
                                          const QByteArray &message) {
    const QString host = m_settings.host.trimmed();
    using Kind = SmtpError::Kind;
    if (!IsUsableHost(host))
        return SmtpError{Kind::Settings, QStringLiteral("Not a usable SMTP host: \"%1\"").arg(m_settings.host)};
    if (m_settings.port < 1 || m_settings.port > 65535)
        return SmtpError{Kind::Settings, QStringLiteral("Not a usable SMTP port: %1").arg(m_settings.port)};
    if (!m_curl)
        return SmtpError{Kind::Other, QStringLiteral("The mail library could not be started.")};
    CURL *curl = Handle(m_curl);

    const bool implicitTls = m_settings.implicitTls || m_settings.port == 465;
    const bool authenticate = !m_settings.userName.isEmpty();
    // The greeting names this machine; some servers refuse a bare "localhost".
    const QString url = QStringLiteral("%1://%2:%3/%4")
                            .arg(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"),
                                 host.contains(':') && !host.startsWith('[') ? '[' + host + ']' : host)
                            .arg(m_settings.port)
                            .arg(QString::fromLatin1(QUrl::toPercentEncoding(QSysInfo::machineHostName())));

    Transfer transfer;
    transfer.message = message;
    char error[CURL_ERROR_SIZE] = {};
    curl_slist *recipients = curl_slist_append(nullptr, ('<' + recipient.toUtf8() + '>').constData());
    curl_slist *resolve = nullptr;
    for (const QString &entry : m_settings.resolve)
        resolve = curl_slist_append(resolve, entry.toUtf8().constData());

    const QByteArray urlBytes = url.toUtf8();
    const QByteArray from = '<' + envelopeFrom.toUtf8() + '>';
    const QByteArray user = m_settings.userName.toUtf8();
    const QByteArray password = m_settings.password.toUtf8();
    const QByteArray caFile = m_settings.caFile.toUtf8();
    const long timeout = std::max(1, m_settings.timeoutSeconds);

    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
    // A server that trickles its answers still ends within a bounded time.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout * 6);
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Transfer::Read);
    curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &Transfer::Debug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
    if (!implicitTls) {
        // A password leaves this machine only encrypted; without one, STARTTLS is used where offered.
        curl_easy_setopt(curl, CURLOPT_USE_SSL,
                         authenticate && !IsLoopback(host) ? long(CURLUSESSL_ALL) : long(CURLUSESSL_TRY));
    }
    if (!m_settings.caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    if (authenticate) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    } else {
        curl_easy_setopt(curl, CURLOPT_USERNAME, static_cast<const char *>(nullptr));
        curl_easy_setopt(curl, CURLOPT_PASSWORD, static_cast<const char *>(nullptr));
    }

    const CURLcode code = curl_easy_perform(curl);
    long osError = 0;
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError);
    // Nothing that points into this call's buffers outlives it.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, static_cast<char *>(nullptr));
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, static_cast<curl_slist *>(nullptr));
    curl_easy_setopt(curl, CURLOPT_RESOLVE, static_cast<curl_slist *>(nullptr));
    curl_slist_free_all(recipients);
    curl_slist_free_all(resolve);
    if (code == CURLE_OK)
        return std::nullopt;

    const QString reason = QString::fromUtf8(*error ? error : curl_easy_strerror(code));
    const QString reply = QString::fromUtf8(transfer.lastRefusal);
    const bool refusal = !reply.isEmpty();
    const QString server = Server();
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return SmtpError{Kind::Connection,
                         QStringLiteral("Connection to %1 failed: the host name is not known").arg(server)};
    case CURLE_COULDNT_CONNECT:
        return SmtpError{Kind::Connection,
                         QStringLiteral("Connection to %1 failed: %2")
                             .arg(server, osError ? QString::fromLocal8Bit(std::strerror(int(osError))) : reason)};
    case CURLE_OPERATION_TIMEDOUT:
        return SmtpError{Kind::Connection,
                         QStringLiteral("Connection to %1 failed: the server did not answer within %2 seconds")
                             .arg(server)
                             .arg(m_settings.timeoutSeconds)};
    case CURLE_USE_SSL_FAILED:
        return SmtpError{Kind::Tls, QStringLiteral("TLS with %1 failed: the server does not offer STARTTLS, and the "
                                                   "password is never sent unencrypted")
                                        .arg(server)};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
        return SmtpError{Kind::Tls, QStringLiteral("TLS with %1 failed: %2").arg(server, reason)};
    case CURLE_LOGIN_DENIED:
        return SmtpError{Kind::Authentication,
                         QStringLiteral("Authentication at %1 failed: %2").arg(server, refusal ? reply : reason)};
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
        return SmtpError{Kind::Connection, QStringLiteral("Connection to %1 failed: %2").arg(server, reason)};
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        // libcurl names the refused command at the start of its text ("RCPT failed: 550").
        if (reason.startsWith(QLatin1String("RCPT")))
            return SmtpError{
                Kind::Recipient,
                QStringLiteral("Recipient refused by %1: %2 (%3)").arg(server, recipient, refusal ? reply : reason)};
        if (reason.startsWith(QLatin1String("MAIL")))
            return SmtpError{
                Kind::Sender,
                QStringLiteral("Sender refused by %1: %2 (%3)").arg(server, envelopeFrom, refusal ? reply : reason)};
        if (reason.startsWith(QLatin1String("DATA")) || refusal)
            return SmtpError{Kind::Message,
                             QStringLiteral("Message refused by %1: %2").arg(server, refusal ? reply : reason)};
        return SmtpError{Kind::Connection, QStringLiteral("Connection to %1 failed: %2").arg(server, reason)};
    default:
        return SmtpError{Kind::Other,
                         QStringLiteral("Sending through %1 failed: %2").arg(server, refusal ? reply : reason)};
    }
}
