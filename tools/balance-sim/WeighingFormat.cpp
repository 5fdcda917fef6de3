#include "WeighingFormat.h"

#include <cmath>

namespace WeighingFormat {

namespace {
const char *const kNames[] = {"plain", "grams", "sics", "and", "sartorius", "ohaus", "kern", "radwag", "shimadzu"};

// The magnitude right-aligned in width characters with two decimals.
QString Magnitude(double massMg, int width, QChar fill = ' ') {
    return QStringLiteral("%1").arg(std::fabs(massMg), width, 'f', 2, fill);
}
// A format's line for an overload, an underload or an error.
QString RangeOrError(Condition condition, const char *over, const char *under, const char *error) {
    return QString::fromLatin1(condition == Condition::Overload    ? over
                               : condition == Condition::Underload ? under
                                                                   : error);
}
} // namespace

bool Parse(const QString &name, Format *format) {
    for (int i = 0; i < int(std::size(kNames)); ++i) {
        if (name == QLatin1String(kNames[i])) {
            *format = Format(i);
            return true;
        }
    }
    return false;
}

QStringList Names() {
    QStringList names;
    for (const char *name : kNames)
        names << QString::fromLatin1(name);
    return names;
}

bool ParseCondition(const QString &name, Condition *condition) {
    const struct {
        const char *name;
        Condition condition;
    } conditions[] = {{"stable", Condition::Stable},
                      {"unstable", Condition::Unstable},
                      {"over", Condition::Overload},
                      {"under", Condition::Underload},
                      {"error", Condition::Error}};
    for (const auto &c : conditions) {
        const QString full = QString::fromLatin1(c.name);
        if (name == full || (name.size() == 1 && full.startsWith(name))) {
            *condition = c.condition;
            return true;
        }
    }
    return false;
}

QByteArray Line(double massMg, Format format, Condition condition) {
    const bool negative = massMg < 0;
    const QChar sign = negative ? '-' : '+';
    const bool stable = condition == Condition::Stable;
    const bool reading = stable || condition == Condition::Unstable;
    const bool over = condition == Condition::Overload;
    QString line;
    switch (format) {
    case Format::Plain:
        if (stable)
            line = QStringLiteral("%1%2 mg").arg(sign).arg(Magnitude(massMg, 11));
        break;
    case Format::Grams:
        if (stable)
            line = QStringLiteral("%1%2 g").arg(sign).arg(std::fabs(massMg) / 1000.0, 11, 'f', 5);
        break;
    case Format::Sics:
        if (reading)
            line = QStringLiteral("S %1%2 mg").arg(stable ? 'S' : 'D').arg(massMg, 11, 'f', 2);
        else
            line = RangeOrError(condition, "S +", "S -", "S I");
        break;
    case Format::AnD:
        if (reading)
            line = QStringLiteral("%1,%2%3  mg").arg(stable ? "ST" : "US").arg(sign).arg(Magnitude(massMg, 7, '0'));
        else if (condition == Condition::Error)
            line = QStringLiteral("EC,E11");
        else
            line = QStringLiteral("OL,") + (over ? '+' : '-') + QStringLiteral("9999999E+19");
        break;
    case Format::Sartorius:
        // With the identification code; the unit is left out while the reading moves.
        if (reading)
            line = QStringLiteral("N     %1%2 %3").arg(sign).arg(Magnitude(massMg, 9)).arg(stable ? "mg" : "  ");
        else
            line = RangeOrError(condition, "Stat     H", "Stat     L", "Stat     Err 54");
        break;
    case Format::Ohaus:
        if (reading)
            line = QStringLiteral("%1 mg %2").arg(massMg, 10, 'f', 2).arg(stable ? ' ' : '?');
        break;
    case Format::Kern:
        if (reading)
            line = QStringLiteral("%1,GS %2 mg").arg(stable ? "ST" : "US").arg(massMg, 10, 'f', 2);
        else
            line = RangeOrError(condition, "o-Err", "u-Err", "Error");
        break;
    case Format::Radwag: {
        const char marker = stable ? ' ' : condition == Condition::Unstable ? '?' : over ? '^' : 'v';
        if (condition == Condition::Error)
            line = QStringLiteral("SI E");
        else
            line = QStringLiteral("%1 %2%3 mg").arg(marker).arg(negative ? '-' : ' ').arg(Magnitude(massMg, 9));
        break;
    }
    case Format::Shimadzu:
        if (reading)
            line =
                QStringLiteral("%1%2%3mg").arg(stable ? 'S' : 'U').arg(negative ? '-' : ' ').arg(Magnitude(massMg, 9));
        else if (condition != Condition::Error)
            line = QStringLiteral("S%1 oL").arg(over ? ' ' : '-');
        break;
    }
    // Trailing blanks are part of some formats (a missing unit); the line end follows them.
    return line.isEmpty() ? QByteArray() : line.toLatin1() + "\r\n";
}

} // namespace WeighingFormat
