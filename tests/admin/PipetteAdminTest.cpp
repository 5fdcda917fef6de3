/*
 * Exercises the pipette administration screens: the detail form's validation messages, the audit
 * trail entries a save writes, the due date of a new pipette, the question about a method that
 * does not suit the pipette, the handling of inactive master data, the locking of fields once a
 * check exists, quick creation of an operator, filtering and selection in the list, and edits made
 * concurrently elsewhere. The Area fixture logs an administrator into the fixture department and
 * seeds a method and an active manufacturer. Fill puts a complete new pipette on the detail form.
 * Ok presses OK and returns the first message shown, so an empty result means the save raised no
 * message.
 */
#include "EngineTest.h"
#include "FixtureDatabase.h"
#include "ModalHelper.h"
#include "Screenshot.h"
#include "TestMessageService.h"
#include "admin/AdminLogin.h"
#include "admin/AdministrationArea.h"
#include "admin/MasterDataListForm.h"
#include "admin/OperatorDetailForm.h"
#include "admin/PipetteDetailForm.h"
#include "db/DbDate.h"
#include "db/RecordSet.h"
#include "db/Sql.h"
#include "widgets/RecordSetFilterModel.h"
#include "widgets/RecordSetModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Gives the message texts collected by the test message service; helpers clear the list before an
// action and read its first entry afterwards.
QStringList &Texts() { return TestMessageService::instance().texts; }

// Members are built in declaration order, so the fixture database exists before the administration
// area takes its data provider, and the main window exists before it becomes the parent.
struct Area {
    FixtureDatabase f;
    QMainWindow main;
    AdministrationArea area{f.dp(), &main};
    Area() {
        // The session is loaded for the fixture department before the area is switched to that
        // department, so both refer to the same department.
        area.login().LoadSession(f.db(), f.departmentId());
        area.SetDepartment(f.departmentId());
        // The returned id is discarded; the call only makes sure the method row exists before a
        // form fills its lookups.
        f.methodId(); // the master data a pipette needs
        // Writes -1 to the active column, as the code does, so the manufacturer lookup has an
        // entry at index 0 for Fill to choose.
        Sql::Exec(f.db(), "INSERT INTO manufacturer (Producent, active) VALUES ('Pipetta', -1)");
    }
    // The pointer from the area is dereferenced without a check.
    TPipetteDetailFm &detail() { return *area.pipetteDetailForm(); }

    // A complete new pipette on the screen.
    void Fill(const QString &serial, const QString &inventory) {
        TPipetteDetailFm &d = detail();
        // -1 opens the form for a new record, which also discards whatever an earlier case left on
        // it.
        d.FormShow(-1);
        // Selects the first entry of every lookup, relying on the fixture and the constructor
        // having seeded at least one row for each.
        for (const char *column :
             {"fk_manufacturer", "fk_pipette_type", "fk_method", "fk_operator", "fk_lab", "fk_sop"})
            d.lookup(column)->setCurrentIndex(0);
        d.nameEdit()->setText(serial);
        d.inventoryEdit()->setText(inventory);
        d.volumeEdit()->setText("200");
        d.channelsCombo()->setCurrentText("8");
        // The first test expects the stored due date of a new pipette to equal this purchase date.
        d.purchaseDateEdit()->setDate(QDate(2020, 5, 4));
        // The later concurrency test relies on 180 being the stored interval after the first save.
        d.intervalEdit()->setText("180");
        // The text "new" becomes the TrialText of the creation entries, which the first test
        // selects by.
        d.commentEdit()->setText("new");
    }
    // Clearing first keeps a message from an earlier step from being returned; value(0) yields an
    // empty string when nothing was shown.
    QString Ok() {
        Texts().clear();
        detail().OkButtonClick();
        return Texts().value(0);
    }
};
} // namespace

// A parameterised suite with no members of its own, so each TEST_P runs once per engine parameter.
class PipetteAdminDb : public EngineTest {};

