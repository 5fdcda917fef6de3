// Brings a database of an older schema version to the current one, step by step: before each
// step a backup of the file, then the step in its own transaction, ending with the new version
// in database.version. An interrupted upgrade resumes at the first step that was not committed.
#pragma once

#include "base/Globals.h"

#include <QString>
#include <QStringList>
#include <functional>

class DatabaseUpdate {
public:
    // Told each backup and each committed step, as a line of text (the command-line tool prints them).
    using Progress = std::function<void(const QString &line)>;

    DatabaseUpdate(QString fileName, QString dataDir, Progress progress = {})
        : m_fileName(std::move(fileName)), m_dataDir(std::move(dataDir)), m_progress(std::move(progress)) {}

    // Why a database of this stored version is neither current nor upgraded, or empty: a newer
    // version, or one below 1 that no program wrote.
    static QString Refusal(int storedVersion);

    // Runs every step from the stored version to the current one; a stored version below 1 runs
    // none. False when a backup or a step failed: the failure has been shown through the message
    // service ("Database update from version k to k+1 failed. ..."), the failed step is rolled
    // back and no later step runs. Only errors of the program's own kinds are caught.
    bool UpgradeDatabase();

    // Stops after the step that reaches this version (an administrator's partial run, tests).
    void setTargetVersion(int version) { m_target = version; }

    // The stored version after the run: the target of the last committed step.
    int DatabaseVersion() const { return m_version; }
    // The backup files made by this run, in order.
    const QStringList &backupFiles() const { return m_backups; }

private:
    QString m_fileName;
    QString m_dataDir;
    Progress m_progress;
    int m_version = 0;
    int m_target = CurrentDatabaseVersion;
    QStringList m_backups;
};
