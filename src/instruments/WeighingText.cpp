#include "WeighingText.h"

#include "app/Util.h"
#include "app/VolumetraError.h"

#include <QLocale>

namespace WeighingText {

namespace {
bool IsNumberChar(QChar c) { return (c >= '0' && c <= '9') || c == ',' || c == '.'; }
} // namespace

double ParseBalanceValue(const QString &text) {
    QString value = Util::Trim(text);
    qsizetype first = 0;
    while (first < value.size() && !IsNumberChar(value.at(first)))
        ++first;
    value = Util::Trim(value.mid(first));
    qsizetype last = value.size() - 1;
    while (last >= 0 && !IsNumberChar(value.at(last)))
        --last;
    value = Util::Trim(value.left(last + 1));
    value.replace(',', '.');
    bool ok = false;
    const double result = QLocale::c().toDouble(value, &ok);
    if (!ok || value.isEmpty())
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(value));
    return result;
}

QString ExtractMassUnit(const QString &text) {
    const QString lower = Util::Trim(text).toLower();
    if (lower.contains(QLatin1String("mg")))
        return QStringLiteral("mg");
    if (lower.contains(QLatin1String("kg")))
        return QStringLiteral("kg");
    if (lower.contains(QLatin1String("g")))
        return QStringLiteral("g");
    return QString();
}

bool ContainsDigit(const QString &text) {
    for (const QChar c : text)
        if (c >= '0' && c <= '9')
            return true;
    return false;
}

bool IsReceivedWeighing(const QString &text) { return !Util::IsBlank(text) && ContainsDigit(text); }

double UnitFactor(const QString &units, bool *known) {
    double factor = 0;
    if (units == QLatin1String("kg"))
        factor = 1000000;
    else if (units == QLatin1String("g"))
        factor = 1000;
    else if (units == QLatin1String("mg"))
        factor = 1;
    if (known)
        *known = factor != 0;
    return factor;
}

} // namespace WeighingText
