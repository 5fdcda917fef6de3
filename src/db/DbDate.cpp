#include "DbDate.h"

namespace DbDate {

namespace {
const QString kFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
}

QString ToText(const QDateTime &value) { return value.toString(kFormat); }

QString ToText(const QDate &value) { return ToText(QDateTime(value, QTime(0, 0))); }

QDateTime FromText(const QString &text)
{
    if (text.size() == 10)
        return QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
    QDateTime result = QDateTime::fromString(text, kFormat);
    if (!result.isValid())
        result = QDateTime::fromString(text, Qt::ISODateWithMs);
    return result;
}

QDateTime FromVariant(const QVariant &value)
{
    if (value.isNull())
        return QDateTime();
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.metaType().id() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    return FromText(value.toString());
}

QVariant Param(const QDateTime &value)
{
    return value.isValid() ? QVariant(ToText(value)) : QVariant(QMetaType(QMetaType::QString));
}

QVariant Param(const QDate &value)
{
    return value.isValid() ? QVariant(ToText(value)) : QVariant(QMetaType(QMetaType::QString));
}

} // namespace DbDate
