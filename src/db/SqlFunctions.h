// The functions the program's statements use and SQLite lacks, registered on each connection:
// NOW(), DATEDIFF('d', a, b), FORMAT(value, pattern), STRCOMP(a, b, mode). The first characters
// of a text are taken with SUBSTR(text, 1, n): LEFT is a keyword of SQLite's grammar.
// NOW() and DATEDIFF read the application clock, so a fixed test date holds inside SQL too.
#pragma once

#include <QSqlDatabase>
#include <QVariant>

namespace SqlFunctions {
// Throws EDatabaseError when the connection is not an SQLite one.
void Register(const QSqlDatabase &db);

// The same computations, callable from C++.
QVariant DateDiff(const QString &interval, const QVariant &from, const QVariant &to);
QVariant Format(const QVariant &value, const QString &pattern);
} // namespace SqlFunctions
