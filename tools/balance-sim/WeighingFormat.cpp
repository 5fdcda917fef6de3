#include "WeighingFormat.h"

#include <cmath>

namespace WeighingFormat {

bool Parse(const QString &name, Format *format) {
    if (name == QLatin1String("plain"))
        *format = Format::Plain;
    else if (name == QLatin1String("sics"))
        *format = Format::Sics;
    else if (name == QLatin1String("grams"))
        *format = Format::Grams;
    else
        return false;
    return true;
}

QByteArray Line(double massMg, Format format) {
    const char sign = massMg < 0 ? '-' : '+';
    const double magnitude = std::fabs(massMg);
    QString line;
    switch (format) {
    case Format::Plain:
        line = QStringLiteral("%1%2 mg").arg(QChar(sign)).arg(magnitude, 11, 'f', 2);
        break;
    case Format::Sics:
        line = QStringLiteral("S S%1 mg").arg(massMg, 11, 'f', 2);
        break;
    case Format::Grams:
        line = QStringLiteral("%1%2 g").arg(QChar(sign)).arg(magnitude / 1000.0, 11, 'f', 5);
        break;
    }
    return line.toLatin1() + "\r\n";
}

} // namespace WeighingFormat
