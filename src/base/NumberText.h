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
// A number typed into an editable field: digits with one comma or period as the decimal mark, a
// sign in front; no grouping mark, no exponent, so "1.000" is 1 in every locale and "1.000,5" is
// refused. ok is false (and 0 returned) when the text is not such a number.
double ParseEditable(const QString &text, bool *ok);
// The same for a whole number: digits with a sign in front.
int ParseEditableInt(const QString &text, bool *ok);
// A number for an editable field: the user's decimal mark, never a grouping mark, the shortest
// digits that read back as the same number.
QString Editable(double value);
// A database value for display: doubles as General, everything else as its text; null is empty.
QString Display(const QVariant &value);
// The user's locale with or without grouping; kept between calls and built again only when the
// default locale changes, because building one for every formatted cell is what grids wait for.
const QLocale &Locale(bool grouped);
} // namespace NumberText
