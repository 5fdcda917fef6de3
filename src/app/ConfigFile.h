// The installation's settings file config.txt: one "key = value" line per setting. Lookup is by
// prefix from the first column, case-sensitive; lines that match no key survive every rewrite.
#pragma once

#include <QString>

class ConfigFile {
public:
    explicit ConfigFile(QString fileName = QString()) : m_fileName(std::move(fileName)) {}

    const QString &fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

    QString ReadConfigFileValue(const QString &key, const QString &defaultValue) const;
    // Replaces every line that begins with the key, or appends one; lines end with CR LF.
    // Throws when the file cannot be written.
    void WriteConfigFileValue(const QString &key, const QString &value) const;

private:
    QString m_fileName;
};
