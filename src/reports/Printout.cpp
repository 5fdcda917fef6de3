#include "Printout.h"

#include <QFile>
#include <QPdfWriter>

bool Printout::SavePdf(const QString &fileName) {
    // QPdfWriter does not report a file it could not open; try it first.
    {
        QFile probe(fileName);
        if (!probe.open(QIODevice::WriteOnly))
            return false;
    }
    QPdfWriter writer(fileName);
    writer.setResolution(300);
    writer.setTitle(Title());
    Print(writer);
    return true;
}
