#include "ReportPreview.h"

#include "Printout.h"
#include "app/MessageService.h"
#include "app/Services.h"
#include "app/VolumetraApplication.h"

#include <QFileDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>

namespace ReportPreview {

void Show(Printout &printout, QWidget *parent) {
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(printout.Title());
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&printout](QPrinter *p) {
        // The preview paints from inside Qt's own code: nothing may escape from here.
        try {
            printout.Print(*p);
        } catch (const std::exception &error) {
            Services::messages().ShowError(VolumetraApplication::ErrorText(error));
        }
    });
    // The same document can be kept as a PDF file.
    if (auto *toolBar = preview.findChild<QToolBar *>()) {
        toolBar->addSeparator();
        toolBar->addAction(QStringLiteral("Save as PDF..."), &preview, [&printout, &preview] {
            const QString file = QFileDialog::getSaveFileName(&preview, QStringLiteral("Save as PDF"), QString(),
                                                              QStringLiteral("PDF files (*.pdf)"));
            if (!file.isEmpty() && !printout.SavePdf(file))
                Services::messages().ShowMessage(QStringLiteral("The file '%1' could not be written.").arg(file));
        });
    }
    preview.exec();
}

} // namespace ReportPreview
