// What is wrong with a database file before the program relies on it: empty, not a database,
// not Volumetra's, locked by another program, damaged (SQLite's quick check), or stored where
// nothing can be written. Each finding is named with the way back, so the user is not left with
// the first "database disk image is malformed" in the middle of the work.
#pragma once

#include <QString>

namespace DatabaseFileCheck {
enum class Problem { None, Empty, NotADatabase, NotVolumetra, Locked, Damaged };

struct Finding {
    Problem problem = Problem::None;
    QString detail; // the database's own words, where it had any
};

// Reads the file only; never writes to it.
Finding Inspect(const QString &fileName);
// The message for a finding; backupDir is where the upgrade keeps its backups.
QString Message(const Finding &finding, const QString &fileName, const QString &backupDir);

// False when the database or its folder (where the journal of every write goes) cannot be
// written: a read-only medium, or missing permissions.
bool Writable(const QString &fileName);
} // namespace DatabaseFileCheck
