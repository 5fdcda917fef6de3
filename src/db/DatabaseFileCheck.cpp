#include "DatabaseFileCheck.h"

#include "Database.h"
#include "Sql.h"
#include "base/VolumetraError.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QUuid>

namespace DatabaseFileCheck {

namespace {
Finding FromError(const QString &text) {
    if (text.contains(QLatin1String("locked")) || text.contains(QLatin1String("busy")))
        return {Problem::Locked, text};
    if (text.contains(QLatin1String("not a database")))
        return {Problem::NotADatabase, text};
    return {Problem::Damaged, text};
}
} // namespace

Finding Inspect(const QString &fileName) {
    QFile file(fileName);
    if (file.size() == 0)
        return {Problem::Empty, QString()};
    if (!file.open(QIODevice::ReadOnly))
        return {Problem::NotADatabase, file.errorString()};
    static const QByteArray header("SQLite format 3\0", 16);
    if (file.read(16) != header)
        return {Problem::NotADatabase, QStringLiteral("it does not begin as an SQLite database does")};
    file.close();

    const QString connection = QStringLiteral("file-check-") + QUuid::createUuid().toString(QUuid::Id128);
    Finding finding;
    try {
        const QSqlDatabase db = Database::Open(fileName, connection, true);
        QSqlQuery check = Sql::Exec(db, QStringLiteral("PRAGMA quick_check"));
        const QString first = check.next() ? check.value(0).toString() : QString();
        check.finish();
        if (first != QLatin1String("ok"))
            finding = {Problem::Damaged, first};
        else if (Sql::Scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
                             {QStringLiteral("config")})
                     .toInt() == 0)
            finding = {Problem::NotVolumetra, QString()};
    } catch (const VolumetraError &error) {
        finding = FromError(error.message());
    }
    Database::Close(connection);
    return finding;
}

QString Message(const Finding &finding, const QString &fileName, const QString &backupDir) {
    const QString wayBack = QStringLiteral("Restore it from a backup (the folder %1 holds those made before each "
                                           "upgrade of the database), or ask your administrator.")
                                .arg(backupDir);
    switch (finding.problem) {
    case Problem::None:
        return QString();
    case Problem::Empty:
        return QStringLiteral("The database file %1 is empty (0 bytes): it holds no data. ").arg(fileName) + wayBack;
    case Problem::NotADatabase:
        return QStringLiteral("The file %1 is not a database (%2). Check the data directory, or ask your "
                              "administrator.")
            .arg(fileName, finding.detail);
    case Problem::NotVolumetra:
        return QStringLiteral("The database %1 is not a Volumetra database: it has no table config. Check the data "
                              "directory, or ask your administrator.")
            .arg(fileName);
    case Problem::Locked:
        return QStringLiteral("The database file %1 is locked by another program (%2). Close that program, or wait "
                              "until it has finished, and try again.")
            .arg(fileName, finding.detail);
    case Problem::Damaged:
        return QStringLiteral("The database file %1 is damaged (%2). ").arg(fileName, finding.detail) + wayBack;
    }
    return QString();
}

bool Writable(const QString &fileName) {
    const QFileInfo info(fileName);
    if (QStorageInfo(info.absolutePath()).isReadOnly())
        return false;
    // Asking for the rights is not enough on every file system: try what a write needs.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    file.close();
    QTemporaryFile journal(info.absolutePath() + QStringLiteral("/write-test-XXXXXX"));
    return journal.open();
}

} // namespace DatabaseFileCheck
