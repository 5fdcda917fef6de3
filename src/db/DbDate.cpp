/*
 * Converts dates between Qt's types and the text stored in the database. Writing always uses
 * kFormat. Reading takes a stored QDateTime or QDate as it is; otherwise it tries a bare
 * ten-character date, then kFormat text, then ISO text with milliseconds.
 */
#include "DbDate.h"

namespace DbDate {

namespace {
const QString kFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
}

QString ToText(const QDateTime &value) { return value.toString(kFormat); }

QString ToText(const QDate &value) { return ToText(QDateTime(value, QTime(0, 0))); }

QDateTime FromText(const QString &text) {
    // Ten characters are read as a bare date at midnight: "2024-03-05" becomes 2024-03-05
    // 00:00:00.000.
    if (text.size() == 10)
        return QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
    QDateTime result = QDateTime::fromString(text, kFormat);
    if (!result.isValid())
        result = QDateTime::fromString(text, Qt::ISODateWithMs);
    return result;
}

QDateTime FromVariant(const QVariant &value) {
    if (value.isNull())
        return QDateTime();
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.metaType().id() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    return FromText(value.toString());
}

QDate DateOf(const QVariant &value) {
    if (value.isNull())
        return QDate();
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().date();
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate();
    const QString text = value.toString();
    // "yyyy-MM-dd..." read digit by digit.
    if (text.size() >= 10 && text.at(4) == '-' && text.at(7) == '-') {
        int parts[3] = {0, 0, 0};
        const int starts[3] = {0, 5, 8};
        const int lengths[3] = {4, 2, 2};
        for (int p = 0; p < 3; ++p) {
            for (int i = 0; i < lengths[p]; ++i) {
                const QChar ch = text.at(starts[p] + i);
                // Any non-digit in the year, month or day gives an invalid date; the full parse is
                // not tried.
                if (!ch.isDigit())
                    return QDate();
                parts[p] = parts[p] * 10 + ch.digitValue();
            }
        }
        // "2024-03-05 14:22:10.500" gives the parts 2024, 3 and 5. An impossible month or day,
        // such as month 13, leaves the QDate invalid.
        return QDate(parts[0], parts[1], parts[2]);
    }
    return FromText(text).date();
}

QVariant Param(const QDateTime &value) {
    // An invalid date becomes a null QVariant of string type, so the bound parameter is NULL.
    return value.isValid() ? QVariant(ToText(value)) : QVariant(QMetaType(QMetaType::QString));
}

QVariant Param(const QDate &value) {
    return value.isValid() ? QVariant(ToText(value)) : QVariant(QMetaType(QMetaType::QString));
}

} // namespace DbDate
