// One e-mail as it goes over the wire: RFC 5322 headers (non-ASCII names and subjects as RFC 2047
// encoded words), a Date and a Message-ID, and a plain-text body with an optional HTML
// alternative, both UTF-8.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

struct MailAddress {
    QString name; // may be empty
    QString address;
};

class MailMessage {
public:
    MailAddress from;
    MailAddress to;
    QString subject;
    QString text;
    QString html; // empty: a plain-text message

    // The whole message with CRLF line ends, ready for the DATA command. Throws VolumetraError
    // when an address is not usable.
    QByteArray Compose(const QDateTime &now) const;

    // An address that can go into a header and an SMTP envelope as it is: local@domain, printable
    // ASCII, nothing that could end a header line or an SMTP command.
    static bool IsValidAddress(const QString &address);
    // "Name <address>", or the bare address when there is no name; the name quoted or encoded.
    static QByteArray FormatAddress(const MailAddress &address);
};
