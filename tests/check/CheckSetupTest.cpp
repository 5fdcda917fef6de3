/*
 * Tests CheckSetup, the set-up of a pipette check without its window, against a fixture database
 * and config file. Every test calls FormShow first, since it fills the record with the pipette's
 * defaults or with a check in progress. The test then sets record and session fields directly or
 * through UpdateBalanceInfo and UpdateConversionFactor, and calls StartOrContinueCheck. Results
 * are read from the messages the test message service collected, from the pipette_check rows and
 * from the config file.
 */
#include "CheckFixture.h"
#include "base/Util.h"
#include "db/DbDate.h"
#include "db/Sql.h"

#include <QFile>
#include <QFileInfo>
#include <functional>

namespace {
// The shared message service is a singleton whose texts persist from test to test, so tests clear
// it just before the step whose messages they compare.
QStringList &Texts() { return TestMessageService::instance().texts; }
} // namespace

// Each case starts from a set-up that would start and breaks exactly one input, so the refusal's
// last message names that input. After all cases, no check row and no config file may exist,
// because a refused start stores nothing.
TEST(CheckSetup, ChecksInOrder) {
    CheckFixture c;
    const int pipette = c.f.AddPipette("P1", QDate(2026, 6, 1));
    using Change = std::function<void(CheckSetup &, QString &)>;
    // A password of blanks only counts as not entered, while "admin " with a trailing blank is
    // compared as typed and refused. The range cases sit just outside each limit: 14.9 below 15.0
    // °C, 1100.1 above 1100 hPa and 80.5 above 80.0 %. The pressure and humidity messages keep the
    // two blanks after the colon.
    const struct {
        const char *what;
        Change change;
        const char *message;
    } cases[] = {
        {"no operator", [](CheckSetup &s, QString &) { s.record.fk_operator = -1; }, "Please select an operator."},
        {"blank password", [](CheckSetup &, QString &p) { p = "   "; }, "Please enter the operator password."},
        {"nine characters", [](CheckSetup &, QString &p) { p = "admin1234"; }, "Incorrect password."},
        {"wrong password", [](CheckSetup &, QString &p) { p = "nimda"; }, "Incorrect password."},
        {"trailing blank", [](CheckSetup &, QString &p) { p = "admin "; }, "Incorrect password."},
        {"no tips", [](CheckSetup &s, QString &) { s.record.fk_tip = -1; }, "Please select pipette tips."},
        {"no SOP", [](CheckSetup &s, QString &) { s.record.fk_sop = -1; },
         "Please select a standard operating procedure."},
        {"no balance", [](CheckSetup &s, QString &) { s.UpdateBalanceInfo(-1); }, "Please select a balance."},
        {"no temperature", [](CheckSetup &s, QString &) { s.UpdateConversionFactor("", "1013", "50"); },
         "Temperature: Please enter a decimal number."},
        {"pressure not a number", [](CheckSetup &s, QString &) { s.UpdateConversionFactor("20", "abc", "50"); },
         "Pressure:  Please enter a decimal number."},
        {"no humidity", [](CheckSetup &s, QString &) { s.UpdateConversionFactor("20", "1013", " "); },
         "Humidity:  Please enter a decimal number."},
        {"14.9 degrees", [](CheckSetup &s, QString &) { s.UpdateConversionFactor("14.9", "1013", "50"); },
         "Temperature out of range: 15.0 - 30.0 \u00b0C."},
        {"1100.1 hPa", [](CheckSetup &s, QString &) { s.UpdateConversionFactor("20", "1100.1", "50"); },
         "Pressure out of range: 800 - 1100 hPa."},
        {"80.5 %", [](CheckSetup &s, QString &) { s.UpdateConversionFactor("20", "1013", "80.5"); },
         "Humidity out of range: 0.0 - 80.0 %."},
    };
    // A new CheckSetup for each case, so one case's change cannot carry over into the next.
    for (const auto &t : cases) {
        CheckSetup setup(c.f.db(), c.config);
        setup.FormShow(pipette, c.f.departmentId());
        setup.record.fk_operator = c.f.adminId();
        setup.record.fk_tip = c.f.tipId();
        setup.UpdateBalanceInfo(c.f.balanceId());
        // 20 °C, 1013 hPa and 50 % lie inside every range, so only the case's own change can cause
        // a refusal.
        setup.UpdateConversionFactor("20", "1013", "50");
        QString password = "admin";
        t.change(setup, password);
        // Cleared after the set-up steps, so only messages from the start attempt are counted.
        Texts().clear();
        EXPECT_FALSE(setup.StartOrContinueCheck(password)) << t.what;
        // value() on an empty list gives an empty string, so a refusal without any message fails
        // this comparison instead of crashing.
        EXPECT_EQ(Texts().value(Texts().size() - 1), QString::fromUtf8(t.message)) << t.what;
    }
    EXPECT_EQ(Sql::Scalar(c.f.db(), "SELECT count(*) FROM pipette_check").toInt(), 0);
    EXPECT_FALSE(QFile::exists(c.config.fileName()));
}

