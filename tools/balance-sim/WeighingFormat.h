// The lines a balance sends for one weighing, in the formats the simulator offers.
#pragma once

#include <QByteArray>
#include <QString>

namespace WeighingFormat {
enum class Format { Plain, Sics, Grams };

// "plain", "sics" or "grams"; false for anything else.
bool Parse(const QString &name, Format *format);
// One line with CR LF, e.g. "+     100.34 mg", "S S     100.34 mg", "+    0.10034 g".
QByteArray Line(double massMg, Format format);
} // namespace WeighingFormat
