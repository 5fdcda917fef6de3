#include "EngineTest.h"
#include "FixtureDatabase.h"
#include "OpenMainWindow.h"
#include "PdfText.h"
#include "admin/AdministrationArea.h"
#include "admin/AuditTrail.h"
#include "admin/AuditTrailForm.h"
#include "base/Globals.h"
#include "db/Sql.h"
#include "db/dpDataModule.h"
#include "main/MainForm.h"
#include "main/MainWindowReports.h"
#include "reports/AuditTrailReport.h"
#include "reports/DueListReport.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct Printouts : EngineTest {
    FixtureDatabase f; // today is 2026-03-10
    QTemporaryDir dir;
    QDate today = FixtureDatabase::Now().date();

    QStringList DuePdf(int language, int departmentId = -1) {
        DueListReport::Input in;
        in.departmentId = departmentId < 0 ? f.departmentId() : departmentId;
        in.departmentName = QStringLiteral("Quality Lab");
        in.programTitle = QStringLiteral("Volumetra 1.0.0");
        in.days = 7;
        in.reportLanguage = language;
        DueListReport report(f.db(), in);
        const QString file = dir.filePath(QStringLiteral("due.pdf"));
        EXPECT_TRUE(report.SavePdf(file));
        if (qEnvironmentVariableIsSet("KEEP_PDF"))
            QFile::copy(file, qEnvironmentVariable("KEEP_PDF"));
        return PdfPages(file);
    }

    QStringList AuditPdf(int language, const QString &category, int recordId) {
        AuditTrailReport::Input in;
        in.entries = AuditTrail::Entries(f.db(), category, recordId);
        in.category = category;
        in.itemName = AuditTrail::ItemName(f.db(), category, recordId);
        in.programTitle = QStringLiteral("Volumetra 1.0.0");
        in.reportLanguage = language;
        AuditTrailReport report(in);
        const QString file = dir.filePath(QStringLiteral("audit.pdf"));
        EXPECT_TRUE(report.SavePdf(file));
        return PdfPages(file);
    }
};

// The first line of the page that contains the text, -1 when none does.
int LineOf(const QString &page, const QString &text) {
    const QStringList lines = page.split('\n');
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(text))
            return i;
    return -1;
}
} // namespace

VOLUMETRA_ON_BOTH_ENGINES(Printouts);

TEST_P(Printouts, DueListDayBoundariesAndOrder) {
    // Each passed its last check, so its date decides.
    for (const int pipette : {f.AddPipette("DUE-IN-7", QDateTime(today.addDays(7), QTime(23, 0))),
                              f.AddPipette("DUE-IN-8", today.addDays(8)), f.AddPipette("OVERDUE-3", today.addDays(-3)),
                              f.AddPipette("INACTIVE-OLD", today.addDays(-90), false)})
        f.AddCheck(pipette, 3, QDateTime(today.addDays(-100), QTime(9, 0)));

    const QStringList pages = DuePdf(0);
    ASSERT_EQ(pages.size(), 1);
    const QString &page = pages[0];
    for (const char *text :
         {"Quality Lab", "Pipettes due for checking", "Next due date", "Due in", "Manufacturer", "Name / serial no.",
          "Inventory no.", "Volume", "Channels", "Type", "Laboratory", "Operator", "Volumetra 1.0.0"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(text))) << text;
    EXPECT_TRUE(page.contains("DUE-IN-7"));
    EXPECT_FALSE(page.contains("DUE-IN-8"));
    EXPECT_FALSE(page.contains("INACTIVE-OLD"));
    // Overdue first, with its minus sign.
    EXPECT_GE(LineOf(page, "OVERDUE-3"), 0);
    EXPECT_LT(LineOf(page, "OVERDUE-3"), LineOf(page, "DUE-IN-7"));
    EXPECT_TRUE(page.contains(QRegularExpression("-3 days.*OVERDUE-3")));
    EXPECT_TRUE(page.contains(QRegularExpression("7 days.*DUE-IN-7")));
    EXPECT_TRUE(PageNumber(page, 1, 1));
}

