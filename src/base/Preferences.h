// The current preferences: the preference settings of the database, loaded by LoadSettings.
#pragma once

#include <QString>

struct Preferences {
    QString location;
    int reportLanguage = 0;    // 2 German, anything else English
    int minPasswordLength = 3; // 3 to 8
    int adminLogoutDelay = 10; // minutes
    int reminderLimit = 7;     // days ahead that count as due soon (sleeper.delay)
    bool remindersEnabled = false;
    bool sendOn[7] = {false, false, false, false, false, false, false}; // Monday .. Sunday
    QString smtpHost;
    QString smtpPort;
    QString smtpUserName;
    QString smtpPassword; // held decoded
    QString smtpFrom;
};
