#include "EngineTest.h"
#include "FixtureDatabase.h"
#include "ModalHelper.h"
#include "PdfText.h"
#include "Screenshot.h"
#include "XlsxSheet.h"
#include "admin/AdminLoginForm.h"
#include "admin/AdministrationArea.h"
#include "admin/AdministrationForm.h"
#include "admin/AuditTrail.h"
#include "admin/AuditTrailForm.h"
#include "db/Sql.h"
#include "reports/AuditTrailReport.h"
#include "widgets/RecordSetModel.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
// Stands in for the desktop: records the spreadsheets it is asked to open; exports go to a
// temporary folder.
class Desktop : public QObject {
    Q_OBJECT
public:
    QTemporaryDir temp;
    QStringList opened;
    QByteArray previousTemp = qgetenv("TMPDIR");
    Desktop() {
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
    }
    ~Desktop() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        qputenv("TMPDIR", previousTemp);
    }
public slots:
    void open(const QUrl &url) { opened << url.toLocalFile(); }
};

void Entry(const QSqlDatabase &db, const char *kat, int refNr, const char *datum, const char *vis, const char *field,
           const char *oldVal, const char *newVal, const char *comment) {
    Sql::Exec(db,
              "INSERT INTO audit_trail (Kat, RefNr, Datum, Vis, field_name, OldVal, NewVal, TrialText) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
              {kat, refNr, datum, vis, field, oldVal, newVal, comment});
}

QStringList Column(const RecordSetModel *model, int column) {
    QStringList values;
    for (int r = 0; r < model->rowCount(); ++r)
        values << model->index(r, column).data().toString();
    return values;
}
} // namespace

class AuditTrailViewerDb : public EngineTest {};

