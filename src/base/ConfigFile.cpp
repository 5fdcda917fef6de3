#include "ConfigFile.h"

#include "Util.h"
#include "VolumetraError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <optional>

namespace {
// The lines as stored, without their line ends; foreign bytes stay as they are.
QList<QByteArray> ReadLines(const QString &fileName) {
    QFile file(fileName);
    if (fileName.isEmpty() || !file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw VolumetraError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()),
                             "EFOpenError");
    QList<QByteArray> lines = file.readAll().split('\n');
    // The last piece after a final line break is not a line.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

std::optional<QString> Lookup(const QString &fileName, const QString &key) {
    const QByteArray prefix = key.toLocal8Bit();
    for (const QByteArray &line : ReadLines(fileName)) {
        if (line.startsWith(prefix)) {
            const qsizetype eq = line.indexOf('=');
            return Util::Trim(QString::fromLocal8Bit(eq < 0 ? line : line.mid(eq + 1)));
        }
    }
    return std::nullopt;
}

// Rewrites the file with every line of the key replaced by the value (appended when there was
// none), or removed when there is no value.
void Rewrite(const QString &fileName, const QString &key, const std::optional<QString> &value) {
    const QByteArray prefix = key.toLocal8Bit();
    const QByteArray replacement = value ? (key + QStringLiteral(" = ") + *value).toLocal8Bit() : QByteArray();
    QByteArray out;
    bool replaced = false;
    for (const QByteArray &line : ReadLines(fileName)) {
        if (line.startsWith(prefix)) {
            replaced = true;
            if (!value)
                continue;
            out += replacement;
        } else {
            out += line;
        }
        out += "\r\n";
    }
    if (!replaced && value)
        out += replacement + "\r\n";
    // Written to a temporary file and renamed, so a failure never leaves half a settings file.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        throw VolumetraError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()),
                             "EFCreateError");
}
} // namespace

QString ConfigFile::ReadConfigFileValue(const QString &key, const QString &defaultValue) const {
    if (!m_userFileName.isEmpty()) {
        try {
            if (const std::optional<QString> own = Lookup(m_userFileName, key))
                return *own;
        } catch (const VolumetraError &) {
            // An unreadable user file is as good as none: the installation's value holds.
        }
    }
    return Lookup(m_fileName, key).value_or(defaultValue);
}

void ConfigFile::WriteConfigFileValue(const QString &key, const QString &value) const {
    Rewrite(m_fileName, key, value);
}

bool ConfigFile::RememberConfigFileValue(const QString &key, const QString &value) const noexcept {
    try {
        Rewrite(m_fileName, key, value);
        // A value kept for the user while the installation's file was read-only is stale now.
        if (!m_userFileName.isEmpty() && Lookup(m_userFileName, key))
            Rewrite(m_userFileName, key, std::nullopt);
        return true;
    } catch (const std::exception &) {
    }
    if (m_userFileName.isEmpty())
        return false;
    try {
        QDir().mkpath(QFileInfo(m_userFileName).absolutePath());
        Rewrite(m_userFileName, key, value);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}
