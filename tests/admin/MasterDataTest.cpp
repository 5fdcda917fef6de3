/*
 * Tests the admin screens for master data, on each database engine: the detail form's validation
 * and duplicate checks, the audit trail entries written on save and delete, the list screen's
 * buttons, sort order and deletion flow, fields that lock once check data exists, and the audit
 * viewer's category filter. Each test builds an Admin, which holds a fixture database and an
 * administrator session loaded for the fixture's department. Admin::Save drives a detail form
 * through FormShow, its inputs, the comment and OK, and returns the first message shown. Messages
 * are cleared before each action, so index 0 always belongs to that action. Modal dialogs are
 * answered by WhenModal handlers registered before the click that opens them.
 */
#include "EngineTest.h"
#include "FixtureDatabase.h"
#include "ModalHelper.h"
#include "Screenshot.h"
#include "TestMessageService.h"
#include "admin/AdminLogin.h"
#include "admin/AuditTrailForm.h"
#include "admin/MasterData.h"
#include "admin/MasterDataDetailForm.h"
#include "admin/MasterDataListForm.h"
#include "admin/MasterDataStore.h"
#include "base/VolumetraError.h"
#include "db/RecordSet.h"
#include "db/Sql.h"
#include "widgets/ActiveRowDelegate.h"
#include "widgets/RecordSetModel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// The shared message log of the test message service; prompts appear in it with "question: " or
// "ask: " prefixes, as the expectations below show.
QStringList &Texts() { return TestMessageService::instance().texts; }

struct Admin {
    FixtureDatabase f;
    AdminLogin login;
    // The session must be loaded before any form uses login, because the forms read it when they
    // save and write audit entries.
    Admin() { login.LoadSession(f.db(), f.departmentId()); }

    // Fills a detail screen and presses OK; the message shown, if any.
    QString Save(TMasterDataDetailFm &detail, int id, const QVariantMap &values, const QString &comment = "ok") {
        // FormShow runs first so that the values written below overwrite what it loaded; inputs
        // whose keys are absent from values keep their loaded content.
        detail.FormShow(id);
        for (auto it = values.begin(); it != values.end(); ++it) {
            QWidget *input = detail.input(it.key());
            // An input that is neither a line edit nor a check box is skipped silently, so a
            // misspelt key sets nothing.
            if (auto *edit = qobject_cast<QLineEdit *>(input))
                edit->setText(it.value().toString());
            else if (auto *box = qobject_cast<QCheckBox *>(input))
                box->setChecked(it.value().toBool());
        }
        // Some definitions have no comment box, so the comment is written only when the form has
        // one.
        if (detail.commentEdit())
            detail.commentEdit()->setText(comment);
        Texts().clear();
        detail.OkButtonClick();
        // value(0) yields an empty string when nothing was shown, so "" means the save went
        // through without a message.
        return Texts().value(0);
    }
};

// Ordered by id so that each row index matches the order in which the entries were written.
RecordSet Audit(const QSqlDatabase &db) { return RecordSet::Load(db, "SELECT * FROM audit_trail ORDER BY id"); }
} // namespace

class MasterDataDb : public EngineTest {};