// The limits are inclusive. The first row puts every value on its minimum and the second on its
// maximum, with "30.0" also exercising a decimal point, and both must still yield a conversion
// factor above 1.0.
TEST(CheckSetup, RangeLimitsAreAccepted) {
    const char *limits[][3] = {{"15", "800", "0"}, {"30.0", "1100", "80"}};
    for (const auto &l : limits) {
        // A new fixture for each row, so the second row does not meet the first row's state.
        CheckFixture c;
        CheckSetup setup(c.f.db(), c.config);
        setup.FormShow(c.f.AddPipette("P1", QDate(2026, 6, 1)), c.f.departmentId());
        setup.UpdateConversionFactor(l[0], l[1], l[2]);
        EXPECT_GT(setup.session.ConversionFactor, 1.0);
    }
}

// balance_service rows carry a done date and an until date. An entry ending the day after the
// fixture's today leaves the balance usable, and one ending today makes it due, so the last day
// itself already counts as due.
TEST(CheckSetup, CalibrationDueTodayRefusesTheBalance) {
    CheckFixture c;
    const int pipette = c.f.AddPipette("P1", QDate(2026, 6, 1));
    // Inserts a calibration entry for the fixture's balance with service type 0 and a 365-day
    // period, with both dates written as database text through DbDate.
    const auto service = [&](const QDate &done, const QDate &until) {
        Sql::Exec(c.f.db(),
                  "INSERT INTO balance_service (fk_balance, fk_service_type, PrufDatum, Period, DatumBis) "
                  "VALUES (?, 0, ?, 365, ?)",
                  {c.f.balanceId(), DbDate::ToText(done), DbDate::ToText(until)});
    };
    CheckSetup setup(c.f.db(), c.config);
    setup.FormShow(pipette, c.f.departmentId());
    setup.UpdateBalanceInfo(c.f.balanceId());
    EXPECT_FALSE(setup.session.ServiceDue) << "no calibration entry at all is not due";
    service(QDate(2025, 3, 10), QDate(2026, 3, 11));
    // UpdateBalanceInfo is called again after each insert, because ServiceDue is only computed
    // when the balance is chosen.
    setup.UpdateBalanceInfo(c.f.balanceId());
    EXPECT_FALSE(setup.session.ServiceDue);
    // This entry is done later but ends earlier than the first one. The result flips to due, so
    // the decision follows this entry rather than the latest until date of all entries.
    service(QDate(2025, 3, 11), QDate(2026, 3, 10)); // the newest entry ends today
    setup.UpdateBalanceInfo(c.f.balanceId());
    EXPECT_TRUE(setup.session.ServiceDue);
    setup.record.fk_operator = c.f.adminId();
    setup.record.fk_tip = c.f.tipId();
    setup.UpdateConversionFactor("20", "1013", "50");
    // Operator, tips and environment are all valid, so the due balance alone refuses the start;
    // the message list was never cleared in this test, so it must hold only this one message.
    EXPECT_FALSE(setup.StartOrContinueCheck("admin"));
    EXPECT_EQ(Texts(), QStringList{"The selected balance requires a calibration service.\nPlease ask your department "
                                   "administrator to create a new\ncalibration service entry for this balance "
                                   "(administration area)."});
}

