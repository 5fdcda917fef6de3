#include "WeighingText.h"

#include "base/Util.h"
#include "base/VolumetraError.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace WeighingText {

namespace {
bool IsNumberChar(QChar c) { return (c >= '0' && c <= '9') || c == ',' || c == '.'; }
// The hyphen and the minus signs a keyboard, a word processor or a character map may give.
bool IsMinus(QChar c) {
    return c == '-' || c == QChar(0x2212) || c == QChar(0x2012) || c == QChar(0x2013) || c == QChar(0xFE63) ||
           c == QChar(0xFF0D);
}
} // namespace

double ParseBalanceValue(const QString &text) {
    QString value = Util::Trim(text);
    qsizetype first = 0;
    while (first < value.size() && !IsNumberChar(value.at(first)))
        ++first;
    qsizetype before = first - 1;
    while (before >= 0 && value.at(before) == ' ')
        --before;
    const bool negative = before >= 0 && IsMinus(value.at(before));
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
    return negative ? -result : result;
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

bool IsReceivedWeighing(const QString &text) {
    if (Util::IsBlank(text))
        return false;
    return ContainsDigit(text) || ReadBalanceLine(text).state != BalanceReading::State::Unknown;
}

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

namespace {
using State = BalanceReading::State;

double Number(const QString &digits, const QString &sign) {
    QString text = digits;
    text.replace(',', '.');
    const double value = QLocale::c().toDouble(text);
    return std::any_of(sign.begin(), sign.end(), IsMinus) ? -value : value;
}

BalanceReading Reading(State state, const QString &format, double value = 0, const QString &unit = QString()) {
    BalanceReading reading;
    reading.state = state;
    reading.format = format;
    reading.value = value;
    reading.unit = unit.trimmed().toLower();
    return reading;
}

struct Form {
    const char *format;
    QRegularExpression pattern;
    // Reads a match of the pattern.
    BalanceReading (*read)(const QRegularExpressionMatch &match, const char *format);
};

BalanceReading ReadStatusValue(const QRegularExpressionMatch &m, const char *format) {
    // Status S/ST/QT: stable; D/US/U: still moving.
    const QString status = m.captured(QStringLiteral("status"));
    const bool stable = status == QLatin1String("S") || status == QLatin1String("ST") || status == QLatin1String("QT");
    return Reading(stable ? State::Stable : State::Unstable, QString::fromLatin1(format),
                   Number(m.captured(QStringLiteral("number")), m.captured(QStringLiteral("sign"))),
                   m.captured(QStringLiteral("unit")));
}

BalanceReading ReadRangeOrError(const QRegularExpressionMatch &m, const char *format) {
    const QString status = m.captured(QStringLiteral("status"));
    static const QStringList over = {"+", "^", "H", "HH", "High", "oL", "OL", "o-Err"};
    static const QStringList under = {"-", "v", "L", "LL", "Low", "u-Err"};
    State state = State::Error;
    if (over.contains(status))
        {
        const QString sign = m.captured(QStringLiteral("sign"));
        state = std::any_of(sign.begin(), sign.end(), IsMinus) ? State::Underload : State::Overload;
    }
    else if (under.contains(status))
        state = State::Underload;
    return Reading(state, QString::fromLatin1(format));
}

BalanceReading ReadUnstableMarker(const QRegularExpressionMatch &m, const char *format) {
    const QString marker = m.captured(QStringLiteral("marker"));
    const State state = marker == QLatin1String("^")   ? State::Overload
                        : marker == QLatin1String("v") ? State::Underload
                                                       : State::Unstable;
    return Reading(state, QString::fromLatin1(format),
                   Number(m.captured(QStringLiteral("number")), m.captured(QStringLiteral("sign"))),
                   m.captured(QStringLiteral("unit")));
}

BalanceReading ReadIdentified(const QRegularExpressionMatch &m, const char *format) {
    // With the identification code the value is stable only when the unit is printed.
    const QString unit = m.captured(QStringLiteral("unit"));
    return Reading(unit.isEmpty() ? State::Unstable : State::Stable, QString::fromLatin1(format),
                   Number(m.captured(QStringLiteral("number")), m.captured(QStringLiteral("sign"))), unit);
}

const QVector<Form> &Forms() {
    auto re = [](const QString &pattern) { return QRegularExpression(QStringLiteral("^\\s*") + pattern + "\\s*$"); };
    const QString sign = QStringLiteral(R"((?<sign>[+\-\x{2212}]?)\s*)");
    // A number as the makers print it: digits with a period or comma, sometimes zero-padded.
    const QString number = QStringLiteral(R"((?<number>\d+(?:[.,]\d*)?|[.,]\d+))");
    const QString unit = QStringLiteral(R"((?<unit>[A-Za-z%/]{1,4})?)");
    static const QVector<Form> forms = {
        // MT-SICS replies to S, SI, SU, SIR...: "S S     100.34 mg" stable, "S D ..." dynamic.
        {"MT-SICS", re(R"((?:S|SI|SIR|SU|SIU|SIRU|SNR|SNRU)\s+(?<status>[SD])\s+)" + sign + number + R"(\s*)" + unit),
         ReadStatusValue},
        // MT-SICS and Radwag/Kern command replies without a value: "S +" overload, "S -"
        // underload, "S I" not executable, "SI E" time-out; "ES", "ET", "EL" errors.
        {"MT-SICS", re(R"((?:S|SI|SIR|SU|SIU|SIRU|SUI|SNR|SNRU)\s+(?<status>[+\-I^vE]))"), ReadRangeOrError},
        {"MT-SICS", re(R"((?<status>ES|ET|EL))"), ReadRangeOrError},
        // A&D and Kern headers: "ST,+00100.34  mg", "US,GS,-0012.30 g", "OL,+9999999E+19".
        {"A&D", re(R"((?<status>ST|QT|US),(?:[A-Z]{2}|[A-Z] ),?\s*)" + sign + number + R"(\s*)" + unit),
         ReadStatusValue},
        {"A&D", re(R"((?<status>ST|QT|US),\s*)" + sign + number + R"(\s*)" + unit), ReadStatusValue},
        {"A&D", re(R"((?<status>OL),(?:[A-Z]{2},)?\s*(?<sign>[+-]?).*)"), ReadRangeOrError},
        {"A&D", re(R"((?<status>EC),E\d+)"), ReadRangeOrError},
        // Radwag (and Kern's copy of it): a stability marker in front, "?" unstable, "^" above and
        // "v" below the range: "?  -     0.512 g", "SI ?      0.512 g".
        {"Radwag", re(R"((?:[A-Z]{1,3}\s+)?(?<marker>[?^v])\s*)" + sign + number + R"(\s*)" + unit),
         ReadUnstableMarker},
        // Shimadzu with stability information: "S-    186.65g", "U     186.65g"; "S  oL" overload.
        {"Shimadzu", re(R"((?<status>[SU])(?<sign>[ +\-\x{2212}])\s*)" + number + R"(\s*)" + unit), ReadStatusValue},
        {"Shimadzu", re(R"([SU]?(?<sign>[ +-]?)\s*(?<status>oL))"), ReadRangeOrError},
        // Sartorius with identification code: "N     +    100.34 mg"; unstable readings come
        // without unit. Special codes "Stat     H" overload, "L" underload, "C" adjusting,
        // "Err 123" errors (also without "Stat").
        {"Sartorius", re(R"((?<id>[A-Za-z][A-Za-z0-9.]{0,5})\s+(?<sign>[+\-\x{2212}])\s*)" + number + R"(\s*)" + unit),
         ReadIdentified},
        {"Sartorius", re(R"((?:Stat\s+)?(?<status>H|HH|High|L|LL|Low|C|Err\s*\d+))"), ReadRangeOrError},
        // Ohaus: the value and unit followed by "?" while unstable: "     12.73 g    ?".
        {"Ohaus", re(sign + number + R"(\s*)" + unit + R"(\s+(?<marker>\?)(?:\s+.*)?)"), ReadUnstableMarker},
        // Kern: "Error" instead of a value; "o-Err" and "u-Err" out of range.
        {"Kern", re(R"((?<status>Error|o-Err|u-Err))"), ReadRangeOrError},
    };
    return forms;
}
} // namespace

BalanceReading ReadBalanceLine(const QString &text) {
    const QString line = Util::Trim(text);
    for (const Form &form : Forms()) {
        const QRegularExpressionMatch match = form.pattern.match(line);
        if (!match.hasMatch())
            continue;
        // A number too long for a double is no reading: the plain rule then reports it as unreadable.
        BalanceReading reading = form.read(match, form.format);
        if (!std::isfinite(reading.value))
            return BalanceReading();
        return reading;
    }
    return BalanceReading();
}

QString WrittenUnit(const QString &text) {
    const QString line = Util::Trim(text);
    qsizetype last = line.size() - 1;
    while (last >= 0 && !(line.at(last) >= '0' && line.at(last) <= '9'))
        --last;
    if (last < 0)
        return QString();
    qsizetype from = last + 1;
    while (from < line.size() && line.at(from).isSpace())
        ++from;
    qsizetype to = from;
    while (to < line.size() && (line.at(to).isLetter() || line.at(to) == '%'))
        ++to;
    const QString word = line.mid(from, to - from).toLower();
    static const QStringList units = {"mg", "g", "kg", QString::fromUtf8("\u00b5g"), "ug", "t", "ct", "lb", "lbs",
                                      "oz", "ozt", "dwt", "gn", "gr", "tl", "mom", "ml", QString::fromUtf8("\u00b5l"),
                                      "ul", "l", "pcs", "%"};
    return units.contains(word) ? word : QString();
}

QString ReceivedTextRefusal(const QString &received) {
    const bool plain = std::all_of(received.begin(), received.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (plain)
        return QString();
    // Shown as the bytes came, so the operator (or the balance's service) can see what arrived.
    QString shown;
    for (const QChar c : Util::Trim(received)) {
        if (c.unicode() >= 0x80 || c.unicode() < 0x20)
            shown += QStringLiteral("\\x") + QString::number(c.unicode(), 16).toUpper().rightJustified(2, '0');
        else
            shown += c;
    }
    return QStringLiteral("The balance sent characters that are not plain text ('%1'); the line was not taken. Check "
                          "that the serial settings of the balance in Volumetra (baud rate, data bits, parity) match "
                          "the balance's, and print again.")
        .arg(shown);
}

QString RefusalMessage(const BalanceReading &reading, const QString &text, const QString &units) {
    const auto otherUnit = [&units](const QString &unit) {
        return QStringLiteral("The balance printed its value in '%1', but it is set up for '%2'. Set the balance "
                              "to %2 (or correct the balance's unit in the administration) and print again.")
            .arg(unit, units);
    };
    switch (reading.state) {
    case State::Unknown: {
        // A plain line: read by its number, but a unit it names must be the balance's. A balance
        // set up with an unknown unit has been said so at the set-up; its weighings are 0 mg.
        bool known = false;
        UnitFactor(units, &known);
        const QString unit = WrittenUnit(text);
        return !known || unit.isEmpty() || unit == units ? QString() : otherUnit(unit);
    }
    case State::Stable:
        if (reading.unit.isEmpty() || reading.unit == units)
            return QString();
        return otherUnit(reading.unit);
    case State::Unstable:
        return QStringLiteral("The balance reported an unstable reading; wait until it is stable and print again.");
    case State::Overload:
        return QStringLiteral("The balance reported an overload; check the load on the pan, tare the balance and "
                              "print again.");
    case State::Underload:
        return QStringLiteral("The balance reported an underload; check that the pan is in place, tare the balance "
                              "and print again.");
    case State::Error:
        break;
    }
    return QStringLiteral("The balance reported an error ('%1'); clear it at the balance and print again.")
        .arg(Util::Trim(text));
}

} // namespace WeighingText