TEST_P(MasterDataDb, ChecksOfThePlainInstances) {
    Admin a;
    Sql::Exec(a.f.db(), "INSERT INTO lab (Labor, active) VALUES ('Lab 1', -1)");
    Sql::Exec(a.f.db(), "INSERT INTO manufacturer (Producent, active) VALUES ('Pipetta', -1)");
    // The tip is inactive and its type holds a '%', so the duplicate check must compare against
    // inactive rows and take '%' literally.
    Sql::Exec(a.f.db(), "INSERT INTO tip (Spitze, Type, KatNr, active) VALUES ('Tipco', '200 %', 'T-1', 0)");
    // The SOP table names its active column "Activ" and quotes "number".
    Sql::Exec(a.f.db(), "INSERT INTO sop (name, \"number\", version, Activ) VALUES ('Check', 'S-1', '2', -1)");
    // Each case must be refused with its message; " lab 1 " and "PIPETTA" show that names are
    // trimmed and compared without regard to case.
    const struct {
        MasterDataDefinition def;
        QVariantMap values;
        const char *comment;
        const char *message;
    } cases[] = {
        {MasterData::Laboratories(), {{"Labor", "  "}}, "c", "Please enter a name."},
        {MasterData::Laboratories(), {{"Labor", " lab 1 "}}, "c", "This laboratory name already exists."},
        {MasterData::Laboratories(), {{"Labor", "Lab 2"}}, " ", "Please enter an audit trail comment."},
        {MasterData::Manufacturers(), {{"Producent", ""}}, "c", "Please enter a name."},
        {MasterData::Manufacturers(), {{"Producent", "PIPETTA"}}, "c", "This name already exists."},
        {MasterData::Tips(), {{"Spitze", " "}}, "", "Please enter a manufacturer."},
        // Equal to an inactive tip, the % taken as it stands.
        {MasterData::Tips(),
         {{"Spitze", "tipco"}, {"Type", "200 %"}, {"KatNr", "t-1"}},
         "",
         "This manufacturer/type/catalog number combination already exists."},
        {MasterData::Sops(), {{"name", ""}}, "", "Please enter a name."},
        {MasterData::Sops(),
         {{"name", "Check"}, {"number", "S-1"}, {"version", "2"}},
         "",
         "This name/number/version combination already exists."},
    };
    for (const auto &c : cases) {
        TMasterDataDetailFm detail(a.f.dp(), a.login, c.def);
        EXPECT_EQ(a.Save(detail, -1, c.values, c.comment), QString::fromUtf8(c.message)) << c.message;
        // A refused save inserts nothing, so the form keeps -1 as its record id.
        EXPECT_EQ(detail.recordId(), -1);
    }
    // Allowed: a tip differing by a wildcard that would match, a SOP of another version.
    TMasterDataDetailFm tip(a.f.dp(), a.login, MasterData::Tips());
    // "200 _" would match "200 %" under a LIKE pattern, yet it is accepted, so the comparison is
    // exact.
    EXPECT_EQ(a.Save(tip, -1, {{"Spitze", "Tipco"}, {"Type", "200 _"}, {"KatNr", "T-1"}}), "");
    TMasterDataDetailFm sop(a.f.dp(), a.login, MasterData::Sops());
    EXPECT_EQ(a.Save(sop, -1, {{"name", "Check"}, {"number", "S-1"}, {"version", "3"}}), "");
    EXPECT_EQ(Sql::Scalar(a.f.db(), "SELECT count(*) FROM audit_trail").toInt(), 0) << "tips and SOPs are not audited";
}

TEST_P(MasterDataDb, AuditEntriesOfASave) {
    Admin a;
    TMasterDataDetailFm detail(a.f.dp(), a.login, MasterData::Laboratories());
    // A new record and an existing one share the same window, and so the same title.
    EXPECT_EQ(detail.windowTitle(), "Laboratory") << "the same window edits an existing one";
    // A new active laboratory: two entries, "Active" first.
    EXPECT_EQ(a.Save(detail, -1, {{"Labor", "  Lab 7 "}}, "  new lab "), "");
    // After a successful insert the form holds the new record's id.
    const int id = detail.recordId();
    ASSERT_GT(id, 0);
    RecordSet audit = Audit(a.f.db());
    ASSERT_EQ(audit.rowCount(), 2);
    EXPECT_EQ(audit.value(0, "field_name").toString(), "Active");
    // A new record has no old value, so OldVal is empty.
    EXPECT_EQ(audit.value(0, "OldVal").toString(), "");
    EXPECT_EQ(audit.value(0, "NewVal").toString(), "True");
    EXPECT_EQ(audit.value(1, "field_name").toString(), "Name");
    EXPECT_EQ(audit.value(1, "NewVal").toString(), "Lab 7");
    // Both name and comment are stored trimmed: "  Lab 7 " becomes "Lab 7" and "  new lab "
    // becomes "new lab".
    EXPECT_EQ(audit.value(1, "TrialText").toString(), "new lab");
    EXPECT_EQ(audit.value(1, "Vis").toString(), "ADMIN");
    // Kat "L" marks laboratory entries, and RefNr ties each one to the record id.
    EXPECT_EQ(audit.value(1, "Kat").toString(), "L");
    EXPECT_EQ(audit.value(1, "RefNr").toInt(), id);

    // Nothing changed: no entry, but the comment is still demanded.
    EXPECT_EQ(a.Save(detail, id, {}, ""), "Please enter an audit trail comment.");
    EXPECT_EQ(a.Save(detail, id, {}, "looked"), "");
    // The save with comment "looked" wrote no entry, so the count stays at two.
    EXPECT_EQ(Audit(a.f.db()).rowCount(), 2);
    // Renaming to its own name in other letters is no duplicate, and is a change.
    EXPECT_EQ(a.Save(detail, id, {{"Labor", "LAB 7"}, {"active", false}}, "renamed"), "");
    audit = Audit(a.f.db());
    // The new entries follow the same order as on insert: Active first, then Name.
    ASSERT_EQ(audit.rowCount(), 4);
    EXPECT_EQ(audit.value(2, "OldVal").toString(), "True");
    EXPECT_EQ(audit.value(2, "NewVal").toString(), "False");
    EXPECT_EQ(audit.value(3, "OldVal").toString(), "Lab 7");
    EXPECT_EQ(audit.value(3, "NewVal").toString(), "LAB 7");
}

