#include "AuditTrail.h"

#include "app/Clock.h"
#include "app/Services.h"
#include "db/DbDate.h"
#include "db/Sql.h"

#include <QLocale>

namespace AuditTrail {

namespace {
bool IsNumber(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool SameValue(const QVariant &a, const QVariant &b)
{
    if (IsNumber(a) || IsNumber(b)) {
        bool okA = false, okB = false;
        const double x = IsNumber(a) ? a.toDouble(&okA) : QLocale().toDouble(a.toString(), &okA);
        const double y = IsNumber(b) ? b.toDouble(&okB) : QLocale().toDouble(b.toString(), &okB);
        if (okA && okB)
            return x == y;
    }
    return ValueText(a) == ValueText(b);
}
} // namespace

QString ValueText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(value.toDouble(), 'g', 15);
    }
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        const QDateTime dt = DbDate::FromVariant(value);
        QString text = QLocale().toString(dt.date(), QLocale::ShortFormat);
        if (dt.time() != QTime(0, 0))
            text += ' ' + QLocale().toString(dt.time(), QLocale::LongFormat);
        return text;
    }
    default:
        return value.toString();
    }
}

bool AuditChange(const QSqlDatabase &db, const QString &category, int recordId, const QString &fieldLabel,
                 const QVariant &oldValue, const QVariant &newValue, const QString &comment,
                 const QString &initials)
{
    if (SameValue(oldValue, newValue))
        return false;
    Sql::Exec(db,
              QStringLiteral("INSERT INTO audit_trail (Kat, RefNr, Datum, Vis, field_name, OldVal, NewVal, TrialText) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
              {category, recordId, DbDate::ToText(Services::clock().now()), initials, fieldLabel, ValueText(oldValue),
               ValueText(newValue), comment});
    return true;
}

} // namespace AuditTrail
