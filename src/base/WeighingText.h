// Weighing texts as balances send them ("+     100.34 mg") or operators type them: the number,
// the unit written in the text, and the milligrams per balance unit; and the makers' print lines,
// which say besides the value whether the reading is stable, out of range or an error.
#pragma once

#include <QString>

namespace WeighingText {
// The number in a balance text, independent of the user's locale: everything before the first
// and after the last digit, comma or period is dropped, commas become periods; a minus sign in
// front of the number (blanks between allowed) makes it negative, since a drifting or wrongly
// tared balance reads below zero. Raises EConvertError "'%s' is not a valid floating point value"
// when no number can be read.
double ParseBalanceValue(const QString &text);
// "mg", "kg", "g" or empty, tested in that order on the lower-case text.
QString ExtractMassUnit(const QString &text);
bool ContainsDigit(const QString &text);
// Whether text received from a balance is handed to the check: not blank and holding a digit, or
// a status line of a known print format (overload, error), which the check refuses with a
// message. Everything else (a bare line end, "OK") is dropped without a message.
bool IsReceivedWeighing(const QString &text);
// Milligrams per balance unit: "kg" 1000000, "g" 1000, "mg" 1 (exact, case-sensitive); 0 otherwise.
double UnitFactor(const QString &units, bool *known = nullptr);

// One line in a maker's print format. Unknown: the line fits no known form, and the plain rule
// (ParseBalanceValue) applies.
struct BalanceReading {
    enum class State { Unknown, Stable, Unstable, Overload, Underload, Error };
    State state = State::Unknown;
    double value = 0; // Stable: the value with its sign, in the printed unit
    QString unit;     // as printed, lower case; empty when the line names none
    QString format;   // the maker's format the line was recognised as
};
BalanceReading ReadBalanceLine(const QString &text);

// The unit a plain line names after its number, lower case ("mg", "g", "kg", "lb", ...); empty
// when the word after the number is no unit or there is none.
QString WrittenUnit(const QString &text);
// Why text received from a balance is not taken at all: bytes outside plain ASCII (a balance
// sends nothing else; other bytes mean wrong serial settings or a garbled line, and reading them
// as something else could drop a sign). Empty when the text is plain.
QString ReceivedTextRefusal(const QString &received);

// Why a line is not taken as a weighing of a balance set up for units ("mg", "g", "kg"), and what
// the operator does about it; empty when the line is a weighing. Refused are every recognised
// reading that is not stable, and any line, recognised or plain, that names another unit than the
// balance's.
QString RefusalMessage(const BalanceReading &reading, const QString &text, const QString &units);
} // namespace WeighingText
