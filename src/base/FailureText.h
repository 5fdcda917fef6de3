// What a failure means for the user's work, in plain words, before the raw text of the database,
// the serial port or the library: "what happened, what to do", then "Details: ...".
#pragma once

#include <QString>

namespace FailureText {
// The plain sentence for a raw failure text (the known failures of a laboratory: a locked or full
// database, a lost server, a record still in use, a port that does not open, a value that is no
// number), else the one for an unexpected error; the raw text follows after a blank line.
QString Explain(const QString &raw);
// Only the plain sentence.
QString Sentence(const QString &raw);
} // namespace FailureText
