#include "DatabaseSettings.h"

#include "base/VolumetraError.h"
#include "db/Database.h"

namespace DatabaseSettings {

namespace {
QString Quoted(QString value) {
    value.replace('\\', QStringLiteral("\\\\")).replace('\'', QStringLiteral("\\'"));
    return '\'' + value + '\'';
}
} // namespace

QString Target(const ConfigFile &config, const QString &dataDir) {
    const QString engine =
        config.ReadConfigFileValue(QStringLiteral("database.engine"), QStringLiteral("sqlite")).trimmed().toLower();
    if (engine == QLatin1String("sqlite") || engine.isEmpty())
        return Database::FileName(dataDir);
    if (engine != QLatin1String("postgresql"))
        throw EDatabaseError(
            QStringLiteral("config.txt: database.engine '%1' is unknown; use sqlite or postgresql.").arg(engine));
    if (!config.ReadConfigFileValue(QStringLiteral("database.password"), QString()).isEmpty())
        throw EDatabaseError(QStringLiteral("config.txt must not hold the database password (database.password): "
                                            "put it into libpq's password file (~/.pgpass or PGPASSFILE)."));
    static const struct {
        const char *key;
        const char *libpqKey;
    } keys[] = {{"database.service", "service"}, {"database.host", "host"}, {"database.port", "port"},
                {"database.name", "dbname"},     {"database.user", "user"}, {"database.sslmode", "sslmode"},
                {"database.schema", "schema"}};
    QString text;
    for (const auto &key : keys) {
        const QString value = config.ReadConfigFileValue(QLatin1String(key.key), QString()).trimmed();
        if (!value.isEmpty())
            text += QLatin1String(key.libpqKey) + '=' + Quoted(value) + ' ';
    }
    return Database::ServerTarget(text.trimmed());
}

} // namespace DatabaseSettings