// A new pipette is due for its first check on its purchase date, and the later edits show that
// only a new record gets this date.
TEST_P(PipetteAdminDb, ANewPipetteIsDueAtOnce) {
    Area a;
    a.Fill("PA200-1", "INV-1");
    EXPECT_EQ(a.Ok(), "");
    // After a successful save the form holds the id of the inserted row.
    const int id = a.detail().recordId();
    const RecordSet row = RecordSet::Load(a.f.db(), "SELECT * FROM pipette WHERE id = ?", {id});
    ASSERT_EQ(row.rowCount(), 1);
    EXPECT_EQ(row.value(0, "next_check_date").toString(), "2020-05-04 00:00:00.000");
    EXPECT_EQ(row.value(0, "purchase_date").toString(), "2020-05-04 00:00:00.000");
    EXPECT_EQ(row.value(0, "channels").toInt(), 8);
    EXPECT_EQ(row.value(0, "fk_department").toInt(), a.f.departmentId());
    // 14 creation entries are expected under category 'P': one per field Fill sets. The notes are
    // left empty and produce no entry.
    EXPECT_EQ(Sql::Scalar(a.f.db(), "SELECT count(*) FROM audit_trail WHERE Kat = 'P' AND RefNr = ?", {id}).toInt(), 14)
        << "every field but the empty notes";

    // Editing it leaves the due date alone.
    a.detail().FormShow(id);
    // The interval changes from 180 to 90 days, yet the expectation below shows that the due date
    // is not recalculated.
    a.detail().intervalEdit()->setText("90");
    a.detail().commentEdit()->setText("interval");
    EXPECT_EQ(a.Ok(), "");
    EXPECT_EQ(Sql::Scalar(a.f.db(), "SELECT next_check_date FROM pipette WHERE id = ?", {id}).toString(),
              "2020-05-04 00:00:00.000");

    // A changed reference is recorded by the names a person knows, not by ids.
    const QString before =
        Sql::Scalar(a.f.db(), "SELECT Methodnam FROM method WHERE id = ?", {a.f.methodId()}).toString();
    // The method is added only so there is a second, distinct method name to switch to.
    const int other = a.f.AddMethod("Variable 10-100", 4, {{10, 3.0, 2.0}, {100, 0.8, 0.3}});
    a.detail().FormShow(id);
    // findData maps the method id to its combo index, because the combo entries are ordered by
    // display text rather than by id.
    a.detail().lookup("fk_method")->setCurrentIndex(a.detail().lookup("fk_method")->findData(other));
    a.detail().commentEdit()->setText("method");
    EXPECT_EQ(a.Ok(), "");
    // Row 0 is the creation entry and row 1 is the change, because the rows are ordered by id;
    // earlier edits touched no method, so exactly two rows exist.
    const RecordSet change = RecordSet::Load(
        a.f.db(),
        "SELECT OldVal, NewVal FROM audit_trail WHERE Kat = 'P' AND field_name = 'Checking method' ORDER BY id");
    ASSERT_EQ(change.rowCount(), 2);
    // The creation entry's new value is the method name, not its id.
    EXPECT_EQ(change.value(0, 1).toString(), before) << "the new pipette's method by name";
    EXPECT_EQ(change.value(1, 0).toString(), before);
    EXPECT_EQ(change.value(1, 1).toString(), "Variable 10-100");
    const RecordSet firstEntries =
        RecordSet::Load(a.f.db(),
                        "SELECT field_name, NewVal FROM audit_trail WHERE Kat = 'P' AND RefNr = ? AND "
                        "TrialText = 'new' ORDER BY id",
                        {id});
    // Checks that each reference field among the creation entries stores a readable value; a value
    // made only of digits would be an id.
    for (int r = 0; r < firstEntries.rowCount(); ++r) {
        if (QStringList({"SOP", "Pipette type", "Manufacturer", "Laboratory", "Operator"})
                .contains(firstEntries.value(r, 0).toString())) {
            EXPECT_FALSE(QRegularExpression("^[0-9]+$").match(firstEntries.value(r, 1).toString()).hasMatch())
                << firstEntries.value(r, 0).toString().toStdString() << " recorded as an id";
        }
    }
}

