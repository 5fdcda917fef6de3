// Runs the volumetra-db tool of the build tree as a user would, with its output.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

struct ToolRun {
    int exitCode;
    QString output; // standard output and error together
};

inline ToolRun RunTool(const QStringList &arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(VOLUMETRA_BUILD_DIR "/volumetra-db"), arguments);
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}
