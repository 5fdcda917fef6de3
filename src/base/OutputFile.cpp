#include "OutputFile.h"

#include "VolumetraError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

OutputFile::OutputFile(QString fileName) : m_fileName(std::move(fileName)) {}

OutputFile::~OutputFile() {
    if (!m_committed && !m_temporary.isEmpty())
        QFile::remove(m_temporary);
}

QString OutputFile::FailureText(const QString &fileName, const QString &reason) {
    QString why = reason.trimmed();
    while (why.endsWith('.'))
        why.chop(1);
    return QStringLiteral("The file '%1' could not be written: %2. Nothing was saved there; free some space or "
                          "choose another folder, and save again.")
        .arg(QDir::toNativeSeparators(fileName), why);
}

QString OutputFile::TemporaryName() {
    if (!m_temporary.isEmpty())
        return m_temporary;
    const QFileInfo info(m_fileName);
    QTemporaryFile file(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    file.setAutoRemove(false);
    if (!file.open())
        throw VolumetraError(FailureText(m_fileName, file.errorString()));
    m_temporary = file.fileName();
    // The final file is readable as any file the user saves (a temporary one is the owner's only).
    file.setPermissions(info.exists() ? info.permissions()
                                      : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                            QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return m_temporary;
}

void OutputFile::Commit() {
    std::error_code error;
    if (m_temporary.isEmpty() || !QFileInfo::exists(m_temporary))
        throw VolumetraError(FailureText(m_fileName, QStringLiteral("the written file is missing")));
    // Replaces an existing file in one step on every platform.
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(m_temporary).toStdString()),
                            std::filesystem::path(QFile::encodeName(m_fileName).toStdString()), error);
    if (error) {
        QFile::remove(m_temporary);
        m_temporary.clear();
        throw VolumetraError(FailureText(m_fileName, QString::fromLocal8Bit(error.message().c_str())));
    }
    m_committed = true;
}
