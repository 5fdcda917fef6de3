#include "LikePattern.h"

LikePattern::LikePattern(const QString &pattern) {
    QString regex = QStringLiteral("\\A");
    for (const QChar c : pattern) {
        if (c == '%')
            regex += QStringLiteral(".*");
        else if (c == '_')
            regex += '.';
        else
            regex += QRegularExpression::escape(QString(c));
    }
    regex += QStringLiteral("\\z");
    m_regex.setPattern(regex);
    m_regex.setPatternOptions(QRegularExpression::CaseInsensitiveOption |
                              QRegularExpression::DotMatchesEverythingOption |
                              QRegularExpression::UseUnicodePropertiesOption);
}