// Covers the life of a pipette's check number: a first check, continuing one in progress, the next
// number after it ended, and a continued check that nobody can start.
TEST(CheckSetup, NumberingContinuingAndRememberedChoices) {
    CheckFixture c;
    const int pipette = c.f.AddPipette("P1", QDate(2026, 6, 1));
    CheckSetup first(c.f.db(), c.config);
    first.FormShow(pipette, c.f.departmentId());
    EXPECT_FALSE(first.session.Continuing);
    // Nothing stored yet: number 1, and no operator preselected because the config file is still
    // empty.
    EXPECT_EQ(first.record.number, 1);
    EXPECT_EQ(first.record.fk_operator, -1);
    EXPECT_EQ(first.record.fk_sop, c.f.sopId()) << "the pipette's default SOP";

    c.Begin(pipette);
    // Starting a check writes the chosen operator and balance ids into the config file.
    EXPECT_EQ(c.config.ReadConfigFileValue("operator.id", ""), QString::number(c.f.adminId()));
    EXPECT_EQ(c.config.ReadConfigFileValue("balance.id", ""), QString::number(c.f.balanceId()));
    const RecordSet stored = RecordSet::Load(c.f.db(), "SELECT * FROM pipette_check");
    ASSERT_EQ(stored.rowCount(), 1);
    // The stored timestamp comes from the fixture's fixed clock, written with milliseconds.
    EXPECT_EQ(stored.value(0, "timestamp").toString(), "2026-03-10 14:30:00.000");
    // Status 1 keeps the check in progress; it is the status FormShow continues. The sensor id is
    // stored as 0 for this balance.
    EXPECT_EQ(stored.value(0, "fk_check_status").toInt(), 1);
    EXPECT_EQ(stored.value(0, "fk_env_sensor").toInt(), 0);

    // The check in progress is continued with its stored choices.
    CheckSetup again(c.f.db(), c.config);
    again.FormShow(pipette, c.f.departmentId());
    // Continuing loads the stored check's id, tips and balance instead of the defaults.
    EXPECT_TRUE(again.session.Continuing);
    EXPECT_EQ(again.session.CheckId, stored.value(0, "id").toInt());
    EXPECT_EQ(again.record.fk_tip, c.f.tipId());
    EXPECT_EQ(again.session.BalanceId, c.f.balanceId());

    // Finished, cancelled or failed: the next check gets the next number and the remembered choices.
    Sql::Exec(c.f.db(), "UPDATE pipette_check SET fk_check_status = 2");
    CheckSetup next(c.f.db(), c.config);
    next.FormShow(pipette, c.f.departmentId());
    EXPECT_FALSE(next.session.Continuing);
    EXPECT_EQ(next.record.number, 2);
    EXPECT_EQ(next.record.fk_operator, c.f.adminId());
    EXPECT_EQ(next.session.BalanceId, c.f.balanceId());

    // A continued check whose operator is now inactive cannot be started by anyone.
    Sql::Exec(c.f.db(), "UPDATE pipette_check SET fk_check_status = 1");
    // The check in progress is handed to a new operator, who is then made inactive. FormShow keeps
    // the stored operator locked in, and StartOrContinueCheck refuses as if no operator were
    // selected, even with that operator's password.
    const int other = c.f.AddOperator("OT", "otpw", c.f.departmentId());
    Sql::Exec(c.f.db(), "UPDATE pipette_check SET fk_operator = ?", {other});
    Sql::Exec(c.f.db(), "UPDATE operator SET Active = 0 WHERE id = ?", {other});
    CheckSetup locked(c.f.db(), c.config);
    locked.FormShow(pipette, c.f.departmentId());
    // The environment is filled so that only the operator can cause the refusal.
    locked.UpdateConversionFactor("20", "1013", "50");
    Texts().clear();
    EXPECT_FALSE(locked.StartOrContinueCheck("otpw"));
    EXPECT_EQ(Texts(), QStringList{"Please select an operator."});
}

// An installation whose config.txt cannot be written (owned by another user): the check starts all
// the same, and the operator and balance are preselected next time from the user's own file.
TEST(CheckSetup, AnUnwritableSettingsFileNeverStopsACheck) {
    CheckFixture c;
    // A method with three measurements of one 100 µl volume on a one-channel pipette.
    const int pipette = c.f.AddPipetteWithMethod("P1", c.f.AddMethod("N3", 3, {{100, 5, 5}}), 1);
    // The folder is never created, so every write to this path fails.
    const QString unwritable = c.f.installDir() + "/missing/config.txt"; // its folder does not exist
    const QString user = c.f.installDir() + "/home/.config/Volumetra/config.txt";
    // Two rounds with the same unwritable install file: first with a user file in a writable home
    // folder, then with a user file below the fixture's database file name. In both rounds Begin
    // must start a fresh check.
    for (const QString &userFile : {user, c.f.fileName() + "/config.txt"}) {
        c.config = ConfigFile(unwritable, userFile);
        c.Begin(pipette);
        EXPECT_FALSE(c.setup->session.Continuing);
        // The queued answer confirms the cancel question, so the next round starts a new check
        // instead of continuing this one.
        TestMessageService::instance().answers = {true};
        ASSERT_TRUE(c.run->CancelCheck(""));
    }
    EXPECT_FALSE(QFileInfo::exists(unwritable));
    // Reopened with the home user file, so the preselection can only come from what the first
    // round wrote there.
    c.config = ConfigFile(unwritable, user);
    CheckSetup next(c.f.db(), c.config);
    next.FormShow(pipette, c.f.departmentId());
    EXPECT_EQ(next.record.fk_operator, c.f.adminId());
    EXPECT_EQ(next.record.fk_balance, c.f.balanceId());
}