// The trail of every record, as a QA person opens it from the administration hub: narrowed by
// dates, person, item type and text, with the items by name (a deleted one too), printed and
// exported as shown.
TEST_P(AuditTrailViewerDb, EveryRecordFromTheHubFilteredPrintedAndExported) {
    Desktop desktop;
    FixtureDatabase f;
    const QSqlDatabase db = f.db();
    const int lab = Sql::Exec(db, "INSERT INTO lab (Labor, active) VALUES ('Lab North', -1)").lastInsertId().toInt();
    const int maker =
        Sql::Exec(db, "INSERT INTO manufacturer (Producent, active) VALUES ('Pipetta', -1)").lastInsertId().toInt();
    const int method = f.methodId();
    const QString methodName = Sql::Scalar(db, "SELECT Methodnam FROM method WHERE id = ?", {method}).toString();
    Entry(db, "L", lab, "2026-01-05 09:00:00.000", "AD", "Name", "", "Lab North", "new lab");
    Entry(db, "L", 9999, "2026-01-20 16:45:00.000", "AD", "Record", "Lab South", "(deleted)", "closed down");
    Entry(db, "m", maker, "2026-02-01 10:00:00.000", "QA", "Name", "Pipeta", "Pipetta", "typo 100% fixed");
    Entry(db, "M", method, "2026-02-01 11:00:00.000", "AD", "Active", "True", "False", "retired");
    Entry(db, "S", -1, "2026-03-01 08:00:00.000", "AD", "Location", "Basel", "Bern", "moved");

    QMainWindow main;
    AdministrationArea area(f.dp(), &main);
    QTemporaryDir dir;
    QString printed;
    bool viewerOpened = false;
    WhenModal<TAdminLoginFm>([](TAdminLoginFm *form) {
        form->passwordEdit()->setText("admin");
        form->TryToLogin();
    });
    WhenModal<TAdministrationFm>([&](TAdministrationFm *hub) {
        ASSERT_TRUE(hub->button("auditTrailButton")->isEnabled());
        WhenModal<TAuditTrailFm>([&](TAuditTrailFm *viewer) {
            viewerOpened = true;
            EXPECT_TRUE(viewer->isGlobal());
            EXPECT_EQ(viewer->parentWidget(), hub) << "modal over the hub";
            EXPECT_EQ(viewer->fromEdit()->date(), QDate(2026, 1, 5)) << "from the first entry";
            EXPECT_EQ(viewer->toEdit()->date(), QDate(2026, 3, 10)) << "to today";
            RecordSetModel *model = viewer->model();
            ASSERT_EQ(model->rowCount(), 5);
            EXPECT_FALSE(viewer->grid()->isColumnHidden(3));
            EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), "Item type");
            EXPECT_EQ(model->headerData(4, Qt::Horizontal).toString(), "Item");
            EXPECT_EQ(Column(model, 4), QStringList({"Lab North", "Lab South", "Pipetta", methodName, "-"}))
                << "names, a deleted item by the name its deletion recorded";
            EXPECT_EQ(Column(model, 3), QStringList({"Laboratory", "Laboratory", "Pipette manufacturer",
                                                     "Pipette checking method", "Preferences"}));
            SaveScreenshot(viewer, "audit-trail-all");

            const struct {
                QDate from, to;
                const char *person, *itemType, *text;
                QStringList ids; // the comments of the entries shown
            } cases[] = {
                {QDate(2026, 1, 5),
                 QDate(2026, 3, 10),
                 "",
                 "",
                 "",
                 {"new lab", "closed down", "typo 100% fixed", "retired", "moved"}},
                {QDate(2026, 2, 1), QDate(2026, 2, 1), "", "", "", {"typo 100% fixed", "retired"}},
                {QDate(2026, 1, 21), QDate(2026, 3, 10), "AD", "", "", {"retired", "moved"}},
                {QDate(2026, 1, 5), QDate(2026, 3, 10), "", "Pipette manufacturer", "", {"typo 100% fixed"}},
                {QDate(2026, 1, 5), QDate(2026, 3, 10), "", "Pipette checking method", "", {"retired"}},
                {QDate(2026, 1, 5), QDate(2026, 3, 10), "", "", "NORTH", {"new lab"}},
                {QDate(2026, 1, 5), QDate(2026, 3, 10), "", "", "0%", {"typo 100% fixed"}},
                {QDate(2026, 1, 5), QDate(2026, 3, 10), "", "", "_", {}},
                {QDate(2026, 1, 5), QDate(2026, 3, 10), "QA", "Laboratory", "", {}},
            };
            for (const auto &c : cases) {
                viewer->fromEdit()->setDate(c.from);
                viewer->toEdit()->setDate(c.to);
                viewer->personCombo()->setCurrentIndex(
                    qMax(0, viewer->personCombo()->findText(QString::fromUtf8(c.person))));
                viewer->itemTypeCombo()->setCurrentIndex(
                    qMax(0, viewer->itemTypeCombo()->findText(QString::fromUtf8(c.itemType))));
                viewer->textEdit()->setText(QString::fromUtf8(c.text));
                EXPECT_EQ(Column(model, 8), c.ids) << c.person << "/" << c.itemType << "/" << c.text;
                EXPECT_EQ(viewer->printButton()->isEnabled(), !c.ids.isEmpty());
            }

            // Laboratories only: printed and exported as shown.
            viewer->fromEdit()->setDate(QDate(2026, 1, 1));
            viewer->personCombo()->setCurrentIndex(0);
            viewer->itemTypeCombo()->setCurrentIndex(viewer->itemTypeCombo()->findText("Laboratory"));
            viewer->textEdit()->clear();
            ASSERT_EQ(model->rowCount(), 2);
            viewer->ShowPreview = [&](AuditTrailReport &report) {
                const QString file = dir.filePath("audit-trail-all.pdf");
                ASSERT_TRUE(report.SavePdf(file));
                printed = PdfPages(file).join('\f');
                // Kept beside the screenshots, so it can be looked at.
                if (!qEnvironmentVariable("VOLUMETRA_SCREENSHOTS").isEmpty())
                    QFile::copy(file, qEnvironmentVariable("VOLUMETRA_SCREENSHOTS") + "/audit-trail-all.pdf");
            };
            viewer->printButton()->click();
            viewer->excelButton()->click();
            viewer->accept();
        });
        hub->button("auditTrailButton")->click();
        hub->accept();
    });
    area.Open(f.departmentId(), "Laboratory");
    ASSERT_TRUE(viewerOpened);

    EXPECT_TRUE(printed.contains("Filter:")) << printed.toStdString();
    EXPECT_TRUE(printed.contains("Laboratory"));
    EXPECT_TRUE(printed.contains("Lab North"));
    EXPECT_TRUE(printed.contains("Lab South"));
    EXPECT_TRUE(printed.contains("closed down"));
    EXPECT_FALSE(printed.contains("Pipetta")) << "only what the filter shows";
    EXPECT_TRUE(PageNumber(printed, 1, 1));

    ASSERT_EQ(desktop.opened.size(), 1);
    const XlsxSheet sheet = XlsxSheet::Read(desktop.opened[0]);
    ASSERT_EQ(sheet.rows.size(), 3) << "header and the two entries shown";
    EXPECT_EQ(sheet.text(0, 4), "Item");
    EXPECT_EQ(sheet.text(2, 4), "Lab South");
    EXPECT_EQ(sheet.text(2, 8), "closed down");

    // Reopened, the viewer of one record is as before: its own item, no filter, no item columns.
    TAuditTrailFm *viewer = area.auditTrailForm();
    viewer->FormShow("L", lab);
    EXPECT_FALSE(viewer->isGlobal());
    EXPECT_EQ(viewer->model()->rowCount(), 1);
    EXPECT_TRUE(viewer->grid()->isColumnHidden(3));
    EXPECT_EQ(viewer->itemLabel()->text(), "Lab North");
}

#include "AuditTrailViewerTest.moc"

VOLUMETRA_ON_BOTH_ENGINES(AuditTrailViewerDb);