// The audit trail button's caption: lower case on the pipette and balance lists, a title elsewhere.
TEST_P(MasterDataDb, AuditTrailCaptions) {
    Admin a;
    TAuditTrailFm audit(a.f.dp());
    const struct {
        MasterDataDefinition definition;
        const char *caption;
    } cases[] = {
        {MasterData::Laboratories(), "Audit T&rail..."},
        {MasterData::Balances(), "Audit &trail..."},
        {MasterData::Pipettes([] { return 1; }, [] { return true; }), "Audit &trail..."},
    };
    for (const auto &c : cases) {
        // The list receives the audit trail form it opens from its audit trail button.
        TMasterDataListFm list(a.f.dp(), a.login, &audit, c.definition);
        EXPECT_EQ(list.button("auditTrailButton")->text(), c.caption) << c.definition.category.toStdString();
    }
}

TEST_P(MasterDataDb, ListScreen) {
    Admin a;
    TAuditTrailFm audit(a.f.dp());
    TMasterDataListFm list(a.f.dp(), a.login, &audit, MasterData::Laboratories());
    // With an empty table nothing is selected, so only New is enabled.
    list.FormShow();
    EXPECT_EQ(list.SelectedId(), -1);
    EXPECT_FALSE(list.button("editButton")->isEnabled());
    EXPECT_FALSE(list.button("deleteButton")->isEnabled());
    EXPECT_FALSE(list.button("auditTrailButton")->isEnabled());
    EXPECT_TRUE(list.button("newButton")->isEnabled());

    for (const char *lab : {"Zeta", "Alpha"})
        Sql::Exec(a.f.db(), "INSERT INTO lab (Labor, active) VALUES (?, -1)", {lab});
    // Rows inserted directly reach the list only when it refreshes.
    Sql::Exec(a.f.db(), "INSERT INTO lab (Labor, active) VALUES ('Aardvark', 0)");
    // New, then Cancel: refreshed, the first row selected.
    WhenModal<TMasterDataDetailFm>([](TMasterDataDetailFm *d) { d->reject(); });
    // A cancelled New still reloads the list, which is why the three labs inserted above show up.
    list.NewButtonClick();
    ASSERT_EQ(list.model()->rowCount(), 3);
    // Active labs sort by name, Alpha before Zeta, and the inactive Aardvark comes after them;
    // column 2 holds the name and column 1 the status text.
    EXPECT_EQ(list.model()->index(0, 2).data().toString(), "Alpha");
    EXPECT_EQ(list.model()->index(2, 2).data().toString(), "Aardvark") << "inactive after active";
    EXPECT_EQ(list.model()->index(2, 1).data().toString(), "Inactive");
    EXPECT_EQ(list.grid()->currentIndex().row(), 0);
    EXPECT_FALSE(list.model()->index(2, 0).data(RecordSetModel::ActiveRole).toBool());
    // Both calls pass false as the first argument, the value that ActiveRole gives for Aardvark
    // above.
    EXPECT_EQ(ActiveRowDelegate::RowColour(false, false), QColor(255, 223, 221));
    EXPECT_EQ(ActiveRowDelegate::RowColour(false, true), QColor(236, 212, 219));
    SaveScreenshot(&list, "laboratories");

    // New with OK: the list moves to the new record.
    WhenModal<TMasterDataDetailFm>([](TMasterDataDetailFm *d) {
        qobject_cast<QLineEdit *>(d->input("Labor"))->setText("Beta");
        d->commentEdit()->setText("new");
        SaveScreenshot(d, "laboratory-detail");
        d->OkButtonClick();
    });
    list.NewButtonClick();
    // After OK the current row is the one holding the new record.
    EXPECT_EQ(list.model()->index(list.grid()->currentIndex().row(), 2).data().toString(), "Beta");

    // Its audit trail.
    WhenModal<TAuditTrailFm>([](TAuditTrailFm *form) {
        // Two rows: the Active and Name entries written when Beta was inserted.
        EXPECT_EQ(form->model()->rowCount(), 2);
        EXPECT_EQ(form->itemTypeLabel()->text(), "Laboratory");
        EXPECT_EQ(form->itemLabel()->text(), "Beta");
        EXPECT_EQ(form->grid()->currentIndex().row(), 1) << "the newest entry is selected";
        SaveScreenshot(form, "audit-trail");
        form->accept();
    });
    list.AuditTrailButtonClick();

    // A laboratory with a pipette cannot be deleted; one without asks first.
    const int used = a.f.AddPipette("P1", QDate(2026, 6, 1));
    const int usedLab = Sql::Scalar(a.f.db(), "SELECT fk_lab FROM pipette WHERE id = ?", {used}).toInt();
    // The reload also brings in the fixture's own laboratory, which makes five rows.
    list.FormShow();
    // Column 0 holds the record id.
    for (int r = 0; r < list.model()->rowCount(); ++r)
        if (list.model()->index(r, 0).data().toInt() == usedLab)
            list.grid()->selectRow(r);
    Texts().clear();
    // A laboratory in use is refused before any question is asked.
    list.DeleteButtonClick();
    EXPECT_EQ(Texts(),
              QStringList{"This laboratory cannot be deleted because at least one pipette is assigned to it."});
    list.grid()->selectRow(0);
    Texts().clear();
    // The first answer is no, so nothing is deleted and the five rows remain.
    TestMessageService::instance().answers = {false};
    list.DeleteButtonClick();
    EXPECT_EQ(Texts(), QStringList{"question: Are you sure?"});
    EXPECT_EQ(list.model()->rowCount(), 5);
    // Asked for its audit comment, it goes with its entry.
    const int deleted = list.SelectedId();
    // Row 0 is whichever laboratory sorts first; its name is captured to check the OldVal of its
    // deletion entry.
    const QString deletedName = list.model()->index(0, 2).data().toString();
    TestMessageService::instance().answers = {true};
    // The text answer is returned to the audit comment prompt that follows the confirmation.
    TestMessageService::instance().textAnswers = {"merged into Beta"};
    Texts().clear();
    list.DeleteButtonClick();
    EXPECT_EQ(Texts(), QStringList({"question: Are you sure?", "ask: Audit trail comment:"}));
    EXPECT_EQ(list.model()->rowCount(), 4);
    // A deletion writes a single entry with field "Record" and NewVal "(deleted)".
    const RecordSet entry =
        RecordSet::Load(a.f.db(), "SELECT * FROM audit_trail WHERE Kat = 'L' AND RefNr = ?", {deleted});
    ASSERT_EQ(entry.rowCount(), 1);
    EXPECT_EQ(entry.value(0, "field_name").toString(), "Record");
    EXPECT_EQ(entry.value(0, "OldVal").toString(), deletedName);
    EXPECT_EQ(entry.value(0, "NewVal").toString(), "(deleted)");
    EXPECT_EQ(entry.value(0, "TrialText").toString(), "merged into Beta");
}