// Each case starts from a complete form and breaks one field, so the message returned is the one
// that field's check produces.
TEST_P(PipetteAdminDb, ChecksInOrder) {
    Area a;
    // The clashing pipette belongs to another department, and the cases below spell its name and
    // inventory number in other case and with a trailing space. The expected messages show that
    // duplicates are found across departments, ignoring case and surrounding blanks.
    a.f.AddPipette("TAKEN", QDate(2026, 6, 1), true, a.f.AddDepartment("Other", "OT", "otpw"), "INV-TAKEN");
    const struct {
        std::function<void(TPipetteDetailFm &)> change;
        const char *message;
    } cases[] = {
        {[](TPipetteDetailFm &d) { d.lookup("fk_manufacturer")->setCurrentIndex(-1); },
         "Please select a manufacturer."},
        {[](TPipetteDetailFm &d) { d.nameEdit()->setText(" "); }, "Please enter the name / serial number."},
        {[](TPipetteDetailFm &d) { d.nameEdit()->setText("taken "); }, "This name / serial number already exists."},
        {[](TPipetteDetailFm &d) { d.inventoryEdit()->setText(""); }, "Please enter the inventory number."},
        {[](TPipetteDetailFm &d) { d.inventoryEdit()->setText("inv-taken"); }, "This inventory number already exists."},
        {[](TPipetteDetailFm &d) { d.volumeEdit()->setText(""); }, "Please enter the volume."},
        {[](TPipetteDetailFm &d) { d.channelsCombo()->setCurrentIndex(-1); }, "Please select the number of channels."},
        {[](TPipetteDetailFm &d) { d.lookup("fk_pipette_type")->setCurrentIndex(-1); },
         "Please select the pipette type."},
        {[](TPipetteDetailFm &d) { d.purchaseDateEdit()->setDate(QDate(1899, 12, 31)); },
         "Please enter a valid purchase date."},
        {[](TPipetteDetailFm &d) { d.lookup("fk_method")->setCurrentIndex(-1); }, "Please select a checking method."},
        {[](TPipetteDetailFm &d) { d.lookup("fk_operator")->setCurrentIndex(-1); }, "Please select an operator."},
        {[](TPipetteDetailFm &d) { d.lookup("fk_lab")->setCurrentIndex(-1); }, "Please select a laboratory."},
        {[](TPipetteDetailFm &d) { d.lookup("fk_sop")->setCurrentIndex(-1); },
         "Please select a default standard operating procedure."},
        {[](TPipetteDetailFm &d) { d.intervalEdit()->setText(""); }, "Please enter a checking interval."},
        {[](TPipetteDetailFm &d) { d.intervalEdit()->setText("half a year"); }, "Checking interval: Not a number."},
        {[](TPipetteDetailFm &d) { d.intervalEdit()->setText("-1"); }, "Checking interval: Must be a positive number."},
        {[](TPipetteDetailFm &d) { d.commentEdit()->setText(""); }, "Please enter an audit trail comment."},
    };
    // Every case is refused, so the serial NEW-1 is never stored and refilling it for each case
    // raises no duplicate message.
    for (const auto &c : cases) {
        a.Fill("NEW-1", "INV-NEW");
        c.change(a.detail());
        EXPECT_EQ(a.Ok(), QString::fromUtf8(c.message)) << c.message;
    }
    // The boundary case: -1 is refused above, but 0 saves without a message.
    a.Fill("NEW-1", "INV-NEW");
    a.detail().intervalEdit()->setText("0");
    EXPECT_EQ(a.Ok(), "") << "an interval of 0 is accepted";
}

