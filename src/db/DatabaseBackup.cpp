#include "DatabaseBackup.h"

#include "Sql.h"
#include "base/VolumetraError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <sqlite3.h>

namespace DatabaseBackup {

QString Folder(const QString &dataDir) { return dataDir + QStringLiteral("/database_backup"); }

QString FileName(const QString &dataDir, const QString &databaseFile, int fromVersion, const QDateTime &at) {
    const QString suffix = QFileInfo(databaseFile).suffix();
    return Folder(dataDir) +
           QStringLiteral("/Volumetra_Version_%1_%2")
               .arg(fromVersion)
               .arg(at.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"))) +
           (suffix.isEmpty() ? QString() : '.' + suffix);
}

QString SchemaName(const QSqlDatabase &db, int fromVersion, const QDateTime &at) {
    const QString schema = Sql::Scalar(db, QStringLiteral("SELECT current_schema()")).toString();
    return QStringLiteral("%1_v%2_%3").arg(schema).arg(fromVersion).arg(at.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

void CopySchema(const QSqlDatabase &db, const QString &backupSchema) {
    const QString schema = Sql::Scalar(db, QStringLiteral("SELECT current_schema()")).toString();
    QSqlQuery tables = Sql::Exec(
        db, QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = ? ORDER BY tablename"), {schema});
    QStringList names;
    while (tables.next())
        names += tables.value(0).toString();
    // Names come from the server's catalogue and a schema name of plain letters, digits and _.
    Sql::Exec(db, QStringLiteral("CREATE SCHEMA \"%1\"").arg(backupSchema));
    for (const QString &table : names) {
        Sql::Exec(db, QStringLiteral("CREATE TABLE \"%1\".\"%3\" (LIKE \"%2\".\"%3\" INCLUDING ALL)")
                          .arg(backupSchema, schema, table));
        Sql::Exec(
            db,
            QStringLiteral("INSERT INTO \"%1\".\"%3\" SELECT * FROM \"%2\".\"%3\"").arg(backupSchema, schema, table));
    }
}

namespace {
[[noreturn]] void Fail(const QString &folder, const QString &reason) {
    throw EDatabaseError(QStringLiteral("No backup could be made in the folder %1: %2").arg(folder, reason));
}

sqlite3 *Handle(const QSqlDatabase &db) {
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.data());
}
} // namespace

void Copy(const QSqlDatabase &db, const QString &backupFile) {
    const QString folder = QFileInfo(backupFile).absolutePath();
    sqlite3 *source = Handle(db);
    if (!source)
        Fail(folder, QStringLiteral("the database connection is not open"));
    if (!QDir().mkpath(folder))
        Fail(folder, QStringLiteral("the folder cannot be created"));
    if (QFileInfo::exists(backupFile))
        Fail(folder, QStringLiteral("the file %1 exists already").arg(QFileInfo(backupFile).fileName()));

    sqlite3 *target = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(backupFile).constData(), &target,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString reason;
    if (rc == SQLITE_OK) {
        sqlite3_backup *backup = sqlite3_backup_init(target, "main", source, "main");
        if (!backup) {
            rc = sqlite3_errcode(target);
        } else {
            // Another workstation may hold a lock for a moment; wait for it as the connection
            // itself would (its busy time-out is 5 s).
            int waited = 0;
            do {
                rc = sqlite3_backup_step(backup, -1);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                    sqlite3_sleep(100);
                    waited += 100;
                }
            } while ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waited < 5000);
            sqlite3_backup_finish(backup);
            if (rc == SQLITE_DONE)
                rc = sqlite3_errcode(target);
        }
        if (rc != SQLITE_OK && rc != SQLITE_DONE)
            reason = QString::fromUtf8(sqlite3_errstr(rc));
    } else {
        reason = QString::fromUtf8(sqlite3_errstr(rc));
    }
    if (target && sqlite3_close(target) != SQLITE_OK && reason.isEmpty())
        reason = QString::fromUtf8(sqlite3_errmsg(target));
    if (!reason.isEmpty()) {
        QFile::remove(backupFile);
        Fail(folder, reason);
    }
}

} // namespace DatabaseBackup
