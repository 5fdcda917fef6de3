// A LIKE pattern applied to loaded rows: "%" any run of characters, "_" one character, everything
// else literal; letter case is ignored, as in the database.
#pragma once

#include <QRegularExpression>
#include <QString>

class LikePattern {
public:
    explicit LikePattern(const QString &pattern);
    bool matches(const QString &text) const { return m_regex.match(text).hasMatch(); }

private:
    QRegularExpression m_regex;
};
