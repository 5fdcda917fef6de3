#include "Database.h"

#include "Sql.h"
#include "SqlFunctions.h"
#include "app/VolumetraError.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>

namespace Database {

QString FileName(const QString &dataDir) { return dataDir + QStringLiteral("/database/Volumetra.db"); }

namespace {
QSqlDatabase Connect(const QString &fileName, const QString &connectionName, bool readOnly) {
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

QSqlDatabase Open(const QString &fileName, const QString &connectionName, bool readOnly) {
    if (!QFileInfo(fileName).isFile())
        throw EDatabaseError(QStringLiteral("File not found: ") + fileName);
    return Connect(fileName, connectionName, readOnly);
}

QSqlDatabase Create(const QString &fileName, const QString &connectionName, QStringList *created) {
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
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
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
