// The print preview of every printout, from which the user prints or saves a PDF file. It opens at
// page width in a window that fits the screen, and its "Save as PDF..." suggests a file name that
// says what the document is.
#pragma once

#include <QString>
#include <QStringList>

class Printout;
class QWidget;

namespace ReportPreview {
// The parts joined by " - ", with the characters that file systems refuse replaced, ending in ".pdf".
QString SuggestedFileName(const QStringList &parts);
// The chosen name, with ".pdf" added unless it ends in it already.
QString WithPdfSuffix(const QString &fileName);

// Shows the preview modally. pdfFileName: the suggested name of a saved PDF, without folder
// (empty: the document's title).
void Show(Printout &printout, QWidget *parent, const QString &pdfFileName = QString());
} // namespace ReportPreview
