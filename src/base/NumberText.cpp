#include "NumberText.h"

#include <QRegularExpression>

namespace NumberText {

const QLocale &Locale(bool grouped) {
    struct Cache {
        QLocale base;
        QLocale plain;
        QLocale grouped;
    };
    thread_local Cache cache = [] {
        Cache c{QLocale(), QLocale(), QLocale()};
        c.plain.setNumberOptions(QLocale::OmitGroupSeparator);
        c.grouped.setNumberOptions(QLocale::DefaultNumberOptions);
        return c;
    }();
    const QLocale current;
    if (current != cache.base) {
        cache.base = current;
        cache.plain = current;
        cache.plain.setNumberOptions(QLocale::OmitGroupSeparator);
        cache.grouped = current;
        cache.grouped.setNumberOptions(QLocale::DefaultNumberOptions);
    }
    return grouped ? cache.grouped : cache.plain;
}

QString Plain(double value, int decimals) { return Locale(false).toString(value, 'f', decimals); }

QString General(double value) { return Locale(false).toString(value, 'g', 15); }

QString Display(const QVariant &value) {
    if (value.isNull())
        return QString();
    if (value.metaType().id() == QMetaType::Double)
        return General(value.toDouble());
    return value.toString();
}

namespace {
// Trimmed, with a Unicode minus as "-" and the decimal mark as "."; empty when the text is no
// plain number.
QString Normalised(const QString &text, bool allowDecimals) {
    static const QRegularExpression decimal(QStringLiteral(R"(^[+-]?(\d+([.,]\d*)?|[.,]\d+)$)"));
    static const QRegularExpression whole(QStringLiteral(R"(^[+-]?\d+$)"));
    QString value = text.trimmed();
    value.replace(QChar(0x2212), QLatin1Char('-'));
    if (!(allowDecimals ? decimal : whole).match(value).hasMatch())
        return QString();
    value.replace(QLatin1Char(','), QLatin1Char('.'));
    return value;
}
} // namespace

double ParseEditable(const QString &text, bool *ok) {
    const QString value = Normalised(text, true);
    bool parsed = false;
    const double number = value.isEmpty() ? 0 : QLocale::c().toDouble(value, &parsed);
    if (ok)
        *ok = parsed;
    return parsed ? number : 0;
}

int ParseEditableInt(const QString &text, bool *ok) {
    const QString value = Normalised(text, false);
    bool parsed = false;
    const int number = value.isEmpty() ? 0 : QLocale::c().toInt(value, &parsed);
    if (ok)
        *ok = parsed;
    return parsed ? number : 0;
}

QString Editable(double value) { return Locale(false).toString(value, 'f', QLocale::FloatingPointShortest); }

} // namespace NumberText
