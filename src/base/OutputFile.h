// An output file written beside its final name and put in place only when complete: a full disk,
// a removed stick or a failing library leaves the old file (or none) and a reason, never a short
// or empty file behind a success message.
#pragma once

#include <QString>

class OutputFile {
public:
    explicit OutputFile(QString fileName);
    // Removes the temporary file unless it was committed.
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Creates the temporary file in the final file's folder and returns its name, for a writer
    // that opens files by name. Raises VolumetraError with the reason when it cannot be created.
    QString TemporaryName();
    // Renames the written temporary file over the final name; raises VolumetraError with the
    // reason (the temporary file removed) when it is missing or cannot be renamed.
    void Commit();

    // "The file '...' could not be written: <reason>. Nothing was saved; ..."
    static QString FailureText(const QString &fileName, const QString &reason);

private:
    QString m_fileName;
    QString m_temporary;
    bool m_committed = false;
};