// The method has 8 channels and test volumes 10, 50 and 100 µl, while the pipette has 1 channel
// and a range of 100 to 1000 µl. The question therefore lists the channel mismatch, then volumes 1
// and 2, which lie below 100. Volume 3 lies inside the range and is not listed.
TEST_P(PipetteAdminDb, AMethodThatDoesNotSuitThePipetteIsSavedOnlyAfterAQuestion) {
    Area a;
    const int method = a.f.AddMethod("8-channel 10-100", 3, {{10, 2.4, 1.6}, {50, 1.6, 0.6}, {100, 0.8, 0.3}});
    // The channel count is set directly in the table because AddMethod takes no such argument.
    Sql::Exec(a.f.db(), "UPDATE method SET channels = 8 WHERE id = ?", {method});
    // Captures the method id, so every call selects the same unsuitable method on a freshly filled
    // form.
    const auto fill = [&a, method] {
        a.Fill("LQ1000-1", "INV-1");
        a.detail().lookup("fk_method")->setCurrentIndex(a.detail().lookup("fk_method")->findData(method));
        a.detail().volumeEdit()->setText("1000");
        a.detail().lowerVolumeEdit()->setText("100");
        a.detail().channelsCombo()->setCurrentText("1");
    };
    const QString question =
        "question: The checking method does not suit this pipette:\n"
        "The method '8-channel 10-100' is made for 8 channel(s), the pipette has 1: the limits of single-channel and "
        "multichannel pipettes differ.\n"
        "Test volume 1 of the method, 10 \u00b5l, lies outside the pipette's volume range (100 to 1000 \u00b5l).\n"
        "Test volume 2 of the method, 50 \u00b5l, lies outside the pipette's volume range (100 to 1000 \u00b5l).\n\n"
        "Save the pipette with this method?";
    // With no answer queued, the question is declined, as the row count below shows.
    fill();
    EXPECT_EQ(a.Ok(), question);
    EXPECT_EQ(Sql::Scalar(a.f.db(), "SELECT count(*) FROM pipette").toInt(), 0) << "cancelled: nothing saved";

    // A queued yes lets the same question through, and the pipette is saved.
    TestMessageService::instance().answers = {true};
    EXPECT_EQ(a.Ok(), question);
    const RecordSet row = RecordSet::Load(a.f.db(), "SELECT start_volume, end_volume, channels FROM pipette");
    ASSERT_EQ(row.rowCount(), 1);
    // The lower limit typed into the form is stored as start_volume.
    EXPECT_EQ(row.value(0, "start_volume").toDouble(), 100.0);

    // An 8-channel 10-100 ul pipette suits it: no question. Without a lower limit the range starts at 0.
    a.Fill("MD8-1", "INV-2");
    a.detail().lookup("fk_method")->setCurrentIndex(a.detail().lookup("fk_method")->findData(method));
    a.detail().volumeEdit()->setText("100");
    a.detail().channelsCombo()->setCurrentText("8");
    EXPECT_EQ(a.Ok(), "");
    EXPECT_TRUE(Sql::Scalar(a.f.db(), "SELECT start_volume FROM pipette WHERE name_serial_no = 'MD8-1'").isNull());

    // The lower limit must be a number below the maximum volume.
    for (const auto &[text, message] :
         {std::pair{"ten", "Lower volume limit: Not a decimal number."},
          std::pair{"1000", "The lower volume limit must be greater than 0 and less than the maximum volume."},
          std::pair{"0", "The lower volume limit must be greater than 0 and less than the maximum volume."}}) {
        // LQ1000-1 and INV-1 are now stored, so a new name and inventory number are set to keep
        // the duplicate checks from answering first.
        fill();
        a.detail().nameEdit()->setText("LQ1000-9");
        a.detail().inventoryEdit()->setText("INV-9");
        // "1000" equals the maximum volume and "0" is not greater than 0, so both fail the same
        // range check.
        a.detail().lowerVolumeEdit()->setText(text);
        EXPECT_EQ(a.Ok(), QString::fromUtf8(message)) << text;
    }
}

