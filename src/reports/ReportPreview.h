// The print preview of every printout, from which the user prints or saves a PDF file.
#pragma once

class Printout;
class QWidget;

namespace ReportPreview {
// Shows the preview modally.
void Show(Printout &printout, QWidget *parent);
} // namespace ReportPreview
