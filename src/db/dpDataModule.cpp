#include "dpDataModule.h"

#include "base/VolumetraError.h"
#include "db/Database.h"
#include "db/Sql.h"

Tdp::Tdp(const QString &databaseFileName, const QString &connectionName, bool readOnly)
    : m_connectionName(connectionName) {
    Database::Open(databaseFileName, connectionName, readOnly);
    RefreshSnapshot();
}

Tdp::~Tdp() { Database::Close(m_connectionName); }

QSqlDatabase Tdp::connection() const { return QSqlDatabase::database(m_connectionName, false); }

void Tdp::RefreshSnapshot() {
    m_snapshot.clear();
    QSqlQuery query = Sql::Exec(connection(), QStringLiteral("SELECT \"key\", \"value\" FROM config"));
    while (query.next())
        m_snapshot.append({query.value(0).toString(), query.value(1).toString()});
}

const Tdp::Setting *Tdp::Find(const QString &key) const {
    for (const Setting &setting : m_snapshot)
        if (setting.key.compare(key, Qt::CaseInsensitive) == 0)
            return &setting;
    return nullptr;
}

QString Tdp::ReadConfigString(const QString &key, const QString &defaultValue) const {
    const Setting *setting = Find(key);
    return setting ? setting->value : defaultValue;
}

bool Tdp::TextToBoolean(const QString &value) {
    if (value.isEmpty())
        return false;
    const QChar c = value.at(0);
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

bool Tdp::ReadConfigBoolean(const QString &key, bool defaultValue) const {
    const Setting *setting = Find(key);
    return setting ? TextToBoolean(setting->value) : defaultValue;
}

int Tdp::ReadConfigInteger(const QString &key, int defaultValue) const {
    const Setting *setting = Find(key);
    if (!setting)
        return defaultValue;
    bool ok = false;
    const int value = setting->value.toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(setting->value));
    return value;
}

void Tdp::WriteConfigString(const QString &key, const QString &value) {
    for (Setting &setting : m_snapshot) {
        if (setting.key.compare(key, Qt::CaseInsensitive) == 0) {
            Sql::Exec(connection(), QStringLiteral("UPDATE config SET \"value\" = ? WHERE \"key\" = ?"),
                      {value, setting.key});
            setting.value = value;
            return;
        }
    }
    Sql::Exec(connection(), QStringLiteral("INSERT INTO config (\"key\", \"value\") VALUES (?, ?)"), {key, value});
    m_snapshot.append({key, value});
}

void Tdp::WriteConfigBoolean(const QString &key, bool value) {
    WriteConfigString(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void Tdp::WriteConfigInteger(const QString &key, int value) { WriteConfigString(key, QString::number(value)); }

void Tdp::LoadSettings() {
    RefreshSnapshot();
    Preferences p;
    p.location = ReadConfigString(QStringLiteral("location"), QString());
    p.reportLanguage = ReadConfigInteger(QStringLiteral("report.language"), 0);
    p.minPasswordLength = ReadConfigInteger(QStringLiteral("min.password.length"), 3);
    p.adminLogoutDelay = ReadConfigInteger(QStringLiteral("admin.logout.delay"), 10);
    p.reminderLimit = ReadConfigInteger(QStringLiteral("sleeper.delay"), 7);
    p.remindersEnabled = ReadConfigBoolean(QStringLiteral("sleeper.enabled"), false);
    static const char *const days[7] = {"sleeper.mon", "sleeper.tue", "sleeper.wed", "sleeper.thu",
                                        "sleeper.fri", "sleeper.sat", "sleeper.sun"};
    for (int i = 0; i < 7; ++i)
        p.sendOn[i] = ReadConfigBoolean(QLatin1String(days[i]), false);
    p.smtpHost = ReadConfigString(QStringLiteral("sleeper.host"), QString());
    p.smtpPort = ReadConfigString(QStringLiteral("sleeper.port"), QString());
    p.smtpUserName = ReadConfigString(QStringLiteral("sleeper.username"), QString());
    // The SMTP password is not in the database: the sending machine keeps it (volumetra-mail).
    p.smtpPassword.clear();
    p.smtpFrom = ReadConfigString(QStringLiteral("sleeper.from"), QString());
    m_preferences = p;
}

QString Tdp::FirstOperatorPass() const {
    return Sql::Scalar(connection(), QStringLiteral("SELECT Pass FROM operator ORDER BY id LIMIT 1")).toString();
}