TEST_P(Printouts, DueListGermanAndWithoutRows) {
    f.AddPipette("OVERDUE-3", today.addDays(-3));
    const QString page = DuePdf(2).value(0);
    for (const char *text : {"Demn\u00e4chst zu pr\u00fcfende Pipetten", "N\u00e4chste Pr\u00fcf.", "F\u00e4llig in",
                             "Hersteller", "Name / Seriennr.", "Inventarnr.", "Volumen", "Kan\u00e4le", "Art", "Labor"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(text))) << text;
    // The day count is not translated.
    EXPECT_TRUE(page.contains("-3 days"));
    EXPECT_FALSE(page.contains("Pipettes due for checking"));

    // A department with nothing due: header, title and column header all the same.
    const int empty = f.AddDepartment("Empty", "EM", "pw1");
    const QStringList pages = DuePdf(0, empty);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains("Pipettes due for checking"));
    EXPECT_TRUE(pages[0].contains("Next due date"));
    EXPECT_FALSE(pages[0].contains("days"));
    EXPECT_TRUE(PageNumber(pages[0], 1, 1));
}

TEST_P(Printouts, DueListRunsOnToASecondPage) {
    for (int i = 0; i < 70; ++i)
        f.AddPipette(QStringLiteral("P-%1").arg(i, 3, 10, QLatin1Char('0')), today.addDays(i % 7));
    const QStringList pages = DuePdf(0);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(PageNumber(pages[0], 1, 2));
    EXPECT_TRUE(PageNumber(pages[1], 2, 2));
    // The column header stands on every page, the title only on the first.
    EXPECT_TRUE(pages[1].contains("Next due date"));
    EXPECT_FALSE(pages[1].contains("Pipettes due for checking"));
    int listed = 0;
    for (const QString &page : pages)
        listed += int(page.count(QRegularExpression("P-\\d{3}")));
    EXPECT_EQ(listed, 70);
}

TEST_P(Printouts, AuditTrailInBothLanguages) {
    const int lab = Sql::Scalar(f.db(), "SELECT id FROM lab LIMIT 1").toInt();
    AuditTrail::AuditChange(f.db(), "L", lab, "Laboratory", "Old lab", "New lab", "renamed after the move", "AK");
    AuditTrail::AuditChange(f.db(), "L", lab, "Active", "True", "False", "closed", "AK");
    const QString itemName = AuditTrail::ItemName(f.db(), "L", lab);

    const struct {
        int language;
        QStringList texts;
        QStringList absent;
    } cases[] = {
        {0,
         {"Audit trail", "Laboratory:", "ID", "Initials", "Timestamp", "Field", "Old value", "New value", "Comment"},
         {"\u00c4nderungsprotokoll", "K\u00fcrzel"}},
        {2,
         {"\u00c4nderungsprotokoll", "Labor:", "ID", "K\u00fcrzel", "Zeitstempel", "Field", "Alter Wert", "Neuer Wert",
          "Kommentar"},
         {"Audit trail", "Initials", "Old value"}},
    };
    for (const auto &c : cases) {
        const QStringList pages = AuditPdf(c.language, "L", lab);
        ASSERT_EQ(pages.size(), 1);
        const QString &page = pages[0];
        for (const QString &text : c.texts)
            EXPECT_TRUE(page.contains(text)) << text.toStdString() << " in language " << c.language;
        for (const QString &text : c.absent)
            EXPECT_FALSE(page.contains(text)) << text.toStdString() << " in language " << c.language;
        EXPECT_TRUE(page.contains(itemName));
        EXPECT_TRUE(page.contains("renamed after the move"));
        EXPECT_LT(LineOf(page, "renamed after the move"), LineOf(page, "closed"));
        EXPECT_TRUE(PageNumber(page, 1, 1));
    }
}

