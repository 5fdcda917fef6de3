#include "Database.h"

#include "DbDate.h"
#include "ServerResult.h"
#include "Sql.h"
#include "SqlDialect.h"
#include "SqlFunctions.h"
#include "base/Clock.h"
#include "base/SecretText.h"
#include "base/Services.h"
#include "base/VolumetraError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace Database {

QString FileName(const QString &dataDir) { return dataDir + QStringLiteral("/database/Volumetra.db"); }

namespace {
const QString kServerPrefix = QStringLiteral("postgresql:");

// libpq's "key=value key='quoted value'" connection text, split into its settings.
QList<QPair<QString, QString>> ParseConnectionText(const QString &text) {
    QList<QPair<QString, QString>> settings;
    qsizetype i = 0;
    const auto skipSpace = [&] {
        while (i < text.size() && text.at(i).isSpace())
            ++i;
    };
    while (true) {
        skipSpace();
        if (i >= text.size())
            break;
        const qsizetype eq = text.indexOf('=', i);
        if (eq < 0)
            throw EDatabaseError(QStringLiteral("Invalid database connection text: ") + text);
        const QString key = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        skipSpace();
        QString value;
        if (i < text.size() && text.at(i) == '\'') {
            for (++i; i < text.size() && text.at(i) != '\''; ++i) {
                if (text.at(i) == '\\' && i + 1 < text.size())
                    ++i;
                value += text.at(i);
            }
            ++i;
        } else {
            while (i < text.size() && !text.at(i).isSpace())
                value += text.at(i++);
        }
        settings.append({key, value});
    }
    return settings;
}

QString Quoted(QString value) {
    value.replace('\\', QStringLiteral("\\\\")).replace('\'', QStringLiteral("\\'"));
    return '\'' + value + '\'';
}

struct ServerSettings {
    QString connectionText; // for libpq, without the schema
    QString schema = QStringLiteral("volumetra");
    QString address;
};

ServerSettings ReadServerTarget(const QString &target) {
    ServerSettings result;
    QHash<QString, QString> named;
    for (const auto &[key, value] : ParseConnectionText(target.mid(kServerPrefix.size()))) {
        if (key == QLatin1String("password"))
            throw EDatabaseError(QStringLiteral("The database password belongs in libpq's password file "
                                                "(~/.pgpass or PGPASSFILE) or service file, not in the settings."));
        if (key == QLatin1String("schema")) {
            result.schema = value;
            continue;
        }
        named.insert(key, value);
        result.connectionText += key + '=' + Quoted(value) + ' ';
    }
    static const QRegularExpression plainName(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    if (!plainName.match(result.schema).hasMatch())
        throw EDatabaseError(
            QStringLiteral("Invalid schema name '%1': lower-case letters, digits and _ only.").arg(result.schema));
    const QString host = named.value(QStringLiteral("host"), named.value(QStringLiteral("hostaddr")));
    // The address goes into messages: never with a password that slipped into a setting.
    result.address = SecretText::Hidden((host.isEmpty() ? QStringLiteral("localhost") : host) + ':' +
                                        named.value(QStringLiteral("port"), QStringLiteral("5432")) + '/' +
                                        named.value(QStringLiteral("dbname"), named.value(QStringLiteral("service"))));
    // Like the file's busy time-out: a server that does not answer is reported, not waited for.
    if (!named.contains(QStringLiteral("connect_timeout")))
        result.connectionText += QStringLiteral("connect_timeout=5 ");
    // A server gone silent (a cable, a switch, a sleeping machine) is noticed within about 30 s
    // instead of the system's two hours.
    if (!named.contains(QStringLiteral("keepalives")))
        result.connectionText += QStringLiteral("keepalives=1 keepalives_idle=10 keepalives_interval=5 "
                                                "keepalives_count=4 ");
    result.connectionText += QStringLiteral("application_name=Volumetra");
    return result;
}

// What a server connection was opened with, so that a lost one can be opened again as it was.
struct ServerSession {
    QString schema, address;
    bool readOnly = false;
    bool longWork = false;
};

QHash<QString, ServerSession> &ServerSessions() {
    static QHash<QString, ServerSession> sessions;
    return sessions;
}

QMutex &ServerSessionsLock() {
    static QMutex lock;
    return lock;
}

void MeasureClock(const QSqlDatabase &db);

// The time limits of a workstation's session, or none for a tool's long work.
void SetTimeLimits(const QSqlDatabase &db, bool longWork) {
    Sql::Exec(db, longWork ? QStringLiteral("SET statement_timeout = 0")
                           : QStringLiteral("SET statement_timeout = '120s'"));
    // A workstation cut off inside a transaction holds the schema's write lock: the server ends
    // its session, and the lock, after this long.
    Sql::Exec(db, longWork ? QStringLiteral("SET idle_in_transaction_session_timeout = 0")
                           : QStringLiteral("SET idle_in_transaction_session_timeout = '15s'"));
}

void SetUpServerSession(const QSqlDatabase &db, const QString &schema, bool readOnly, bool longWork) {
    // The schema's own functions (NOW, FORMAT...) come before the server's built-in ones.
    Sql::Exec(db, QStringLiteral("SET search_path = %1, pg_catalog, public").arg(schema));
    // The server notices a workstation gone silent as the workstation notices the server.
    Sql::Exec(db, QStringLiteral("SET tcp_keepalives_idle = 10"));
    Sql::Exec(db, QStringLiteral("SET tcp_keepalives_interval = 5"));
    Sql::Exec(db, QStringLiteral("SET tcp_keepalives_count = 4"));
    SetTimeLimits(db, longWork);
    if (readOnly)
        Sql::Exec(db, QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
    SqlDialect::PrepareSession(db);
    MeasureClock(db);
}

void MeasureClock(const QSqlDatabase &db) {
    const Clock &clock = Services::clock();
    QElapsedTimer trip;
    trip.start();
    const QDateTime local = clock.localNow();
    const QDateTime server =
        DbDate::FromVariant(Sql::Scalar(db, QStringLiteral("SELECT CAST(clock_timestamp() AS timestamp(3))")));
    if (!server.isValid())
        return;
    // The server read its clock about half-way through the round trip.
    const qint64 offset = local.addMSecs(trip.elapsed() / 2).msecsTo(server);
    clock.setServerOffset(std::abs(offset) < 1000 ? 0 : offset);
}

QSqlDatabase ConnectServer(const QString &target, const QString &connectionName, bool readOnly, bool create) {
    const ServerSettings settings = ReadServerTarget(target);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setConnectOptions(settings.connectionText);
    const auto fail = [&](const QString &text) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw EDatabaseError(text);
    };
    if (!db.open()) {
        // libpq indents its hints on lines of their own; one line reads better in a message box.
        QString reason = db.lastError().databaseText().simplified();
        if (reason.isEmpty())
            reason = db.lastError().text();
        fail(QStringLiteral("Cannot connect to the database server %1: %2").arg(settings.address, reason));
    }
    // A new session has no prepared statements, whatever an earlier one at the same address had.
    ServerResult::Forget(db);
    try {
        const bool exists =
            Sql::Scalar(db, QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = ?"), {settings.schema})
                .toInt() > 0;
        if (create) {
            if (exists && Sql::Scalar(db, QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = ?"),
                                      {settings.schema})
                                  .toInt() > 0)
                throw EDatabaseError(QStringLiteral("The database %1 holds Volumetra tables already (schema %2).")
                                         .arg(settings.address, settings.schema));
            if (!exists)
                Sql::Exec(db, QStringLiteral("CREATE SCHEMA %1").arg(settings.schema));
        } else if (!exists) {
            throw EDatabaseError(QStringLiteral("The database %1 holds no Volumetra data (schema %2 not found).")
                                     .arg(settings.address, settings.schema));
        }
        SetUpServerSession(db, settings.schema, readOnly, false);
    } catch (const VolumetraError &error) {
        fail(error.message());
    }
    const QMutexLocker locker(&ServerSessionsLock());
    ServerSessions().insert(connectionName, {settings.schema, settings.address, readOnly, false});
    return db;
}

// A commit cut short (a power cut, a killed process) leaves a hot rollback journal beside the file.
// SQLite rolls it back at the next read-write opening; a read-only connection cannot, and refuses
// the file ("attempt to write a readonly database") though nothing is damaged. So a read-only
// opening is preceded by one read-write opening, as any workstation's would be, when a journal is
// there; SQLite itself decides whether it is hot (no other connection is writing) and rolls it back.
void RecoverJournal(const QString &fileName) {
    if (QFileInfo(fileName + QStringLiteral("-journal")).size() <= 0)
        return;
    const QString name = QStringLiteral("journal-recovery-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(fileName);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        // Where the file cannot be written the journal stays; the read-only opening then reports it.
        if (db.open())
            QSqlQuery(QStringLiteral("SELECT count(*) FROM sqlite_master"), db).finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QSqlDatabase Connect(const QString &fileName, const QString &connectionName, bool readOnly) {
    if (readOnly)
        RecoverJournal(fileName);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(fileName);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
    if (readOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    if (!db.open()) {
        const QString text = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw EDatabaseError(text);
    }
    try {
        // SQLite opens lazily; reading the schema proves the file is a database at all.
        Sql::Exec(db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        Sql::Exec(db, QStringLiteral("PRAGMA foreign_keys = ON"));
        if (!readOnly) {
            Sql::Exec(db, QStringLiteral("PRAGMA journal_mode = DELETE"));
            Sql::Exec(db, QStringLiteral("PRAGMA synchronous = FULL"));
        }
        SqlFunctions::Register(db);
    } catch (...) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw;
    }
    return db;
}
} // namespace

QString ServerTarget(const QString &connectionText) { return kServerPrefix + connectionText; }

bool IsServerTarget(const QString &target) { return target.startsWith(kServerPrefix); }

QString ServerAddress(const QString &target) { return ReadServerTarget(target).address; }

bool ServerLoginCanWrite(const QSqlDatabase &db) {
    // The session's schema comes first in its search path.
    return Sql::Scalar(db, QStringLiteral("SELECT count(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                                          "ON n.oid = c.relnamespace WHERE n.nspname = current_schema() AND "
                                          "c.relkind = 'r' AND NOT (has_table_privilege(c.oid, 'INSERT') AND "
                                          "has_table_privilege(c.oid, 'UPDATE'))"))
               .toInt() == 0;
}

void Reconnect(QSqlDatabase db) {
    ServerSession session;
    {
        const QMutexLocker locker(&ServerSessionsLock());
        const auto found = ServerSessions().constFind(db.connectionName());
        if (found == ServerSessions().constEnd())
            throw EDatabaseError(QStringLiteral("The connection to the database is closed."));
        session = found.value();
    }
    ServerResult::Forget(db);
    db.close();
    if (!db.open())
        throw EDatabaseError(QStringLiteral("The connection to the database server %1 was lost and cannot be made "
                                            "again: %2")
                                 .arg(session.address, db.lastError().databaseText().simplified()));
    ServerResult::Forget(db);
    SetUpServerSession(db, session.schema, session.readOnly, session.longWork);
}

QSqlDatabase Open(const QString &fileName, const QString &connectionName, bool readOnly) {
    if (IsServerTarget(fileName))
        return ConnectServer(fileName, connectionName, readOnly, false);
    if (!QFileInfo(fileName).isFile())
        throw EDatabaseError(QStringLiteral("File not found: ") + fileName);
    return Connect(fileName, connectionName, readOnly);
}

QSqlDatabase Create(const QString &fileName, const QString &connectionName, QStringList *created) {
    if (IsServerTarget(fileName))
        return ConnectServer(fileName, connectionName, false, true);
    const QFileInfo info(fileName);
    if (info.exists() || info.isSymLink())
        throw EDatabaseError(QStringLiteral("The database file already exists: ") + fileName);
    QStringList made;
    for (QDir dir = info.absoluteDir(); !dir.exists(); dir.setPath(QFileInfo(dir.path()).absolutePath()))
        made << dir.path();
    if (!QDir().mkpath(info.absolutePath()))
        throw EDatabaseError(QStringLiteral("Cannot create the folder of ") + fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (created)
            *created = made;
        throw EDatabaseError(
            QStringLiteral("Cannot create the database file %1: %2").arg(fileName, file.errorString()));
    }
    file.close();
    if (created)
        *created = QStringList{fileName} + made;
    return Connect(fileName, connectionName, false);
}

void RemoveCreated(const QStringList &created) {
    for (const QString &path : created) {
        if (QFileInfo(path).isDir())
            QDir().rmdir(path); // only while empty: someone else's file keeps it
        else
            QFile::remove(path);
    }
}

void Close(const QString &connectionName) {
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isValid()) {
            ServerResult::Forget(db);
            db.close();
        }
    }
    {
        const QMutexLocker locker(&ServerSessionsLock());
        ServerSessions().remove(connectionName);
    }
    QSqlDatabase::removeDatabase(connectionName);
}

void AllowLongWork(const QSqlDatabase &db) {
    if (!SqlDialect::IsPostgres(db))
        return;
    SetTimeLimits(db, true);
    const QMutexLocker locker(&ServerSessionsLock());
    const auto found = ServerSessions().find(db.connectionName());
    if (found != ServerSessions().end())
        found->longWork = true;
}

void MeasureServerClock(const QSqlDatabase &db) {
    if (SqlDialect::IsPostgres(db))
        MeasureClock(db);
}

int ReadSchemaVersion(const QSqlDatabase &db) {
    const QVariant value = Sql::Scalar(db, QStringLiteral("SELECT \"value\" FROM config WHERE \"key\" = ?"),
                                       {QStringLiteral("database.version")});
    if (value.isNull())
        throw EDatabaseError(QStringLiteral("The setting database.version is missing."));
    bool ok = false;
    const int version = value.toString().trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(value.toString()));
    return version;
}

} // namespace Database