// Checks whether the balance's readability suits the method's smallest test volume. 10 µl needs
// 0.001 mg, so 0.1 mg asks. 50 µl needs 0.01 mg, and a missing readability is taken as 0.1 mg, so
// it asks too. 11 µl on 0.01 mg, 1000 µl on 0.1 mg and 200 ml on 1 mg start without a question.
TEST(CheckSetup, ABalanceTooCoarseForTheTestVolumeNeedsTheOperatorsConfirmation) {
    const struct {
        const char *what;
        double volume;
        QVariant readability;
        const char *question; // empty: no question
    } cases[] = {
        {"10 ul on 0.1 mg", 10, 0.1,
         "The balance 'B' reads 0.1 mg; the smallest test volume of the method, 10 \u00b5l, needs a balance "
         "readability of 0.001 mg or finer (ISO 8655-6)."},
        {"readability not entered", 50, QVariant(),
         "The balance 'B' has no readability entered (the uncertainty counts it as 0.1 mg); the smallest test volume "
         "of the method, 50 \u00b5l, needs a balance readability of 0.01 mg or finer (ISO 8655-6)."},
        {"11 ul on 0.01 mg", 11, 0.01, ""},
        {"100 ul on 0.01 mg", 100, 0.01, ""},
        {"1000 ul on 0.1 mg", 1000, 0.1, ""},
        {"200 ml on 1 mg", 200000, 1.0, ""},
    };
    for (const auto &t : cases) {
        // Each case is run twice, once declining and once confirming the question, on a fresh
        // fixture each time.
        for (const bool confirm : {false, true}) {
            CheckFixture c;
            // The method's smallest volume decides, whatever its order.
            const int method = c.f.AddMethod("M", 3, {{t.volume * 2, 1, 1}, {t.volume, 1, 1}});
            const int pipette = c.f.AddPipetteWithMethod("P1", method, 1);
            // QVariant() writes NULL, leaving the readability unset.
            Sql::Exec(c.f.db(), "UPDATE balance SET readability_mg = ?", {t.readability});
            CheckSetup setup(c.f.db(), c.config);
            setup.FormShow(pipette, c.f.departmentId());
            setup.record.fk_operator = c.f.adminId();
            setup.record.fk_tip = c.f.tipId();
            setup.UpdateBalanceInfo(c.f.balanceId());
            setup.UpdateConversionFactor("20", "1013", "50");
            Texts().clear();
            // The queued answer replies to the question asked during StartOrContinueCheck.
            TestMessageService::instance().answers = {confirm};
            const QString question = QString::fromUtf8(t.question);
            const bool started = setup.StartOrContinueCheck("admin");
            const QVariant note = Sql::Scalar(c.f.db(), "SELECT balance_note FROM pipette_check");
            if (question.isEmpty()) {
                EXPECT_TRUE(started) << t.what;
                EXPECT_TRUE(Texts().isEmpty()) << t.what << Texts().join('|').toStdString();
                EXPECT_TRUE(note.isNull()) << t.what;
                // No question was asked, so the second round would only repeat the first.
                break;
            }
            ASSERT_EQ(Texts().size(), 1) << t.what;
            EXPECT_EQ(Texts()[0], "question: " + question +
                                      "\n\nThe check report will state that the check was made with this balance. "
                                      "Start the check anyway?")
                << t.what;
            // The check starts only on confirmation. It then stores the question and a
            // confirmation sentence as balance_note; a declined question stores no check row at
            // all.
            EXPECT_EQ(started, confirm) << t.what;
            if (confirm)
                EXPECT_EQ(note.toString(), question + " The operator confirmed the check with this balance.");
            else
                EXPECT_EQ(Sql::Scalar(c.f.db(), "SELECT count(*) FROM pipette_check").toInt(), 0) << t.what;
        }
    }
}
