// Which database the installation uses, as config.txt says: the SQLite file of the data directory
// (database.engine = sqlite, the default) or a PostgreSQL server (database.engine = postgresql with
// database.host, database.port, database.name, database.user and optionally database.schema,
// database.sslmode and database.service). The password is never kept in config.txt: libpq reads it
// from its password file (~/.pgpass, or the file PGPASSFILE names) or its service file.
#pragma once

#include "base/ConfigFile.h"

#include <QString>

namespace DatabaseSettings {
// The target Database::Open understands. Throws EDatabaseError on settings that cannot work,
// among them a password in config.txt.
QString Target(const ConfigFile &config, const QString &dataDir);
} // namespace DatabaseSettings
