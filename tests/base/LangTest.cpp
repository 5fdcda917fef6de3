/*
 * Checks Lang::ReportLabels against a table of language and label numbers, each row paired with
 * the exact text expected, so each row pins one translation; failures print the row's numbers.
 */
#include "base/Lang.h"

#include <gtest/gtest.h>

TEST(Lang, ReportLabels) {
    const struct {
        int language;
        int label;
        const char *text;
    } cases[] = {{2, 38, "\u00c4nderungsprotokoll"},
                 {2, 35, "K\u00fcrzel"},
                 {0, 38, "Audit trail"},
                 {1, 35, "Initials"},
                 {0, 59, "Department:"},
                 {2, 61, "Pipettenhersteller:"},
                 {0, 65, "Preferences"},
                 {2, 65, "Einstellungen"},
                 {2, 16, "Waage"}};
    for (const auto &c : cases)
        EXPECT_EQ(Lang::ReportLabels(c.language, c.label), QString::fromUtf8(c.text)) << c.language << " " << c.label;
}
