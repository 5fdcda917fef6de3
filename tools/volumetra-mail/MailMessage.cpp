#include "MailMessage.h"

#include "base/VolumetraError.h"

#include <QLocale>
#include <QStringList>
#include <QUuid>
#include <cstdlib>

namespace {
// Lines of a header stay within the 78 characters that RFC 5322 recommends.
constexpr int kLineLength = 78;
// UTF-8 bytes per encoded word: "=?UTF-8?B?" + 52 Base64 characters + "?=" fits a line with its
// header name in front.
constexpr int kWordBytes = 39;

bool IsPrintableAscii(const QString &text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// Control characters (a line break above all) never reach a header.
QString WithoutControls(const QString &text) {
    QString clean = text;
    for (QChar &c : clean)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = ' ';
    return clean.simplified();
}

// RFC 2047 "B" words, each cut at a character boundary.
QList<QByteArray> EncodedWords(const QString &text) {
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is one character and stays in one word.
        qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, n).toUtf8();
        i += n - 1;
        if (chunk.size() + bytes.size() > kWordBytes) {
            words.append("=?UTF-8?B?" + chunk.toBase64() + "?=");
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        words.append("=?UTF-8?B?" + chunk.toBase64() + "?=");
    return words;
}

// The tokens of a header value: words of ASCII text, or encoded words.
QList<QByteArray> TextTokens(const QString &text) {
    const QString clean = WithoutControls(text);
    // "=?" in plain text would be read as the start of an encoded word.
    if (!IsPrintableAscii(clean) || clean.contains(QLatin1String("=?"))) {
        // Encoded words never start inside plain words, so the whole value is encoded.
        return EncodedWords(clean);
    }
    QList<QByteArray> tokens;
    for (const QString &word : clean.split(' ', Qt::SkipEmptyParts))
        tokens.append(word.toLatin1());
    return tokens;
}

// "Name: token token", folded before a token that would overflow the line.
QByteArray Header(const char *name, const QList<QByteArray> &tokens) {
    QByteArray header = QByteArray(name) + ':';
    qsizetype lineLength = header.size();
    for (const QByteArray &token : tokens) {
        if (lineLength + 1 + token.size() > kLineLength && lineLength > qsizetype(qstrlen(name)) + 1) {
            header += "\r\n";
            lineLength = 0;
        }
        header += ' ' + token;
        lineLength += 1 + token.size();
    }
    return header + "\r\n";
}

QList<QByteArray> AddressTokens(const MailAddress &address) {
    if (!MailMessage::IsValidAddress(address.address))
        throw VolumetraError(
            QStringLiteral("Not a usable e-mail address: \"%1\"").arg(WithoutControls(address.address)));
    const QString name = WithoutControls(address.name);
    QList<QByteArray> tokens;
    if (name.isEmpty()) {
        tokens.append(address.address.toLatin1());
        return tokens;
    }
    if (IsPrintableAscii(name) && !name.contains(QLatin1String("=?"))) {
        QByteArray quoted = name.toLatin1();
        quoted.replace('\\', "\\\\").replace('"', "\\\"");
        tokens.append('"' + quoted + '"');
    } else {
        tokens = EncodedWords(name);
    }
    tokens.append('<' + address.address.toLatin1() + '>');
    return tokens;
}

// Base64 in lines of 76 characters, as MIME bodies want them.
QByteArray Base64Body(const QString &text) {
    QString crlf = text;
    crlf.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\n', QLatin1String("\r\n"));
    const QByteArray encoded = crlf.toUtf8().toBase64();
    QByteArray body;
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        body += encoded.mid(i, 76) + "\r\n";
    return body;
}

QByteArray Part(const char *type, const QString &content) {
    return QByteArray("Content-Type: ") + type + "; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           Base64Body(content);
}
} // namespace

bool MailMessage::IsValidAddress(const QString &address) {
    if (address.isEmpty() || address.size() > 254)
        return false;
    const qsizetype at = address.indexOf('@');
    if (at <= 0 || at != address.lastIndexOf('@') || at == address.size() - 1)
        return false;
    for (const QChar c : address) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
        if (QStringLiteral("<>()[]\\,;:\"").contains(c))
            return false;
    }
    const QString domain = address.mid(at + 1);
    return !domain.startsWith('.') && !domain.endsWith('.') && !domain.contains(QLatin1String("..")) &&
           !address.left(at).startsWith('.') && !address.left(at).endsWith('.');
}

QByteArray MailMessage::FormatAddress(const MailAddress &address) { return AddressTokens(address).join(' '); }

QByteArray MailMessage::Compose(const QDateTime &now) const {
    const QString domain = from.address.mid(from.address.indexOf('@') + 1);
    QByteArray message;
    // RFC 5322 dates are English whatever the machine's language.
    const int offset = now.offsetFromUtc() / 60;
    message += "Date: " + QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")).toLatin1() +
               (offset < 0 ? '-' : '+') + QByteArray::number(std::abs(offset) / 60).rightJustified(2, '0') +
               QByteArray::number(std::abs(offset) % 60).rightJustified(2, '0') + "\r\n";
    message += Header("From", AddressTokens(from));
    message += Header("To", AddressTokens(to));
    message += Header("Subject", TextTokens(subject));
    message += "Message-ID: <" + QUuid::createUuid().toString(QUuid::Id128).toLatin1() + '.' +
               QByteArray::number(now.toMSecsSinceEpoch()) + '@' + domain.toLatin1() + ">\r\n";
    // Tells mail servers and out-of-office replies that no person wrote this message.
    message += "Auto-Submitted: auto-generated\r\n";
    message += "MIME-Version: 1.0\r\n";
    if (html.isEmpty())
        return message + Part("text/plain", text);
    const QByteArray boundary = "=_volumetra_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    message += "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\r\n\r\n";
    message += "--" + boundary + "\r\n" + Part("text/plain", text);
    message += "--" + boundary + "\r\n" + Part("text/html", html);
    message += "--" + boundary + "--\r\n";
    return message;
}
