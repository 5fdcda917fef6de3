// Hands messages to one SMTP server through libcurl: implicit TLS on port 465, STARTTLS wherever
// the server offers it, and a password only ever over TLS unless the server is this machine.
// Every failure comes back as one line saying what failed.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

struct SmtpSettings {
    QString host;
    int port = 587;
    QString userName; // empty: no authentication (an in-house relay)
    QString password;
    bool implicitTls = false; // TLS from the first byte; always so on port 465
    QString caFile;           // certificates to trust besides the system's; empty: the system's
    int timeoutSeconds = 30;  // for the connection and for each answer of the server
    QStringList resolve;      // "name:port:address" entries, as curl's --resolve
    QString netrcFile;        // where the sending machine keeps the password (see SmtpCredentials)
};

// Why a message did not go out. A connection, TLS or authentication failure ends every further
// attempt on this server; a refused recipient or message concerns that one message.
struct SmtpError {
    enum class Kind { Settings, Connection, Tls, Authentication, Sender, Recipient, Message, Other };
    Kind kind;
    QString text; // one line

    bool concernsOneMessage() const { return kind == Kind::Recipient || kind == Kind::Message; }
};

class SmtpClient {
public:
    explicit SmtpClient(SmtpSettings settings);
    ~SmtpClient();
    SmtpClient(const SmtpClient &) = delete;
    SmtpClient &operator=(const SmtpClient &) = delete;

    // Nothing when the server accepted the message for the recipient; otherwise the reason.
    // The connection stays open for the next message.
    std::optional<SmtpError> Send(const QString &envelopeFrom, const QString &recipient, const QByteArray &message);

    // The host is this machine, so a password sent in clear stays on it.
    static bool IsLoopback(const QString &host);

private:
    struct Transfer;
    QString Server() const;

    SmtpSettings m_settings;
    void *m_curl = nullptr;
};
