#include "ReportPreview.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QToolBar>

namespace ReportPreview {

QString SuggestedFileName(const QStringList &parts) {
    QStringList kept;
    for (const QString &part : parts)
        if (!part.trimmed().isEmpty())
            kept << part.trimmed();
    QString name = kept.join(QStringLiteral(" - "));
    static const QRegularExpression refused(QStringLiteral(R"([/\\:*?"<>|\x00-\x1f])"));
    name.replace(refused, QStringLiteral("_"));
    if (name.isEmpty())
        name = QStringLiteral("report");
    return WithPdfSuffix(name);
}

QString WithPdfSuffix(const QString &fileName) {
    if (fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        return fileName;
    return fileName + QStringLiteral(".pdf");
}

void Show(QWidget *parent, const Document &document) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(document.title);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("printPreview"));
    preview.setWindowTitle(document.title);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, document.paint);
    // Opened at page width in a window as high as the screen allows: a page is read, not searched for.
    // Through the dialog's own "Fit width" button where there is one, so that its toolbar shows it.
    bool fitted = false;
    for (QAction *action : preview.findChildren<QAction *>())
        if (!fitted && action->isCheckable() && action->text().remove('&') == QLatin1String("Fit width")) {
            action->trigger();
            fitted = true;
        }
    if (auto *view = preview.findChild<QPrintPreviewWidget *>())
        view->setZoomMode(QPrintPreviewWidget::FitToWidth);
    preview.resize(1000, 1200);
    if (document.savePdf) {
        if (auto *toolBar = preview.findChild<QToolBar *>()) {
            toolBar->addSeparator();
            QAction *save = toolBar->addAction(QStringLiteral("Save as &PDF..."), &preview, [&document, &preview] {
                const QString suggested = QDir::home().filePath(
                    document.pdfFileName.isEmpty() ? SuggestedFileName({document.title}) : document.pdfFileName);
                const QString file = QFileDialog::getSaveFileName(&preview, QStringLiteral("Save as PDF"), suggested,
                                                                  QStringLiteral("PDF files (*.pdf)"));
                if (!file.isEmpty())
                    document.savePdf(WithPdfSuffix(file));
            });
            save->setObjectName(QStringLiteral("savePdfAction"));
        }
    }
    preview.exec();
}

} // namespace ReportPreview
