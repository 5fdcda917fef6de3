#include "PreferencesStore.h"

#include "AuditTrail.h"
#include "base/Util.h"
#include "db/Sql.h"
#include "db/dpDataModule.h"

namespace PreferencesStore {

namespace {
const char *const kDayKeys[7] = {"sleeper.mon", "sleeper.tue", "sleeper.wed", "sleeper.thu",
                                 "sleeper.fri", "sleeper.sat", "sleeper.sun"};
const char *const kDayLabels[7] = {"Email on Mon", "Email on Tue", "Email on Wed", "Email on Thu",
                                   "Email on Fri", "Email on Sat", "Email on Sun"};

QString YesNo(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
QString Language(bool german) { return german ? QStringLiteral("German") : QStringLiteral("English"); }

std::optional<int> Integer(const QString &text) {
    bool ok = false;
    const int value = Util::Trim(text).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}
} // namespace

Input FromPreferences(const Preferences &p) {
    Input in;
    in.location = p.location;
    in.german = p.reportLanguage == 2;
    in.minPasswordLength = QString::number(p.minPasswordLength);
    in.logoutDelay = QString::number(p.adminLogoutDelay);
    in.reminderDays = QString::number(p.reminderLimit);
    in.remindersEnabled = p.remindersEnabled;
    std::copy(std::begin(p.sendOn), std::end(p.sendOn), std::begin(in.sendOn));
    in.smtpHost = p.smtpHost;
    in.smtpPort = p.smtpPort;
    in.smtpUserName = p.smtpUserName;
    in.smtpPassword = p.smtpPassword;
    in.smtpFrom = p.smtpFrom;
    return in;
}

std::optional<QString> ValidateEmailSettings(const Input &in) {
    if (Util::IsBlank(in.smtpHost))
        return QStringLiteral("Please enter the SMTP host.");
    if (Util::IsBlank(in.smtpPort))
        return QStringLiteral("Please enter the SMTP port.");
    if (!Integer(in.smtpPort))
        return QStringLiteral("SMTP port value: Not a number.");
    // A password without a user name cannot be used. The password itself is not stored: the
    // sending machine keeps it (volumetra-mail set-password); typed here it serves the test email.
    if (Util::IsBlank(in.smtpUserName) && !Util::IsBlank(in.smtpPassword))
        return QStringLiteral("Please enter the SMTP username.");
    if (Util::IsBlank(in.smtpFrom))
        return QStringLiteral("Please enter the 'From' email address.");
    return std::nullopt;
}

std::optional<QString> Validate(const Input &in, const QString &comment) {
    if (Util::IsBlank(in.location))
        return QStringLiteral("Please enter the location.");
    if (Util::IsBlank(in.minPasswordLength))
        return QStringLiteral("Please enter the min. password length.");
    const auto minimum = Integer(in.minPasswordLength);
    if (!minimum)
        return QStringLiteral("Invalid min. password length value.");
    if (*minimum < 3 || *minimum > 8)
        return QStringLiteral("The min. password length must be between 3 and 8");
    if (Util::IsBlank(in.logoutDelay))
        return QStringLiteral("Please enter the admin logout delay.");
    const auto delay = Integer(in.logoutDelay);
    if (!delay)
        return QStringLiteral("Logout delay value: Not a number.");
    if (*delay < 0 || *delay > 60)
        return QStringLiteral("The logout delay value must be between 0 and 60");
    if (Util::IsBlank(in.reminderDays))
        return QStringLiteral("Please enter the reminder email days.");
    const auto days = Integer(in.reminderDays);
    if (!days)
        return QStringLiteral("Invalid reminder email days value.");
    if (*days < 1 || *days > 90)
        return QStringLiteral("The reminder email days value must be between 1 and 90");
    if (in.remindersEnabled)
        if (const auto refusal = ValidateEmailSettings(in))
            return refusal;
    if (Util::IsBlank(comment))
        return QStringLiteral("Please enter an audit trail comment.");
    return std::nullopt;
}

Preferences Save(Tdp &dp, const Preferences &loaded, const Input &in, const QString &comment,
                 const AdminSession &admin) {
    const QSqlDatabase db = dp.connection();
    // The settings and their entries are stored together.
    Sql::Transaction transaction(db);
    dp.WriteConfigString(QStringLiteral("location"), in.location);
    dp.WriteConfigInteger(QStringLiteral("report.language"), in.german ? 2 : 0);
    dp.WriteConfigString(QStringLiteral("min.password.length"), Util::Trim(in.minPasswordLength));
    dp.WriteConfigString(QStringLiteral("admin.logout.delay"), Util::Trim(in.logoutDelay));
    dp.WriteConfigString(QStringLiteral("sleeper.delay"), Util::Trim(in.reminderDays));
    dp.WriteConfigBoolean(QStringLiteral("sleeper.enabled"), in.remindersEnabled);
    for (int d = 0; d < 7; ++d)
        dp.WriteConfigBoolean(QLatin1String(kDayKeys[d]), in.sendOn[d]);
    dp.WriteConfigString(QStringLiteral("sleeper.host"), in.smtpHost);
    dp.WriteConfigString(QStringLiteral("sleeper.port"), in.smtpPort);
    dp.WriteConfigString(QStringLiteral("sleeper.username"), in.smtpUserName);
    dp.WriteConfigString(QStringLiteral("sleeper.from"), in.smtpFrom);

    const QString trimmed = Util::Trim(comment);
    const auto audit = [&](const char *label, const QVariant &oldValue, const QVariant &newValue) {
        AuditTrail::AuditAdminChange(db, admin, QStringLiteral("S"), -1, QString::fromUtf8(label), oldValue, newValue,
                                     trimmed);
    };
    audit("Location", loaded.location, in.location);
    audit("Report language", Language(loaded.reportLanguage == 2), Language(in.german));
    audit("Minimum password length", loaded.minPasswordLength, Util::Trim(in.minPasswordLength));
    audit("Automatic admin logout", loaded.adminLogoutDelay, Util::Trim(in.logoutDelay));
    audit("Reminder limit", loaded.reminderLimit, Util::Trim(in.reminderDays));
    audit("Email reminders", YesNo(loaded.remindersEnabled), YesNo(in.remindersEnabled));
    for (int d = 0; d < 7; ++d)
        audit(kDayLabels[d], YesNo(loaded.sendOn[d]), YesNo(in.sendOn[d]));
    audit("SMTP host", loaded.smtpHost, in.smtpHost);
    audit("SMTP port", loaded.smtpPort, in.smtpPort);
    audit("SMTP username", loaded.smtpUserName, in.smtpUserName);
    audit("SMTP from address", loaded.smtpFrom, in.smtpFrom);
    transaction.commit();

    Preferences saved = loaded;
    saved.location = in.location;
    saved.reportLanguage = in.german ? 2 : 0;
    saved.minPasswordLength = Integer(in.minPasswordLength).value_or(loaded.minPasswordLength);
    saved.adminLogoutDelay = Integer(in.logoutDelay).value_or(loaded.adminLogoutDelay);
    saved.reminderLimit = Integer(in.reminderDays).value_or(loaded.reminderLimit);
    saved.remindersEnabled = in.remindersEnabled;
    std::copy(std::begin(in.sendOn), std::end(in.sendOn), std::begin(saved.sendOn));
    saved.smtpHost = in.smtpHost;
    saved.smtpPort = in.smtpPort;
    saved.smtpUserName = in.smtpUserName;
    saved.smtpPassword.clear();
    saved.smtpFrom = in.smtpFrom;
    dp.SetCurrentPreferences(saved);
    return saved;
}

QStringList EmailTestArguments(const Input &in, const QString &to) {
    QStringList arguments{QStringLiteral("test"),   QStringLiteral("--to"),   Util::Trim(to),
                          QStringLiteral("--host"), Util::Trim(in.smtpHost),  QStringLiteral("--port"),
                          Util::Trim(in.smtpPort),  QStringLiteral("--from"), Util::Trim(in.smtpFrom)};
    if (!Util::IsBlank(in.smtpUserName))
        arguments << QStringLiteral("--user") << Util::Trim(in.smtpUserName);
    arguments << QStringLiteral("--password-stdin");
    return arguments;
}

} // namespace PreferencesStore
