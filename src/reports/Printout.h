// A printed document of the program: laid out on any paged device (printer, preview, PDF file),
// reading its data afresh at each run so that a preview printed twice shows the same pages.
#pragma once

#include <QPagedPaintDevice>
#include <QString>

class Printout {
public:
    virtual ~Printout() = default;
    // The document's title, for the preview window and the PDF's properties.
    virtual QString Title() const = 0;
    // Lays out every page on the device; the page count.
    virtual int Prepare(QPagedPaintDevice &device) = 0;
    virtual void Print(QPagedPaintDevice &device) = 0;
    // The same document as a PDF file, put in place only when complete; false (with the reason for
    // the user in error) when it cannot be written, and then no file of it is left.
    bool SavePdf(const QString &fileName, QString *error = nullptr);
};
