// The label texts of printed reports in English and German.
#pragma once

#include <QString>

namespace Lang {
// The text of label n: German when the report language is 2, English otherwise. Unknown labels
// give an empty text.
QString ReportLabels(int reportLanguage, int label);
} // namespace Lang
