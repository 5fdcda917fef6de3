#include "NumberText.h"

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

} // namespace NumberText
