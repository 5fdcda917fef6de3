#include "Printout.h"

#include "base/OutputFile.h"

#include <QPdfWriter>
#include <QSaveFile>

bool Printout::SavePdf(const QString &fileName, QString *error) {
    // Written beside the file and renamed once complete: a full disk leaves no short file.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = OutputFile::FailureText(fileName, file.errorString());
        return false;
    }
    {
        QPdfWriter writer(&file);
        writer.setResolution(300);
        writer.setTitle(Title());
        Print(writer);
    }
    if (!file.commit()) {
        if (error)
            *error = OutputFile::FailureText(fileName, file.errorString());
        return false;
    }
    return true;
}
