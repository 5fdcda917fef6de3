#include "Globals.h"

#include "MessageService.h"
#include "Services.h"
#include "Util.h"

#include <QFile>

Globals &AppGlobals() {
    static Globals globals;
    return globals;
}

void Globals::LoadVersion() {
    ProgramVersion.clear();
    ProgramTitle.clear();
    QFile file(InstallDir + QStringLiteral("bin/version.txt"));
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        Services::messages().ShowMessage(QStringLiteral("version.txt not found"));
        return;
    }
    QString major, minor, build;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromLocal8Bit(raw);
        const qsizetype eq = line.indexOf('=');
        const QString value = Util::Trim(eq < 0 ? QString() : line.mid(eq + 1));
        if (line.startsWith(QStringLiteral("major")))
            major = value;
        else if (line.startsWith(QStringLiteral("minor")))
            minor = value;
        else if (line.startsWith(QStringLiteral("build")))
            build = value;
    }
    if (Util::IsBlank(major) || Util::IsBlank(minor) || Util::IsBlank(build)) {
        Services::messages().ShowMessage(QStringLiteral("failed to load major, minor or build from version.txt"));
        return;
    }
    ProgramVersion = major + '.' + minor + '.' + build;
    ProgramTitle = QStringLiteral("Volumetra ") + ProgramVersion;
}
