// The preferences screen's checks and its save: every key written, every change recorded in the
// audit trail (category "S", record -1) with the SMTP password masked.
#pragma once

#include "AdminSession.h"
#include "base/Preferences.h"

#include <QStringList>
#include <optional>

class Tdp;

namespace PreferencesStore {

// What the screen shows: numbers as typed text.
struct Input {
    QString location;
    bool german = false;
    QString minPasswordLength, logoutDelay, reminderDays;
    bool remindersEnabled = false;
    bool sendOn[7] = {false, false, false, false, false, false, false};
    QString smtpHost, smtpPort, smtpUserName, smtpPassword, smtpFrom;
};

Input FromPreferences(const Preferences &p);
std::optional<QString> ValidateEmailSettings(const Input &in);
std::optional<QString> Validate(const Input &in, const QString &comment);
// Writes the keys and the audit entries against the loaded preferences; the saved preferences.
Preferences Save(Tdp &dp, const Preferences &loaded, const Input &in, const QString &comment,
                 const AdminSession &admin);
// The arguments of the e-mail helper volumetra-mail for a test message to the given address. The
// password is not among them: the helper reads it from its standard input.
QStringList EmailTestArguments(const Input &in, const QString &to);

} // namespace PreferencesStore
