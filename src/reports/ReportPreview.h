// The print preview of every printout: it opens at page width in a window that fits the screen,
// and its "Save as PDF..." suggests a file name that says what the document is.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QPrinter;
class QWidget;

namespace ReportPreview {
// The parts joined by " - ", with the characters that file systems refuse replaced, ending in ".pdf".
QString SuggestedFileName(const QStringList &parts);
// The chosen name, with ".pdf" added unless it ends in it already.
QString WithPdfSuffix(const QString &fileName);

struct Document {
    QString title;
    QString pdfFileName; // suggested, without folder
    std::function<void(QPrinter *printer)> paint;
    std::function<void(const QString &fileName)> savePdf;
};
// Modal; the user prints or saves from there.
void Show(QWidget *parent, const Document &document);
} // namespace ReportPreview
