// Texts that may carry a password (a libpq connection text, a line of config.txt, a server's
// address written as a URI) are shown with the password hidden.
#pragma once

#include <QString>

namespace SecretText {

// The text with every password in it replaced by "***": the value after "password=" (also
// "database.password = ...", quoted or not) and the one in a URI's "user:password@".
QString Hidden(const QString &text);

} // namespace SecretText
