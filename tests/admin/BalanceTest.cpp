/*
 * Exercises the balance administration screens against a fixture database: the detail form's field
 * checks and its audit trail, the serial number locking once checks exist, service entries with
 * their next-date computation, the serial port tester driven through a pseudo terminal, and the
 * uncertainty fields. Each test first builds an Admin, which opens the fixture and loads an admin
 * session, because the forms take that session from AdminLogin. Messages the code would show land
 * in TestMessageService, whose list Ok clears before pressing OK, so its first entry is the first
 * message of that click. BalancesDb tests run once per database engine; plain TEST cases run once.
 */
#include "EngineTest.h"
#include "FixtureDatabase.h"
#include "ModalHelper.h"
#include "PseudoTerminal.h"
#include "Screenshot.h"
#include "TestMessageService.h"
#include "admin/AdminLogin.h"
#include "admin/BalanceDetailForm.h"
#include "admin/BalanceMaintenancePanel.h"
#include "admin/BalanceServiceForm.h"
#include "admin/MasterData.h"
#include "db/RecordSet.h"
#include "db/Sql.h"
#include "instruments/ComPort.h"
#include "instruments/SerialPortTestForm.h"
#include "widgets/RecordSetModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// The list lives in a singleton and keeps its entries across forms and tests, so every check of
// shown messages clears it right before the action it observes.
QStringList &Texts() { return TestMessageService::instance().texts; }

// Members are built in declaration order, so the fixture database exists before the constructor
// loads the session from it and its department.
struct Admin {
    FixtureDatabase f;
    AdminLogin login;
    Admin() { login.LoadSession(f.db(), f.departmentId()); }
};

// Returns the first message of the click, or an empty string when the save went through, since
// QStringList::value gives a default QString past the end. Checks that fail before the comment
// check therefore report their own text, and a valid form with a blank comment reports the comment
// prompt.
QString Ok(TBalanceDetailFm &form, const QString &comment = "c") {
    form.commentEdit()->setText(comment);
    Texts().clear();
    form.OkButtonClick();
    return Texts().value(0);
}
} // namespace

class BalancesDb : public EngineTest {};

TEST_P(BalancesDb, ChecksAndAuditOfANewBalance) {
    Admin a;
    TBalanceDetailFm form(a.f.dp(), a.login);
    // An id of -1 opens the form on a new record; the expectations below are the defaults a new
    // balance starts with.
    form.FormShow(-1);
    EXPECT_EQ(form.edit("Port")->text(), "COM1");
    EXPECT_EQ(form.edit("Databits")->text(), "7");
    EXPECT_EQ(form.unitsCombo()->currentText(), "mg");
    EXPECT_EQ(form.envSensorCombo()->currentText(), "No environment sensor");
    EXPECT_FALSE(form.edit("Port")->isEnabled()) << "serial settings change only through the tester";
    EXPECT_EQ(form.datumEdit()->date(), QDate(2026, 3, 10));
    // Each row leaves exactly one field wrong, in the order the form checks them: manufacturer,
    // serial number, then units. A lone space counts as empty, and the units check is case
    // sensitive, so "MG" is refused.
    const struct {
        const char *typ, *serial, *units;
        bool connected;
        const char *message;
    } cases[] = {
        {" ", "S1", "mg", false, "Please enter the manufacturer / model."},
        {"AX205", "", "mg", false, "Please enter the serial No."},
        {"AX205", "S1", "", false, "Please select the units."},
        {"AX205", "S1", "MG", false, "The units must be one of 'mg', 'g' or 'kg' (case sensitive)"},
    };
    for (const auto &c : cases) {
        form.edit("Typ")->setText(c.typ);
        form.edit("SerNr")->setText(c.serial);
        form.unitsCombo()->setCurrentText(c.units);
        form.connectedCheckBox()->setChecked(c.connected);
        EXPECT_EQ(Ok(form), QString::fromUtf8(c.message));
    }
    // With valid units and the balance marked connected, the serial settings become required, so
    // an empty receive mode is now refused.
    form.unitsCombo()->setCurrentText("g");
    form.connectedCheckBox()->setChecked(true);
    form.edit("Receive")->clear();
    EXPECT_EQ(Ok(form), "Please select the receive mode.");
    form.edit("Receive")->setText("RAW");
    // Once disconnected, even a cleared port passes; the blank comment is then the only thing left
    // to refuse.
    form.connectedCheckBox()->setChecked(false);
    form.edit("Port")->clear();
    EXPECT_EQ(Ok(form, " "), "Please enter an audit trail comment.") << "not connected: empty settings are fine";
    EXPECT_EQ(Ok(form), "");
    // A new record audits each of its fields once, under its on-screen label, in the order listed
    // below.
    const RecordSet audit = RecordSet::Load(a.f.db(), "SELECT field_name, NewVal FROM audit_trail ORDER BY id");
    QStringList fields;
    for (int r = 0; r < audit.rowCount(); ++r)
        fields << audit.value(r, 0).toString();
    EXPECT_EQ(fields, QStringList({"Active", "Manufacturer / model", "Serial No.", "Purchase date", "Units",
                                   "Balance connected", "Baud rate", "Databits", "Parity", "Stop bits", "Receive mode",
                                   "Protocol", "Environment sensor"}));
    // Row 5 is "Balance connected"; booleans are audited as the text True or False.
    EXPECT_EQ(audit.value(5, 1).toString(), "False");
    EXPECT_EQ(audit.value(12, 1).toString(), "No environment sensor") << "a reference by name, not id";
    // Row 11 is the protocol, which the test never sets, so its audited value is the form's
    // default.
    EXPECT_EQ(audit.value(11, 1).toString(), "HARDWARE");
}

