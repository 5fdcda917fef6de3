// The SMTP password of the machine that sends the reminders, kept outside the database in a file
// of libcurl's netrc form ("machine HOST login USER password PASSWORD") that only the sending
// user can read (mode 0600). The database holds host, port and user name; the password is given
// once on that machine ("volumetra-mail set-password", from standard input).
#pragma once

#include <QString>

namespace SmtpCredentials {
// ~/.config/volumetra/smtp.netrc of the user running the helper.
QString DefaultFile();

// Puts the password for host and user into the file, replacing an earlier one for the same pair
// and keeping the others; the file is written beside and renamed, readable by its owner only.
// Throws VolumetraError when it cannot be written or the password holds a line break.
void Store(const QString &fileName, const QString &host, const QString &user, const QString &password);

// The password stored for host and user; empty when the file or the entry is missing.
QString Find(const QString &fileName, const QString &host, const QString &user);
} // namespace SmtpCredentials