TEST_P(PipetteAdminDb, LookupsWarningsAndFixedFields) {
    Area a;
    const int pipette = a.f.AddPipette("P1", QDate(2026, 6, 1));
    // Deactivates the method that the pipette from the line above uses.
    Sql::Exec(a.f.db(), "UPDATE method SET Active = 0 WHERE id = ?", {a.f.methodId()});
    TPipetteDetailFm &d = a.detail();
    d.FormShow(pipette);
    // The lookup for an existing pipette keeps its own inactive method and shows the inactive
    // marker for that field only.
    EXPECT_EQ(d.lookup("fk_method")->currentData().toInt(), a.f.methodId()) << "its own inactive method is offered";
    EXPECT_TRUE(d.inactiveLabel("fk_method")->isVisibleTo(&d));
    EXPECT_FALSE(d.inactiveLabel("fk_lab")->isVisibleTo(&d));
    d.FormShow(-1);
    // A new record's lookup leaves the inactive method out, and with no check recorded the name is
    // still editable.
    EXPECT_EQ(d.lookup("fk_method")->findData(a.f.methodId()), -1) << "but not to other pipettes";
    EXPECT_TRUE(d.nameEdit()->isEnabled());

    // Once a check exists, the fields that identify the pipette are locked, while the method and
    // interval stay editable.
    a.f.AddCheck(pipette, 3, QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
    d.FormShow(pipette);
    // objectName is streamed into the failure message to show which widget was left enabled.
    for (QWidget *fixed : std::initializer_list<QWidget *>{d.lookup("fk_manufacturer"), d.nameEdit(), d.volumeEdit(),
                                                           d.channelsCombo(), d.lookup("fk_pipette_type"),
                                                           d.purchaseDateEdit(), d.newButton("fk_manufacturer")})
        EXPECT_FALSE(fixed->isEnabled()) << fixed->objectName().toStdString();
    EXPECT_TRUE(d.lookup("fk_method")->isEnabled());
    EXPECT_TRUE(d.intervalEdit()->isEnabled());
    SaveScreenshot(&d, "pipette-detail");

    // The list marks the active pipette with an inactive method red.
    TMasterDataListFm *list = a.area.listForm("pipette");
    list->FormShow();
    ASSERT_EQ(list->model()->rowCount(), 1);
    // The list flags the pipette through WarningRole on its first cell because its method is
    // inactive.
    EXPECT_TRUE(list->model()->index(0, 0).data(RecordSetModel::WarningRole).toBool());
}

// WhenModal registers a handler for the next modal operator form that QuickCreate opens.
TEST_P(PipetteAdminDb, QuickCreatedOperatorIsSelected) {
    Area a;
    TPipetteDetailFm &d = a.detail();
    d.FormShow(-1);
    const int before = d.lookup("fk_operator")->count();
    // A rejected dialog adds nothing, so the operator count stays as it was.
    WhenModal<TOperatorDetailFm>([](TOperatorDetailFm *form) { form->reject(); });
    d.QuickCreate("fk_operator");
    EXPECT_EQ(d.lookup("fk_operator")->count(), before) << "cancelled: nothing changes";
    WhenModal<TOperatorDetailFm>([](TOperatorDetailFm *form) {
        form->visumEdit()->setText("NEW");
        form->nameEdit()->setText("New Colleague");
        form->passwordEdit()->setText("pw1");
        form->repeatEdit()->setText("pw1");
        form->commentEdit()->setText("quick");
        form->OkButtonClick();
    });
    // After the operator is saved, the lookup gains it and selects it, and the combo shows the
    // visum typed.
    d.QuickCreate("fk_operator");
    EXPECT_EQ(d.lookup("fk_operator")->currentText(), "NEW");
}

// Two of the three pipettes contain "pa100" when case is ignored; PA100-3 is inactive.
TEST_P(PipetteAdminDb, ListFilterAndActiveBox) {
    Area a;
    a.f.AddPipette("PA100-1", QDate(2026, 6, 1), true, -1, "INV-1");
    a.f.AddPipette("LQ200-2", QDate(2026, 6, 1), true, -1, "INV-2");
    a.f.AddPipette("PA100-3", QDate(2026, 6, 1), false, -1, "INV-3");
    TMasterDataListFm *list = a.area.listForm("pipette");
    list->FormShow();
    EXPECT_EQ(list->filterModel()->rowCount(), 3);
    // The text filter matches without regard to case: PA100-1 and PA100-3.
    list->filterEdit()->setText("pa100");
    EXPECT_EQ(list->filterModel()->rowCount(), 2);
    // Restricting to active rows reloads the list, and the text filter still applies, which leaves
    // only PA100-1.
    list->findChild<QCheckBox *>("activeCheckBox")->click();
    EXPECT_EQ(list->filterModel()->rowCount(), 1) << "the filter applies to the new rows";
    // A row is selected after the reload.
    EXPECT_EQ(list->SelectedId() > 0, true);
    SaveScreenshot(list, "pipettes");
}

// Reopened, the list shows the pipette it showed; Enter opens it; a cancelled "New..." keeps it.
TEST(PipetteAdmin, TheListKeepsItsRecord) {
    Area a;
    a.f.AddPipette("PA100-1", QDate(2026, 6, 1), true, -1, "INV-1");
    const int second = a.f.AddPipette("PA100-2", QDate(2026, 6, 2), true, -1, "INV-2");
    a.f.AddPipette("PA100-3", QDate(2026, 6, 3), true, -1, "INV-3");
    TMasterDataListFm *list = a.area.listForm("pipette");
    list->FormShow();
    int opened = 0;
    // Replaces opening the detail form: the id it was called with is recorded, and -1 is returned
    // as if the dialog was cancelled.
    list->setDetailOpener([&](int id) {
        opened = id;
        return -1; // cancelled
    });
    // Finds the row whose first column holds the id, because the list order need not match the
    // order of insertion.
    for (int r = 0; r < list->filterModel()->rowCount(); ++r)
        if (list->filterModel()->index(r, 0).data().toInt() == second)
            list->grid()->selectRow(r);
    ASSERT_EQ(list->SelectedId(), second);
    // Showing the list again keeps the selected record.
    list->FormShow(); // closed and opened again
    EXPECT_EQ(list->SelectedId(), second);
    // Return on the grid opens the selected record.
    QTest::keyClick(list->grid(), Qt::Key_Return);
    EXPECT_EQ(opened, second);
    // New calls the opener with -1, and the cancelled result must leave the selection untouched.
    list->button("newButton")->click();
    EXPECT_EQ(opened, -1);
    EXPECT_EQ(list->SelectedId(), second) << "a cancelled New keeps the selection";
    EXPECT_TRUE(list->button("editButton")->toolTip().isEmpty());
}

// Instantiates the PipetteAdminDb suite for its engine parameters.
VOLUMETRA_ON_BOTH_ENGINES(PipetteAdminDb);

// Two administrators and a check on a third workstation work on the same pipette. A save writes
// only the fields its window changed, so nothing done meanwhile is undone; a save of a field that
// was changed meanwhile is refused, and the window shows the stored values.
TEST_P(PipetteAdminDb, ASaveWritesWhatChangedAndRefusesAFieldChangedMeanwhile) {
    // The stored interval of 180 days from Fill is the baseline the refused save is compared
    // against.
    Area a;
    a.Fill("PA200-1", "INV-1");
    ASSERT_EQ(a.Ok(), "");
    const int id = a.detail().recordId();
    // The column name is spliced into the SQL text, so it must be a plain column name.
    const auto stored = [&](const char *column) {
        return Sql::Scalar(a.f.db(), QString("SELECT %1 FROM pipette WHERE id = ?").arg(column), {id}).toString();
    };
    const auto entries = [&] {
        return Sql::Scalar(a.f.db(), "SELECT count(*) FROM audit_trail WHERE Kat = 'P' AND RefNr = ?", {id}).toInt();
    };

    // The notes are edited while a check elsewhere sets the due date.
    a.detail().FormShow(id);
    // Simulates another workstation after the form was opened: only the due date and the change
    // stamp move.
    Sql::Exec(a.f.db(),
              "UPDATE pipette SET next_check_date = '2026-09-06 00:00:00.000', changed_on = 'LAB-7', changed_at = "
              "'2026-03-10 14:31:00.000' WHERE id = ?",
              {id});
    const int before = entries();
    a.detail().notesEdit()->setPlainText("new seal");
    a.detail().commentEdit()->setText("notes");
    // The form did not change the due date, so a save of the notes goes through and writes only
    // the notes.
    EXPECT_EQ(a.Ok(), "") << "a check setting the due date does not block an edit of the notes";
    EXPECT_EQ(stored("next_check_date"), "2026-09-06 00:00:00.000") << "the check's due date stays";
    EXPECT_EQ(stored("notes"), "new seal");
    EXPECT_EQ(entries(), before + 1) << "one entry, for the notes; none reversing the due date";

    // A second administrator opened the pipette before the first saved its notes, and edits them too.
    a.detail().FormShow(id);
    // This time the notes field itself is changed after the form was opened, which collides with
    // the form's own edit of the notes.
    Sql::Exec(a.f.db(),
              "UPDATE pipette SET notes = 'seal and spring', changed_on = 'ADMIN-PC', changed_at = '2026-03-10 "
              "14:35:00.000' WHERE id = ?",
              {id});
    a.detail().notesEdit()->setPlainText("new spring");
    a.detail().intervalEdit()->setText("90");
    a.detail().commentEdit()->setText("mine");
    // The message names the workstation and time taken from changed_on and changed_at. The whole
    // save is refused, including the interval that nobody else changed, and the form reloads the
    // stored values.
    EXPECT_EQ(a.Ok(), "This pipette was changed on ADMIN-PC at 3/10/26 2:35 PM since you opened it. Your changes "
                      "were not saved; the window shows the stored values.");
    EXPECT_EQ(stored("notes"), "seal and spring") << "the other administrator's notes stay";
    EXPECT_EQ(stored("check_interval_days"), "180") << "nothing of the refused save is stored";
    EXPECT_EQ(a.detail().notesEdit()->toPlainText(), "seal and spring");
    EXPECT_EQ(a.detail().intervalEdit()->text(), "180");
    // Saved again from the stored values, it goes through.
    a.detail().intervalEdit()->setText("90");
    a.detail().commentEdit()->setText("mine");
    EXPECT_EQ(a.Ok(), "");
    EXPECT_EQ(stored("check_interval_days"), "90");
    EXPECT_EQ(stored("notes"), "seal and spring");
    // The successful save writes its own change stamp.
    EXPECT_FALSE(stored("changed_on").isEmpty());
}
