// Weighing texts as balances send them ("+     100.34 mg") or operators type them: the number,
// the unit written in the text, and the milligrams per balance unit.
#pragma once

#include <QString>

namespace WeighingText {
// The number in a balance text, independent of the user's locale: everything before the first
// and after the last digit, comma or period is dropped, commas become periods. Raises
// EConvertError "'%s' is not a valid floating point value" when no number can be read.
double ParseBalanceValue(const QString &text);
// "mg", "kg", "g" or empty, tested in that order on the lower-case text.
QString ExtractMassUnit(const QString &text);
bool ContainsDigit(const QString &text);
// Whether text received from a balance is taken as a weighing: not blank and holding a digit.
// Everything else (a bare line end, "OK", status lines) is dropped without a message.
bool IsReceivedWeighing(const QString &text);
// Milligrams per balance unit: "kg" 1000000, "g" 1000, "mg" 1 (exact, case-sensitive); 0 otherwise.
double UnitFactor(const QString &units, bool *known = nullptr);
} // namespace WeighingText
