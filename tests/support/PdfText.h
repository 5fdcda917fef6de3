// Reading printouts back: the text of a PDF page by page, as poppler's pdftotext extracts it.
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

inline QStringList PdfPages(const QString &file) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {"-layout", file, "-"});
    p.waitForFinished(30000);
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// "n / N" in the footer; text extraction may drop the blanks around the slash.
inline bool PageNumber(const QString &page, int n, int count) {
    return page.contains(QRegularExpression(QStringLiteral("\\b%1\\s*/\\s*%2\\s*$").arg(n).arg(count),
                                            QRegularExpression::MultilineOption));
}