TEST_P(MasterDataDb, FieldsAreFixedOnceInUse) {
    Admin a;
    const int pipette = a.f.AddPipette("P1", QDate(2026, 6, 1));
    const int manufacturer = Sql::Scalar(a.f.db(), "SELECT fk_manufacturer FROM pipette").toInt();
    TMasterDataDetailFm detail(a.f.dp(), a.login, MasterData::Manufacturers());
    detail.FormShow(manufacturer);
    // A pipette that only refers to the manufacturer does not lock its name.
    EXPECT_TRUE(detail.input("Producent")->isEnabled()) << "pipettes alone do not fix the name";
    // The database still refuses to delete it: a pipette refers to it.
    TestMessageService::instance().answers = {true};
    TestMessageService::instance().textAnswers = {"gone"};
    EXPECT_THROW(MasterDataStore::Delete(a.f.db(), MasterData::Manufacturers(), manufacturer, a.login.session()),
                 EDatabaseError);
    // The failed delete leaves no deletion entry behind, so the entry is written only together
    // with the deletion.
    EXPECT_EQ(Sql::Scalar(a.f.db(), "SELECT count(*) FROM audit_trail WHERE field_name = 'Record'").toInt(), 0)
        << "no deletion entry without the deletion";

    // Once a check exists for the manufacturer's pipette, its name locks and turns grey, while the
    // active flag stays editable.
    a.f.AddCheck(pipette, 2, QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
    detail.FormShow(manufacturer);
    EXPECT_FALSE(detail.input("Producent")->isEnabled());
    EXPECT_EQ(detail.input("Producent")->styleSheet(), "background: rgb(238, 238, 238);");
    EXPECT_TRUE(detail.input("active")->isEnabled());
    Texts().clear();
    // Check data is caught before the database is touched, so Delete returns false with a message
    // instead of throwing.
    EXPECT_FALSE(MasterDataStore::Delete(a.f.db(), MasterData::Manufacturers(), manufacturer, a.login.session()));
    EXPECT_EQ(Texts(), QStringList{"This manufacturer cannot be deleted because of existing check data."});

    // A new record is never in use.
    detail.FormShow(-1);
    EXPECT_TRUE(detail.input("Producent")->isEnabled());
}

TEST_P(MasterDataDb, AuditCategoriesStayApartInTheViewer) {
    Admin a;
    // Same RefNr and the same time for all three rows; only the case of Kat differs.
    for (const char *kat : {"M", "m", "m"})
        Sql::Exec(a.f.db(),
                  "INSERT INTO audit_trail (Kat, RefNr, Datum, Vis, field_name, OldVal, NewVal, TrialText) "
                  "VALUES (?, 1, '2026-01-01 10:00:00.000', 'AD', 'Name', '', ?, 'c')",
                  {kat, kat});
    TAuditTrailFm viewer(a.f.dp());
    viewer.FormShow("m", 1);
    // The category filter is case-sensitive, so "m" finds only its two rows.
    EXPECT_EQ(viewer.model()->rowCount(), 2);
    EXPECT_EQ(viewer.model()->index(0, 0).data().toInt() < viewer.model()->index(1, 0).data().toInt(), true)
        << "equal times in the order of their id";
    viewer.FormShow("M", 1);
    EXPECT_EQ(viewer.model()->rowCount(), 1);
    EXPECT_EQ(viewer.itemTypeLabel()->text(), "Pipette checking method");
    // For id -1 the labels show "-" and nothing can be printed.
    viewer.FormShow("S", -1);
    EXPECT_EQ(viewer.idLabel()->text(), "-");
    EXPECT_EQ(viewer.itemLabel()->text(), "-");
    EXPECT_FALSE(viewer.printButton()->isEnabled());
}

TEST_P(MasterDataDb, TheDatabasesOwnRefusalOfADeleteReachesTheUser) {
    Admin a;
    a.f.AddPipette("P1", QDate(2026, 6, 1)); // refers to its manufacturer, never checked
    // No audit form is passed, because this test only deletes.
    TMasterDataListFm list(a.f.dp(), a.login, nullptr, MasterData::Manufacturers());
    // The list is shown so that the simulated mouse click reaches an enabled, visible button.
    list.show();
    list.FormShow();
    ASSERT_EQ(list.model()->rowCount(), 1);
    TestMessageService::instance().answers = {true};
    TestMessageService::instance().textAnswers = {"gone"};
    QTest::mouseClick(list.button("deleteButton"), Qt::LeftButton);
    // Three messages: the confirmation, the comment prompt, and the error.
    ASSERT_EQ(Texts().size(), 3);
    EXPECT_EQ(Texts().at(0), "question: Are you sure?");
    // Only the start of the driver's text is compared, because each engine words its foreign key
    // failure differently.
    EXPECT_TRUE(Texts().at(2).startsWith(
        QString("error: This record is still used by other records, so it was not deleted or changed. Change or "
                "delete those records first.\n\nDetails: ") +
        (GetParam() == Engine::PostgreSQL ? "update or delete on table \"manufacturer\" violates foreign key"
                                          : "FOREIGN KEY constraint failed")))
        << Texts().at(2).toStdString();
    // The manufacturer survives the refused delete.
    EXPECT_EQ(Sql::Scalar(a.f.db(), "SELECT count(*) FROM manufacturer").toInt(), 1);
    EXPECT_TRUE(list.isVisible()) << "the program goes on";
}

// Instantiates every MasterDataDb test once per engine; GetParam() tells which one is running.
VOLUMETRA_ON_BOTH_ENGINES(MasterDataDb);
