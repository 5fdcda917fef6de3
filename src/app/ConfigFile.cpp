#include "ConfigFile.h"

#include "Util.h"
#include "VolumetraError.h"

#include <QFile>
#include <QSaveFile>

namespace {
QStringList ReadLines(const QString &fileName, bool *exists) {
    QFile file(fileName);
    *exists = file.exists();
    if (!*exists)
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw VolumetraError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()),
                             "EFOpenError");
    QStringList lines;
    const QList<QByteArray> raw = file.readAll().split('\n');
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QByteArray line = raw.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        // The last piece after a final line break is not a line.
        if (i == raw.size() - 1 && line.isEmpty())
            break;
        lines << QString::fromLocal8Bit(line);
    }
    return lines;
}
} // namespace

QString ConfigFile::ReadConfigFileValue(const QString &key, const QString &defaultValue) const {
    bool exists = false;
    const QStringList lines = ReadLines(m_fileName, &exists);
    for (const QString &line : lines) {
        if (line.startsWith(key)) {
            const qsizetype eq = line.indexOf('=');
            return Util::Trim(eq < 0 ? line : line.mid(eq + 1));
        }
    }
    return defaultValue;
}

void ConfigFile::WriteConfigFileValue(const QString &key, const QString &value) const {
    bool exists = false;
    const QStringList lines = ReadLines(m_fileName, &exists);
    const QString replacement = key + QStringLiteral(" = ") + value;
    QByteArray out;
    bool replaced = false;
    for (const QString &line : lines) {
        if (line.startsWith(key)) {
            out += replacement.toLocal8Bit();
            replaced = true;
        } else {
            out += line.toLocal8Bit();
        }
        out += "\r\n";
    }
    if (!replaced)
        out += replacement.toLocal8Bit() + "\r\n";
    // Written to a temporary file and renamed, so a failure never leaves half a settings file.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        throw VolumetraError(QStringLiteral("Cannot create file \"%1\". %2").arg(m_fileName, file.errorString()),
                             "EFCreateError");
}
