#include "DatabaseUpdate.h"

#include "Database.h"
#include "DatabaseBackup.h"
#include "Sql.h"
#include "SqlDialect.h"
#include "UpgradeSteps.h"
#include "base/Clock.h"
#include "base/MessageService.h"
#include "base/Services.h"
#include "base/VolumetraError.h"

#include <QSqlQuery>
#include <QUuid>

namespace {
// A step's references are checked as a whole before it commits: during the step the tables are
// rebuilt one after the other with foreign keys switched off.
void CheckReferences(const QSqlDatabase &db) {
    QSqlQuery violations = Sql::Exec(db, QStringLiteral("PRAGMA foreign_key_check"));
    int count = 0;
    QString first;
    while (violations.next()) {
        if (count++ == 0)
            first = QStringLiteral("row %1 of the table %2 refers to a missing row of the table %3")
                        .arg(violations.value(1).toString(), violations.value(0).toString(),
                             violations.value(2).toString());
    }
    if (count > 0)
        throw EDatabaseError(
            QStringLiteral("%1 reference(s) point to missing rows; the first: %2.").arg(count).arg(first));
}

// Closes the connection whatever way the run ends.
class Connection {
public:
    explicit Connection(const QString &fileName)
        : m_name(QStringLiteral("upgrade-") + QUuid::createUuid().toString(QUuid::Id128)),
          m_db(Database::Open(fileName, m_name)) {
        Database::AllowLongWork(m_db);
    }
    ~Connection() {
        m_db = QSqlDatabase();
        Database::Close(m_name);
    }
    const QSqlDatabase &db() const { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};
} // namespace

QString DatabaseUpdate::Refusal(int storedVersion) {
    if (storedVersion > CurrentDatabaseVersion)
        return QStringLiteral("This database has been created or edited with a more recent version of Volumetra. The "
                              "latest version of Volumetra has to be installed in order to use this database.");
    if (storedVersion < 1)
        // Using such a file as if it were current could damage it.
        return QStringLiteral("This database has schema version %1, which no version of Volumetra has written. The "
                              "database has not been changed.")
            .arg(storedVersion);
    return QString();
}

bool DatabaseUpdate::UpgradeDatabase() {
    m_backups.clear();
    int step = 0;
    try {
        Connection connection(m_fileName);
        const QSqlDatabase &db = connection.db();
        m_version = Database::ReadSchemaVersion(db);
        const bool onServer = SqlDialect::IsPostgres(db);
        // Server databases were first made at version 16: the steps before are the file's.
        if (onServer && m_version >= 1 && m_version < 16 && m_version < m_target)
            throw EDatabaseError(QStringLiteral("A server database at version %1 cannot be upgraded; copy it to a "
                                                "file, upgrade that and copy it back.")
                                     .arg(m_version));
        for (step = m_version; step >= 1 && step < m_target; ++step) {
            QString backup;
            if (onServer) {
                // The copy stays on the same server, as a schema of its own beside the laboratory's.
                backup = DatabaseBackup::SchemaName(db, step, Services::clock().now());
                Sql::Transaction copy(db);
                DatabaseBackup::CopySchema(db, backup);
                copy.commit();
            } else {
                backup = DatabaseBackup::FileName(m_dataDir, m_fileName, step, Services::clock().now());
                DatabaseBackup::Copy(db, backup);
            }
            m_backups << backup;
            if (m_progress)
                m_progress(QStringLiteral("Backup of version %1: %2").arg(step).arg(backup));

            // Foreign keys can only be switched while no transaction is open.
            Sql::Exec(db, QStringLiteral("PRAGMA foreign_keys = OFF"));
            try {
                Sql::Transaction transaction(db);
                UpgradeSteps::Run(db, step);
                Sql::Exec(db, QStringLiteral("UPDATE config SET \"value\" = ? WHERE \"key\" = 'database.version'"),
                          {QString::number(step + 1)});
                // The server checks every reference itself; the file's were switched off for the step.
                if (!onServer)
                    CheckReferences(db);
                transaction.commit();
            } catch (...) {
                // The transaction has rolled back on its way out.
                Sql::Exec(db, QStringLiteral("PRAGMA foreign_keys = ON"));
                throw;
            }
            Sql::Exec(db, QStringLiteral("PRAGMA foreign_keys = ON"));
            m_version = step + 1;
            if (m_progress)
                m_progress(QStringLiteral("Updated from version %1 to %2").arg(step).arg(step + 1));
        }
    } catch (const VolumetraError &error) {
        const QString text =
            step >= 1 ? QStringLiteral("Database update from version %1 to %2 failed. ").arg(step).arg(step + 1)
                      : QStringLiteral("Database update failed. ");
        Services::messages().ShowError(text + QString::fromLatin1(error.className()) + QStringLiteral(": ") +
                                       error.message());
        return false;
    }
    return true;
}