// The labels come from the report alone.
TEST(Printouts, AuditItemTypeLabels) {
    const struct {
        const char *category;
        const char *english;
        const char *german;
    } cases[] = {{"B", "Balance", "Waage"},
                 {"D", "Department:", "Abteilung:"},
                 {"L", "Laboratory:", "Labor:"},
                 {"M", "Method name", "Methodename"},
                 {"m", "Pipette manufacturer:", "Pipettenhersteller:"},
                 {"P", "Pipette", "Pipette"},
                 {"S", "Preferences", "Einstellungen"},
                 {"V", "Operator", "Operator"}};
    for (const auto &c : cases) {
        EXPECT_EQ(AuditTrailReport::ItemTypeLabel(c.category, 0), QString::fromUtf8(c.english)) << c.category;
        EXPECT_EQ(AuditTrailReport::ItemTypeLabel(c.category, 2), QString::fromUtf8(c.german)) << c.category;
        EXPECT_EQ(AuditTrailReport::ItemTypeLabel(c.category, 1), QString::fromUtf8(c.english)) << c.category;
    }
}

TEST_P(Printouts, AuditTrailWithoutEntries) {
    const QStringList pages = AuditPdf(0, "P", 12345);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains("Audit trail"));
    EXPECT_TRUE(pages[0].contains("Old value"));
}

// The printouts as the user starts them: "Print..." of the main window and of the audit viewer.
TEST_P(Printouts, StartedFromTheirWindows) {
    f.AddPipette("OVERDUE-3", today.addDays(-3));
    OpenMainWindow opened(f);
    TMainFm &main = *opened.window;
    MainWindowReports &reports = *opened.reports;
    QStringList printed;
    reports.ShowPreview = [&](DueListReport &report) {
        const QString file = dir.filePath("main-due.pdf");
        ASSERT_TRUE(report.SavePdf(file));
        printed << PdfPages(file).join('\f');
    };
    auto *print = main.findChild<QPushButton *>("printButton");
    ASSERT_TRUE(print->isEnabled());
    print->click();
    // A language chosen in the preferences shows in the next printout.
    f.dp().WriteConfigInteger("report.language", 2);
    print->click();
    ASSERT_EQ(printed.size(), 2);
    EXPECT_TRUE(printed[0].contains("Pipettes due for checking"));
    EXPECT_TRUE(printed[0].contains("OVERDUE-3"));
    EXPECT_TRUE(printed[0].contains("Laboratory")) << "the department's name";
    EXPECT_TRUE(printed[1].contains("Demn\u00e4chst zu pr\u00fcfende Pipetten"));

    // The audit viewer prints what it shows, and only when it shows something.
    QMainWindow hub;
    AdministrationArea area(f.dp(), &hub);
    area.SetDepartment(f.departmentId());
    TAuditTrailFm *viewer = area.auditTrailForm();
    const int lab = Sql::Scalar(f.db(), "SELECT id FROM lab LIMIT 1").toInt();
    viewer->FormShow("L", lab);
    EXPECT_FALSE(viewer->printButton()->isEnabled());
    AuditTrail::AuditChange(f.db(), "L", lab, "Laboratory", "Old lab", "New lab", "renamed", "AK");
    viewer->FormShow("L", lab);
    ASSERT_TRUE(viewer->printButton()->isEnabled());
    QString audit;
    viewer->ShowPreview = [&](AuditTrailReport &report) {
        const QString file = dir.filePath("viewer-audit.pdf");
        ASSERT_TRUE(report.SavePdf(file));
        audit = PdfPages(file).join('\f');
    };
    viewer->printButton()->click();
    EXPECT_TRUE(audit.contains("\u00c4nderungsprotokoll"));
    EXPECT_TRUE(audit.contains("Labor:"));
    EXPECT_TRUE(audit.contains(viewer->itemLabel()->text()));
    EXPECT_TRUE(audit.contains("renamed"));
    EXPECT_TRUE(PageNumber(audit, 1, 1));
}
