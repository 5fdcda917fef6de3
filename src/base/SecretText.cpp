#include "SecretText.h"

#include <QRegularExpression>

namespace SecretText {

QString Hidden(const QString &text) {
    // A keyword ending in "password" (password, PGPASSWORD, database.password, smtp.password...),
    // then "=" and a value: quoted with ' or ", or up to the next blank, comma, semicolon or closing bracket.
    static const QRegularExpression keyword(
        QStringLiteral("(password\\s*=\\s*)('(?:[^'\\\\]|\\\\.)*'?|\"(?:[^\"\\\\]|\\\\.)*\"?|[^\\s,;)]+)"),
        QRegularExpression::CaseInsensitiveOption);
    // A URI's user information: scheme://user:password@host, the scheme perhaps taken off already.
    static const QRegularExpression uri(QStringLiteral("((?:[a-z][a-z0-9+.-]*:)?//[^\\s:/@]*:)[^\\s/@]*@"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString hidden = text;
    hidden.replace(keyword, QStringLiteral("\\1***"));
    hidden.replace(uri, QStringLiteral("\\1***@"));
    return hidden;
}

} // namespace SecretText
