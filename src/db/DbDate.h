// How dates travel in and out of the database: local time as text with milliseconds,
// "yyyy-MM-dd HH:mm:ss.zzz", which sorts and compares correctly as text.
#pragma once

#include <QDateTime>
#include <QVariant>

namespace DbDate {
QString ToText(const QDateTime &value);
QString ToText(const QDate &value); // midnight of that day
// Null or unreadable text gives an invalid QDateTime. A bare "yyyy-MM-dd" is accepted too.
QDateTime FromText(const QString &text);
QDateTime FromVariant(const QVariant &value);
// Only the calendar date of a stored value; cheap enough to run for every row of a query.
QDate DateOf(const QVariant &value);
// A bound parameter: the text form, or NULL for an invalid date.
QVariant Param(const QDateTime &value);
QVariant Param(const QDate &value);
} // namespace DbDate
