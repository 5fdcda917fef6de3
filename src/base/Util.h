// Small routines that many screens share: trimming and blank tests, the confirmation question,
// the stored password form, the ISO date parser, the export directory, logo scaling and erf.
#pragma once

#include <QDate>
#include <QImage>
#include <QString>

namespace Util {

// Removes from both ends every character at or below the blank (blanks and control characters).
QString Trim(const QString &text);
bool IsBlank(const QString &text);

// "Are you sure?" with Yes and Cancel; true only for Yes.
bool ConfirmAction();

// The reversible 27-character password form of earlier versions; empty (after "Too many
// characters.") for 9 or more characters. Encodes the text as given. Only PasswordStore uses it, to
// recognise such stored values until they are replaced by hashes; nothing new is stored in it.
QString EncodePassword(const QString &text);

// Characters 1-4, 6-7 and 9-10 as year, month and day; the separators are not checked.
QDate ParseIsoDate(const QString &text);

QString GetTempDirectory();
// GetTempDirectory() + "volumetra", created when missing; without trailing separator.
QString GetExportDirectory();

// Bilinear resampling in 16.16 fixed point into a target that already has its final size.
void ResampleBitmap(const QImage &source, QImage &target);
// A department logo for a report header: unchanged up to 60 pixels high, else scaled to 60 high.
// A null bitmap clears the image.
void ScaleReportLogo(const QImage &bitmap, QImage &image);
// The main window's logo: fitted into 100 x 100 with its proportions kept.
QImage ScaleLogoToBox(const QImage &bitmap, int box = 100);

double ErrorFunction(double x);

// This computer's name as other workstations are shown it.
QString ComputerName();

} // namespace Util
