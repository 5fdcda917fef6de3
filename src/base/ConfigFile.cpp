#include "ConfigFile.h"

#include "Util.h"
#include "VolumetraError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <optional>

namespace {
const QByteArray kBom("\xEF\xBB\xBF");

// One stored line: its bytes without the line end, and the line end it had ("\r\n", "\n" or
// none for a last line without one).
struct Line {
    QByteArray text;
    QByteArray end;
};

// The lines as stored; foreign bytes stay as they are.
QList<Line> ReadLines(const QString &fileName) {
    QFile file(fileName);
    if (fileName.isEmpty() || !file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw VolumetraError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()),
                             "EFOpenError");
    const QByteArray content = file.readAll();
    QList<Line> lines;
    qsizetype from = 0;
    while (from < content.size()) {
        const qsizetype lf = content.indexOf('\n', from);
        if (lf < 0) {
            lines.append({content.mid(from), QByteArray()});
            break;
        }
        const bool crlf = lf > from && content.at(lf - 1) == '\r';
        lines.append({content.mid(from, lf - from - (crlf ? 1 : 0)), crlf ? QByteArray("\r\n") : QByteArray("\n")});
        from = lf + 1;
    }
    return lines;
}

// Whether the line sets the key: the key from the first column (after a byte order mark on the
// first line), then only blanks up to "=". A longer key that begins with this one is another key.
bool Sets(const QByteArray &line, const QByteArray &key, bool first) {
    const QByteArray text = first && line.startsWith(kBom) ? line.mid(kBom.size()) : line;
    if (key.isEmpty() || !text.startsWith(key))
        return false;
    qsizetype at = key.size();
    while (at < text.size() && (text.at(at) == ' ' || text.at(at) == '\t'))
        ++at;
    return at < text.size() && text.at(at) == '=';
}

struct Found {
    QString value;
    int line; // counted from 1
};

std::optional<Found> Lookup(const QString &fileName, const QString &key) {
    const QByteArray name = key.toLocal8Bit();
    const QList<Line> lines = ReadLines(fileName);
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i].text;
        if (Sets(line, name, i == 0))
            return Found{Util::Trim(QString::fromLocal8Bit(line.mid(line.indexOf('=') + 1))), i + 1};
    }
    return std::nullopt;
}

// Rewrites the file with every line of the key replaced by the value (appended when there was
// none), or removed when there is no value. Every line keeps its own line end; a new line takes
// the file's (CR LF for a new file).
void Rewrite(const QString &fileName, const QString &key, const std::optional<QString> &value) {
    const QByteArray name = key.toLocal8Bit();
    const QByteArray replacement = value ? (key + QStringLiteral(" = ") + *value).toLocal8Bit() : QByteArray();
    const QList<Line> lines = ReadLines(fileName);
    QByteArray fileEnd("\r\n");
    for (const Line &line : lines)
        if (!line.end.isEmpty()) {
            fileEnd = line.end;
            break;
        }
    QByteArray out;
    bool replaced = false;
    for (int i = 0; i < lines.size(); ++i) {
        const Line &line = lines[i];
        const QByteArray end = line.end.isEmpty() ? fileEnd : line.end;
        if (Sets(line.text, name, i == 0)) {
            replaced = true;
            if (!value)
                continue;
            // A byte order mark stays at the start of the file.
            out += (i == 0 && line.text.startsWith(kBom) ? kBom : QByteArray()) + replacement + end;
        } else {
            out += line.text + end;
        }
    }
    if (!replaced && value)
        out += replacement + fileEnd;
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
            if (const std::optional<Found> own = Lookup(m_userFileName, key))
                return own->value;
        } catch (const VolumetraError &) {
            // An unreadable user file is as good as none: the installation's value holds.
        }
    }
    const std::optional<Found> found = Lookup(m_fileName, key);
    return found ? found->value : defaultValue;
}

QString ConfigFile::Where(const QString &key) const {
    const auto describe = [&key](const QString &fileName) -> QString {
        try {
            if (const std::optional<Found> found = Lookup(fileName, key))
                return QStringLiteral("%1, line %2 (%3 = %4)")
                    .arg(QDir::toNativeSeparators(fileName))
                    .arg(found->line)
                    .arg(key, key.contains(QLatin1String("password"), Qt::CaseInsensitive) ? QStringLiteral("***")
                                                                                           : found->value);
        } catch (const VolumetraError &) {
        }
        return QString();
    };
    if (!m_userFileName.isEmpty()) {
        const QString own = describe(m_userFileName);
        if (!own.isEmpty())
            return own;
    }
    const QString installed = describe(m_fileName);
    return installed.isEmpty()
               ? QDir::toNativeSeparators(m_fileName) + QStringLiteral(" (") + key + QStringLiteral(" not set)")
               : installed;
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