// The serial number stays editable until a check refers to the balance; each FormShow call
// re-evaluates this, so reopening the same record sees the new check.
TEST_P(BalancesDb, ASerialNumberIsFixedOnceUsed) {
    Admin a;
    const int pipette = a.f.AddPipette("P1", QDate(2026, 6, 1));
    TBalanceDetailFm form(a.f.dp(), a.login);
    form.FormShow(a.f.balanceId());
    EXPECT_TRUE(form.edit("SerNr")->isEnabled());
    a.f.AddCheck(pipette, 3, QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
    form.FormShow(a.f.balanceId());
    EXPECT_FALSE(form.edit("SerNr")->isEnabled());
    EXPECT_TRUE(form.edit("Typ")->isEnabled());
}

TEST_P(BalancesDb, Services) {
    Admin a;
    // The day count is added to the date as whole days: 365 days across a span holding 29 February
    // lands one day before the anniversary. Text that is not a plain integer yields an empty
    // optional.
    EXPECT_EQ(MasterData::NextServiceDate(QDate(2024, 1, 10), "365"), QDate(2025, 1, 9));
    EXPECT_FALSE(MasterData::NextServiceDate(QDate(2024, 1, 10), "1 year").has_value());
    // AddBalanceService returns a variant whose QString alternative is the first failed check. A
    // type of -1 means none selected; the comment passed is a lone space, so the last row passes
    // every other check and stops at the comment.
    const struct {
        int type;
        const char *days;
        const char *message;
    } cases[] = {{-1, "365", "Please select the type of service."},
                 {0, " ", "Please enter 'next service [days]'."},
                 {0, "a year", "Next service [days]: Not a number."},
                 {0, "0", "Next service [days] must be greater than 0."},
                 {0, "365", "Please enter an audit trail comment."}};
    for (const auto &c : cases) {
        const auto result = MasterData::AddBalanceService(a.f.db(), a.f.balanceId(), QDate(2024, 1, 10), c.type, c.days,
                                                          "", " ", a.login.session());
        ASSERT_TRUE(std::holds_alternative<QString>(result));
        EXPECT_EQ(std::get<QString>(result), c.message);
    }

    BalanceMaintenancePanel panel(a.f.dp(), a.login);
    // -1 stands for no selected balance: the heading shows a placeholder and entering a service is
    // disabled.
    panel.UpdateBalanceMaintenance(-1);
    EXPECT_EQ(panel.headingLabel()->text(), "No balance selected");
    EXPECT_FALSE(panel.enterServiceButton()->isEnabled());
    panel.UpdateBalanceMaintenance(a.f.balanceId());
    EXPECT_EQ(panel.headingLabel()->text(), "Balance maintenance: B");
    // WhenModal registers the callback before the click that opens the dialog modally; the
    // callback then drives the dialog and ends it with OK, which returns control to
    // EnterServiceButtonClick.
    WhenModal<TBalanceServiceFm>([](TBalanceServiceFm *form) {
        // The next-date label shows "?" until both date and day count are valid, and recomputes as
        // the days are typed.
        EXPECT_EQ(form->nextDateLabel()->text(), "?");
        form->dateEdit()->setDate(QDate(2024, 1, 10));
        form->typeCombo()->setCurrentIndex(form->typeCombo()->findText("Calibration service"));
        form->daysEdit()->setText("365");
        EXPECT_EQ(form->nextDateLabel()->text(), "1/9/25");
        form->notesEdit()->setText("annual");
        Texts().clear();
        form->OkButtonClick();
        // The first OK without a comment is refused and leaves the dialog open, so the same dialog
        // is completed below.
        EXPECT_EQ(Texts(), QStringList{"Please enter an audit trail comment."}) << "nothing stored without it";
        // Surrounding spaces are trimmed before storing, as the TrialText check further down
        // shows.
        form->commentEdit()->setText(" calibrated by the service company ");
        SaveScreenshot(form, "balance-service");
        form->OkButtonClick();
    });
    panel.EnterServiceButtonClick();
    const RecordSet stored = RecordSet::Load(a.f.db(), "SELECT * FROM balance_service");
    ASSERT_EQ(stored.rowCount(), 1);
    // The service un-blocks the balance: it is audited on the balance, with its comment.
    const RecordSet audit = RecordSet::Load(a.f.db(), "SELECT * FROM audit_trail ORDER BY id");
    QStringList entries;
    for (int r = 0; r < audit.rowCount(); ++r) {
        // Each service field is audited on the balance (category B, RefNr the balance id) with a
        // "Service: " prefix, all under the one comment and the admin's initials.
        entries << audit.value(r, "field_name").toString() + "=" + audit.value(r, "NewVal").toString();
        EXPECT_EQ(audit.value(r, "Kat").toString(), "B");
        EXPECT_EQ(audit.value(r, "RefNr").toInt(), a.f.balanceId());
        EXPECT_EQ(audit.value(r, "TrialText").toString(), "calibrated by the service company");
        EXPECT_EQ(audit.value(r, "Vis").toString(), a.login.session().admin_initials);
    }
    EXPECT_EQ(entries, QStringList({"Service: date of service=1/10/24", "Service: type of service=Calibration service",
                                    "Service: next service in days=365", "Service: next service date=1/9/25",
                                    "Service: notes=annual"}));
    // The computed next date is stored as a timestamp and the day count as an integer; the type is
    // stored as 0 for the entry chosen by its text.
    EXPECT_EQ(stored.value(0, "DatumBis").toString(), "2025-01-09 00:00:00.000");
    EXPECT_EQ(stored.value(0, "Period").toInt(), 365);
    EXPECT_EQ(stored.value(0, "fk_service_type").toInt(), 0);
    // The panel reloads its model after the dialog, so the new service appears at once with its
    // type name in column 2.
    ASSERT_EQ(panel.model()->rowCount(), 1);
    EXPECT_EQ(panel.model()->index(0, 2).data().toString(), "Calibration service");
}

TEST(SerialTester, SettingsLiveAgainstTheBalance) {
    PseudoTerminal pty;
    TSerialPortTestFm tester;
    tester.show();
    // The list holds port, baud rate, data bits, parity, stop bits and receive mode; FormShow
    // opens the port right away, and matches list entries ignoring case.
    tester.FormShow({pty.devicePath(), "9600", "8", "even", "1", "raw"});
    EXPECT_EQ(tester.parityCombo()->currentText(), "EVEN") << "selected ignoring case";
    EXPECT_EQ(tester.receiveCombo()->currentText(), "RAW");
    EXPECT_TRUE(tester.port()->IsOpen());
    EXPECT_TRUE(tester.errorLabel()->isHidden());
    EXPECT_TRUE(tester.lamp("openLamp")->styleSheet().contains("#00ff00"));
    // The RTS buttons mirror the line state: with RTS on, only clearing is enabled, and clearing
    // it enables setting it again.
    EXPECT_FALSE(tester.button("rtsSetButton")->isEnabled());
    EXPECT_TRUE(tester.button("rtsClearButton")->isEnabled());
    tester.button("rtsClearButton")->click();
    EXPECT_TRUE(tester.button("rtsSetButton")->isEnabled());

    // RAW: every chunk a line of its own.
    pty.send("+    10");
    // Waiting until the first chunk is shown makes the two sends arrive as separate reads; in RAW
    // mode each read gets its own line, so one reading appears split over two lines.
    WaitFor([&] { return !tester.receivedText()->toPlainText().isEmpty(); });
    pty.send("0.34 mg\r\n");
    WaitFor([&] { return tester.receivedText()->toPlainText().contains("0.34"); });
    EXPECT_EQ(tester.receivedText()->toPlainText(), "+    10\n0.34 mg\n"); // the line end shows as a line break

    // A change reopens the port; TERM shows the line whole.
    tester.receiveCombo()->setCurrentText("TERM");
    // Changing the receive mode reopens the port and clears the received text.
    EXPECT_TRUE(tester.port()->IsOpen());
    EXPECT_EQ(tester.receivedText()->toPlainText(), "");
    pty.send("+    10");
    // A predicate that is never true just waits the 100 ms timeout, so the first chunk is read on
    // its own; TERM buffers until the line end, joining both chunks into one line.
    WaitFor([] { return false; }, 100);
    pty.send("0.34 mg\r\n");
    WaitFor([&] { return !tester.receivedText()->toPlainText().isEmpty(); });
    EXPECT_EQ(tester.receivedText()->toPlainText(), "+    100.34 mg\n");
    SaveScreenshot(&tester, "serial-tester");

    // Sending appends CR LF and leaves the text in place for resending.
    tester.sendEdit()->setText("P");
    tester.SendButtonClick();
    EXPECT_EQ(pty.received(), "P\r\n");
    EXPECT_EQ(tester.sendEdit()->text(), "P");
    // Enter in the send field sends too, and the tester stays open.
    tester.sendEdit()->setText("SI");
    tester.sendEdit()->setFocus();
    // Return in the send field sends without triggering the dialog's default button, so the tester
    // stays open with result 0.
    QTest::keyClick(tester.sendEdit(), Qt::Key_Return);
    EXPECT_EQ(pty.received(), "SI\r\n");
    EXPECT_TRUE(tester.isVisible());
    EXPECT_EQ(tester.result(), 0);

    // A baud rate or data bits the list does not have keep the port closed, with the reason.
    const struct {
        const char *baud, *databits, *message;
    } unknown[] = {
        {"9601", "8", "The baud rate '9601' is not one of the list's, so the port stays closed. Choose the balance's "
                      "setting from the list."},
        {"9600", "9", "The data bits '9' is not one of the list's, so the port stays closed. Choose the balance's "
                      "setting from the list."},
    };
    // A value outside the combo's list keeps the port closed and shows why, naming the refused
    // value.
    for (const auto &u : unknown) {
        tester.FormShow({pty.devicePath(), u.baud, u.databits, "NONE", "1", "TERM"});
        EXPECT_FALSE(tester.port()->IsOpen()) << u.baud << " " << u.databits;
        EXPECT_EQ(tester.errorLabel()->text(), QString::fromUtf8(u.message));
        EXPECT_FALSE(tester.errorLabel()->isHidden());
    }
    tester.FormShow({pty.devicePath(), "9600", "8", "NONE", "1", "TERM"});
    EXPECT_TRUE(tester.port()->IsOpen());

    // Editing the port name reopens at once; a device that cannot be opened shows the exception's
    // class and message, and the RTS buttons are disabled while closed.
    tester.portCombo()->setEditText("/dev/volumetra-no-such-port");
    EXPECT_FALSE(tester.port()->IsOpen());
    EXPECT_FALSE(tester.errorLabel()->isHidden());
    EXPECT_TRUE(
        tester.errorLabel()->text().startsWith("EComError: TCOMPORT : cannot open /dev/volumetra-no-such-port\n"));
    EXPECT_FALSE(tester.button("rtsSetButton")->isEnabled());
    tester.portCombo()->setEditText("");
    EXPECT_TRUE(tester.errorLabel()->isHidden()) << "a blank port is not tried";
    // Rejecting the tester closes its port.
    tester.reject();
    EXPECT_FALSE(tester.port()->IsOpen());
}

TEST(SerialTester, OkHandsTheSettingsToTheBalance) {
    Admin a;
    PseudoTerminal pty;
    TBalanceDetailFm form(a.f.dp(), a.login);
    form.FormShow(a.f.balanceId());
    // The button opens the tester modally; on accept the form copies the tester's port, baud rate
    // and receive mode into its own edits.
    WhenModal<TSerialPortTestFm>([&](TSerialPortTestFm *tester) {
        tester->portCombo()->setEditText(pty.devicePath());
        // The baud rate is typed into the combo's edit text, and the form takes whatever text is
        // shown.
        tester->baudCombo()->setCurrentText("911600");
        tester->receiveCombo()->setCurrentText("TERM");
        tester->accept();
    });
    form.DetermineSettingsButtonClick();
    EXPECT_EQ(form.edit("Port")->text(), pty.devicePath());
    EXPECT_EQ(form.edit("Baud")->text(), "911600");
    EXPECT_EQ(form.edit("Receive")->text(), "TERM");
    // A rejected tester leaves the form's settings as they were.
    WhenModal<TSerialPortTestFm>([&](TSerialPortTestFm *tester) {
        tester->baudCombo()->setCurrentText("110");
        tester->reject();
    });
    form.DetermineSettingsButtonClick();
    EXPECT_EQ(form.edit("Baud")->text(), "911600") << "Cancel changes nothing";
}

TEST(Balances, UncertaintyFieldsWithTheirDefaultsAndChecks) {
    Admin a;
    a.f.AddPipette("P1", QDate(2026, 6, 1)); // creates the fixture's balance
    // With readability cleared, all six uncertainty fields start empty, which stands for the
    // default named in each field's hint.
    Sql::Exec(a.f.db(), "UPDATE balance SET readability_mg = NULL");
    TBalanceDetailFm form(a.f.dp(), a.login);
    form.FormShow(a.f.balanceId());
    // Giving the fixture's balance a serial number lets the earlier checks pass, so only the
    // uncertainty fields decide the outcome.
    form.edit("SerNr")->setText("S-1");
    const char *const columns[] = {"readability_mg",
                                   "calibration_uncertainty_mg",
                                   "evaporation_mg",
                                   "thermometer_uncertainty_c",
                                   "barometer_uncertainty_hpa",
                                   "hygrometer_uncertainty_rh"};
    for (const char *column : columns)
        EXPECT_EQ(form.edit(column)->text(), "") << column;
    QStringList hints;
    for (const QLabel *label : form.findChildren<QLabel *>())
        hints << label->text();
    EXPECT_TRUE(hints.contains("Scale interval d. Empty: 0.1 mg."));
    EXPECT_TRUE(hints.contains("Standard uncertainty (k=1) from the calibration certificate. Empty: 0.1 mg."));
    EXPECT_TRUE(hints.contains("Largest loss during one weighing. Empty: not counted."));
    EXPECT_TRUE(hints.contains("Largest error of a temperature reading (+/-, rectangular). Empty: 0.5 \u00b0C."));
    EXPECT_TRUE(hints.contains("Largest error of a pressure reading (+/-, rectangular). Empty: 10 hPa."));
    EXPECT_TRUE(hints.contains("Largest error of a humidity reading (+/-, rectangular). Empty: 10 %RH."));
    // Each row sets all six fields in column order, and the checks run in that order, reporting
    // the first failure. Readability must be a decimal above 0; the others may be 0 or empty but
    // not negative. The last row saves.
    const struct {
        const char *values[6];
        const char *message;
    } cases[] = {
        {{"abc", "", "", "", "", ""}, "Readability: Not a decimal number."},
        {{"0", "", "", "", "", ""}, "Readability must be greater than 0."},
        {{"0.01", "-0.1", "", "", "", ""}, "Calibration uncertainty must not be negative."},
        {{"0.01", "0.02", "x", "", "", ""}, "Evaporation: Not a decimal number."},
        {{"0.01", "0", "-1", "", "", ""}, "Evaporation must not be negative."},
        {{"0.01", "0.02", "", "warm", "", ""}, "Thermometer uncertainty: Not a decimal number."},
        {{"0.01", "0.02", "", "0.2", "-1", ""}, "Barometer uncertainty must not be negative."},
        {{"0.01", "0.02", "", "0.2", "1", "-3"}, "Hygrometer uncertainty must not be negative."},
        {{"0.01", "0.02", "", "0.2", "", "3"}, ""},
    };
    // A refused OK leaves the form open, so one form is reused for every row.
    for (const auto &c : cases) {
        for (int i = 0; i < 6; ++i)
            form.edit(columns[i])->setText(c.values[i]);
        const QString got = Ok(form, "balance data");
        EXPECT_EQ(got.toStdString(), c.message) << c.values[0] << c.values[1];
    }
    const RecordSet row = RecordSet::Load(a.f.db(), "SELECT * FROM balance WHERE id = ?", {a.f.balanceId()});
    // Empty fields are stored as NULL, keeping the hint's default in force, while filled ones
    // store their number.
    EXPECT_DOUBLE_EQ(row.value(0, "readability_mg").toDouble(), 0.01);
    EXPECT_DOUBLE_EQ(row.value(0, "calibration_uncertainty_mg").toDouble(), 0.02);
    EXPECT_TRUE(row.value(0, "evaporation_mg").isNull());
    EXPECT_DOUBLE_EQ(row.value(0, "thermometer_uncertainty_c").toDouble(), 0.2);
    EXPECT_TRUE(row.value(0, "barometer_uncertainty_hpa").isNull()) << "empty: the default";
    EXPECT_DOUBLE_EQ(row.value(0, "hygrometer_uncertainty_rh").toDouble(), 3.0);
    // Only fields whose value changed are audited: evaporation was empty before and after, so it
    // has no entry.
    const RecordSet audit =
        RecordSet::Load(a.f.db(), "SELECT field_name, NewVal FROM audit_trail WHERE Kat = 'B' ORDER BY id");
    QStringList fields;
    for (int r = 0; r < audit.rowCount(); ++r)
        fields << audit.value(r, 0).toString();
    // The fixture's balance also gets its serial number and purchase date here.
    EXPECT_TRUE(fields.contains("Readability"));
    EXPECT_TRUE(fields.contains("Calibration uncertainty"));
    EXPECT_FALSE(fields.contains("Evaporation"));
    EXPECT_TRUE(fields.contains("Thermometer uncertainty"));
    EXPECT_TRUE(fields.contains("Hygrometer uncertainty"));
    // Reopening shows stored values without trailing zeros and NULLs as empty text.
    form.FormShow(a.f.balanceId());
    EXPECT_EQ(form.edit("readability_mg")->text(), "0.01");
    EXPECT_EQ(form.edit("evaporation_mg")->text(), "");
}

// Instantiates the BalancesDb tests for both engines; gtest also picks up TEST_P cases defined
// after this line.
VOLUMETRA_ON_BOTH_ENGINES(BalancesDb);

// A balance without a purchase date keeps an empty date through a save of another field.
TEST_P(BalancesDb, ABalanceWithoutPurchaseDateKeepsItEmpty) {
    Admin a;
    const int id = a.f.balanceId();
    // The serial number is set so the save passes its check; only the missing purchase date is
    // under test.
    Sql::Exec(a.f.db(), "UPDATE balance SET Datum = NULL, SerNr = 'S-1' WHERE id = ?", {id});
    TBalanceDetailFm form(a.f.dp(), a.login);
    form.FormShow(id);
    // A NULL date shows as blank rather than as a default date, and saving another field keeps it
    // NULL.
    EXPECT_EQ(form.datumEdit()->text().trimmed(), "") << "shown empty";
    form.edit("Typ")->setText("Renamed balance");
    EXPECT_EQ(Ok(form), "");
    EXPECT_TRUE(Sql::Scalar(a.f.db(), "SELECT Datum FROM balance WHERE id = ?", {id}).isNull());
    EXPECT_EQ(Sql::Scalar(a.f.db(), "SELECT Typ FROM balance WHERE id = ?", {id}).toString(), "Renamed balance");
}
