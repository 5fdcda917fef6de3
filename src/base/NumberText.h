// Numbers as the program shows them on screen and on paper: the user's decimal separator and no
// thousands separator ("1000 µl", like the format "0"), unless a format asks for grouping.
#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

namespace NumberText {
// Fixed decimals, no grouping: Plain(1000, 0) is "1000", Plain(0.5, 2) "0.50" (or "0,50").
QString Plain(double value, int decimals);
// Up to 15 significant digits, no grouping, no trailing zeros: 1000 is "1000", 2.5 "2.5".
QString General(double value);
// A database value for display: doubles as General, everything else as its text; null is empty.
QString Display(const QVariant &value);
// The user's locale with or without grouping; kept between calls and built again only when the
// default locale changes, because building one for every formatted cell is what grids wait for.
const QLocale &Locale(bool grouped);
} // namespace NumberText
