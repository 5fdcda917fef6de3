// The lines a balance sends for one weighing, in the print formats of the makers the simulator
// plays: stable and unstable readings, and where the format has them, overload, underload and
// error lines.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace WeighingFormat {
enum class Format { Plain, Grams, Sics, AnD, Sartorius, Ohaus, Kern, Radwag, Shimadzu };
enum class Condition { Stable, Unstable, Overload, Underload, Error };

// "plain", "grams", "sics", "and", "sartorius", "ohaus", "kern", "radwag" or "shimadzu"; false for
// anything else.
bool Parse(const QString &name, Format *format);
QStringList Names();
// "stable", "unstable", "over", "under", "error" (or their first letter); false otherwise.
bool ParseCondition(const QString &name, Condition *condition);

// One line with CR LF, e.g. "+     100.34 mg", "S S     100.34 mg", "+    0.10034 g"; empty when the
// format has no line for the condition (the plain formats know no stability, Ohaus prints no
// range lines).
QByteArray Line(double massMg, Format format, Condition condition = Condition::Stable);
} // namespace WeighingFormat
