// The installation's settings file config.txt: one "key = value" line per setting. A line sets a
// key when it starts in the first column with the whole key (case-sensitive), followed by blanks
// and "="; a byte order mark before the first key is no part of it. Lines that match no key
// survive every rewrite byte for byte, whatever their encoding, each with its own line end.
//
// The values a person's work changes (window geometry, department, operator, balance) are
// remembered, not written: when the installation's file cannot be written (an installation owned
// by another user), they go to a file of the same form in the user's configuration folder, which
// then takes precedence when they are read.
#pragma once

#include <QString>

class ConfigFile {
public:
    explicit ConfigFile(QString fileName = QString(), QString userFileName = QString())
        : m_fileName(std::move(fileName)), m_userFileName(std::move(userFileName)) {}

    const QString &fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    const QString &userFileName() const { return m_userFileName; }

    QString ReadConfigFileValue(const QString &key, const QString &defaultValue) const;
    // Where the value of the key was read, for a message about it: the file and the line with
    // its text ("/opt/volumetra/config.txt, line 7 (main.window.x = abc)").
    QString Where(const QString &key) const;
    // Replaces every line that sets the key, or appends one with the file's line end (CR LF in a
    // new file). Throws when the file cannot be written.
    void WriteConfigFileValue(const QString &key, const QString &value) const;
    // Writes the value to the installation's file or, failing that, to the user's file. Never
    // throws: false when neither could take it.
    bool RememberConfigFileValue(const QString &key, const QString &value) const noexcept;

private:
    QString m_fileName;
    QString m_userFileName;
};
