// The data module: the one database connection of the program, the settings store on the table
// config (a snapshot refreshed by LoadSettings) and the current preferences.
#pragma once

#include "base/Preferences.h"

#include <QSqlDatabase>
#include <QString>
#include <QVector>

class Tdp {
public:
    // Connects to an existing database file; throws EDatabaseError when it cannot. A read-only
    // connection (the report tool's, or one for a data directory that cannot be written) never
    // writes to the file.
    explicit Tdp(const QString &databaseFileName, const QString &connectionName = QStringLiteral("volumetra"),
                 bool readOnly = false);
    ~Tdp();
    Tdp(const Tdp &) = delete;
    Tdp &operator=(const Tdp &) = delete;

    QSqlDatabase connection() const;

    QString ReadConfigString(const QString &key, const QString &defaultValue) const;
    bool ReadConfigBoolean(const QString &key, bool defaultValue) const;
    int ReadConfigInteger(const QString &key, int defaultValue) const;
    void WriteConfigString(const QString &key, const QString &value);
    void WriteConfigBoolean(const QString &key, bool value);
    void WriteConfigInteger(const QString &key, int value);

    // Re-reads the settings from the database and fills the current preferences.
    void LoadSettings();
    const Preferences &CurrentPreferences() const { return m_preferences; }
    void SetCurrentPreferences(const Preferences &preferences) { m_preferences = preferences; }

    // The password of the first operator row; empty means the administrator password was never set.
    QString FirstOperatorPass() const;

    // The boolean rule of stored settings: true when the first character is T, t, Y or y.
    static bool TextToBoolean(const QString &value);

private:
    struct Setting {
        QString key;
        QString value;
    };
    void RefreshSnapshot();
    const Setting *Find(const QString &key) const;

    QString m_connectionName;
    QVector<Setting> m_snapshot;
    Preferences m_preferences;
};
