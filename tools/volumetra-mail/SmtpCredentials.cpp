/*
 * Keeps SMTP passwords in a netrc-style text file. Read splits the file with Tokens into machine
 * entries, and Find looks one entry up. Store merges one host and user pair into those entries and
 * rewrites the whole file through Quoted, so that Tokens reads every value back unchanged. Host
 * names match without regard to case; logins match exactly. Nothing is cached, so each call reads
 * the file again.
 */
#include "SmtpCredentials.h"

#include "base/VolumetraError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace SmtpCredentials {

namespace {
// One machine block of the file; login and password stay empty when the block does not name them.
struct Entry {
    QString machine, login, password;
};

// netrc tokens: separated by blanks; a token in double quotes may hold blanks, with \" and \\.
QStringList Tokens(const QString &text) {
    QStringList tokens;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && text.at(i).isSpace())
            ++i;
        if (i >= text.size())
            break;
        QString token;
        if (text.at(i) == '"') {
            for (++i; i < text.size() && text.at(i) != '"'; ++i) {
                if (text.at(i) == '\\' && i + 1 < text.size())
                    ++i;
                token += text.at(i);
            }
            // Steps past the closing quote; without a closing quote the token runs to the end of
            // the text.
            ++i;
        } else {
            while (i < text.size() && !text.at(i).isSpace())
                token += text.at(i++);
        }
        tokens << token;
    }
    return tokens;
}

// A missing or unreadable file gives an empty list. A login or password before the first machine
// is dropped, any other word is skipped on its own, and a keyword that is the last token is
// ignored.
QList<Entry> Read(const QString &fileName) {
    QList<Entry> entries;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const QStringList tokens = Tokens(QString::fromUtf8(file.readAll()));
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (tokens.at(i) == QLatin1String("machine") && i + 1 < tokens.size()) {
            // The next token is taken as the host whatever it says, so a host spelled "login" is
            // not read as a keyword.
            entries.append({tokens.at(++i), {}, {}});
        } else if (!entries.isEmpty() && i + 1 < tokens.size()) {
            if (tokens.at(i) == QLatin1String("login"))
                entries.last().login = tokens.at(++i);
            else if (tokens.at(i) == QLatin1String("password"))
                entries.last().password = tokens.at(++i);
        }
    }
    return entries;
}

// A value as a token: quoted only where blanks, quotes or backslashes (or nothing) need it.
QString Quoted(QString value) {
    // An empty value is never plain: it is written as "" so that Tokens reads back an empty token
    // rather than nothing.
    bool plain = !value.isEmpty();
    for (const QChar c : value)
        plain = plain && !c.isSpace() && c != '"' && c != '\\';
    if (plain)
        return value;
    // Backslashes are doubled before quotes are escaped, so the backslash added before a quote is
    // not doubled again; for example a"b becomes "a\"b".
    value.replace('\\', QStringLiteral("\\\\")).replace('"', QStringLiteral("\\\""));
    return '"' + value + '"';
}
} // namespace

QString DefaultFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/volumetra/smtp.netrc");
}

void Store(const QString &fileName, const QString &host, const QString &user, const QString &password) {
    if (password.contains('\n') || password.contains('\r'))
        throw VolumetraError(QStringLiteral("The password cannot hold a line break."));
    QList<Entry> entries = Read(fileName);
    bool replaced = false;
    // Every entry with this host (in any case) and this exact login gets the new password, so
    // duplicate entries stay alike.
    for (Entry &entry : entries)
        if (entry.machine.compare(host, Qt::CaseInsensitive) == 0 && entry.login == user) {
            entry.password = password;
            replaced = true;
        }
    if (!replaced)
        entries.append({host, user, password});
    // The file is rebuilt from the entries alone, one line per entry in the order read; any other
    // content of the earlier file is not kept.
    QString text;
    for (const Entry &entry : entries)
        text += QStringLiteral("machine %1 login %2 password %3\n")
                    .arg(Quoted(entry.machine), Quoted(entry.login), Quoted(entry.password));
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        throw VolumetraError(QStringLiteral("Cannot create the folder of %1.").arg(fileName));
    // QSaveFile writes to a temporary file and replaces fileName only on commit, so a failed write
    // leaves the earlier file in place.
    QSaveFile file(fileName);
    // Readable by its owner only from its first byte on.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(text.toUtf8()) < 0 || !file.commit())
        throw VolumetraError(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
}

QString Find(const QString &fileName, const QString &host, const QString &user) {
    // The first matching entry in file order wins.
    for (const Entry &entry : Read(fileName))
        if (entry.machine.compare(host, Qt::CaseInsensitive) == 0 && entry.login == user)
            return entry.password;
    return QString();
}

} // namespace SmtpCredentials
