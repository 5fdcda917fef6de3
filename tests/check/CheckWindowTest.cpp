/*
 * Drives the real set-up window TPipetteCheckLoginFm and the check window TPipetteCheckFm as an
 * operator does. Each test fills the set-up and registers a WhenModal callback, which acts inside
 * the modal check window, before it clicks start; afterwards it reads the stored pipette_check,
 * raw_data and channel_result rows. Weighings are typed into the window, printed by the balance
 * simulator process, or written by the test into a pseudo-terminal standing for the balance's
 * port. Questions are answered from the answers and choices queued on the test message service.
 * Most fixtures run on both database engines, and the print-format and read-only-directory tests
 * run on SQLite only.
 */
#include "CheckFixture.h"
#include "EngineTest.h"
#include "FixtureDatabase.h"
#include "ModalHelper.h"
#include "PseudoTerminal.h"
#include "Screenshot.h"
#include "TestMessageService.h"
#include "base/Clock.h"
#include "base/Globals.h"
#include "base/Services.h"
#include "check/CheckGrids.h"
#include "check/CheckRun.h"
#include "check/ConversionFactor.h"
#include "check/PipetteCheckForm.h"
#include "check/PipetteCheckLoginForm.h"
#include "db/Database.h"
#include "db/RecordSet.h"
#include "db/Sql.h"
#include "instruments/ComPort.h"
#include "instruments/SensorPoll.h"
#include "widgets/RecordSetModel.h"

#include "base/NumberText.h"
#include <QComboBox>
#include <QDialog>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>

#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTableView>
#include <QTest>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <iostream>
#include <random>

namespace {
// The shared message service's texts, kept across tests and cleared where a step's messages are
// compared.
QStringList &Texts() { return TestMessageService::instance().texts; }

// Every test gets its own fixture database and a Globals whose config file lies in the fixture's
// install folder. The pipette has one channel and a method of three measurements at 100 and 200
// µl, so a complete check takes six weighings and stores two channel results.
class CheckWindowTest : public EngineTest {
protected:
    FixtureDatabase f;
    Globals globals;
    int pipette = -1;

    CheckWindowTest() {
        globals.InstallDir = f.installDir() + "/";
        globals.ConfigFileName = globals.InstallDir + "config.txt";
        const int method = f.AddMethod("Two volumes", 3, {{100, 2, 1.5}, {200, 2, 1.5}});
        pipette = f.AddPipetteWithMethod("PA200-1", method, 1, 120);
        f.balanceId();
    }

    // The balance simulator on a pseudo-terminal, and the fixture's balance connected to it; the
    // device path, empty when the simulator did not start.
    QString ConnectBalanceSimulator(QProcess &sim, const char *format, const char *receive, const char *units) {
        // The simulator prints its device path as its first line; without output within 5 s the
        // start counts as failed and an empty path is returned.
        sim.start(QStringLiteral(VOLUMETRA_BUILD_DIR "/volumetra-balance-sim"), {"--format", format});
        if (!sim.waitForReadyRead(5000))
            return QString();
        const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
        // balance_connected = -1 makes the check window read the port ("Automatic" mode). The port
        // is set to 9600 baud, 8 data bits, no parity and 1 stop bit, with the run's receive mode
        // and units.
        Sql::Exec(f.db(),
                  "UPDATE balance SET balance_connected = -1, Port = ?, Baud = '9600', Databits = '8', "
                  "Parity = 'NONE', Stopbit = '1', Receive = ?, units = ?",
                  {device, receive, units});
        return device;
    }

    // Fills the set-up window as an operator does.
    void FillSetup(TPipetteCheckLoginFm &setup) {
        // Combos are selected by item data, the database id. Tips take the first entry, and the
        // lot "LOT-7" is checked later in the stored check.
        setup.operatorCombo()->setCurrentIndex(setup.operatorCombo()->findData(f.adminId()));
        setup.tipsCombo()->setCurrentIndex(0);
        setup.lotEdit()->setText("LOT-7");
        setup.balanceCombo()->setCurrentIndex(setup.balanceCombo()->findData(f.balanceId()));
        // setCurrentIndex does not emit activated in Qt, so the signal is emitted by hand to run
        // the window's balance-choice handler as a user's pick would.
        emit setup.balanceCombo()->activated(setup.balanceCombo()->currentIndex());
        // 21.5 °C, 965 hPa and 45 % lie inside the ranges; the factor label is compared with the
        // factor computed from exactly these values.
        setup.temperatureEdit()->setText("21.5");
        setup.pressureEdit()->setText("965");
        setup.humidityEdit()->setText("45");
        setup.passwordEdit()->setText("admin");
    }

    // A grid updated weighing by weighing shows what a grid loaded at once shows.
    static void ExpectSameCells(const QAbstractItemModel *updated, const QAbstractItemModel *loaded) {
        // Compares every cell's display data; the row counts must match first or the loop would
        // index past one model.
        ASSERT_EQ(updated->rowCount(), loaded->rowCount());
        for (int r = 0; r < loaded->rowCount(); ++r)
            for (int c = 0; c < loaded->columnCount(); ++c)
                EXPECT_EQ(updated->index(r, c).data(), loaded->index(r, c).data()) << r << "," << c;
    }

    // Every weighing of the check, its stored rows checked afterwards.
    void ExpectStoredCheck(int status, int weighings) {
        // Two channel results because the method has two test volumes on one channel.
        const RecordSet check = RecordSet::Load(f.db(), "SELECT * FROM pipette_check");
        ASSERT_EQ(check.rowCount(), 1);
        EXPECT_EQ(check.value(0, "fk_check_status").toInt(), status);
        EXPECT_EQ(check.value(0, "tip_lot_no").toString(), "LOT-7");
        EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM raw_data").toInt(), weighings);
        EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM channel_result").toInt(), 2);
    }
};
// The balance's print formats and the data directory's file: the same whichever engine holds the
// check, so they run on SQLite.
class CheckWindowOnSQLiteTest : public CheckWindowTest {};
} // namespace

// Instantiates the parameterised tests on both engines, and the SQLite-only fixture on SQLite.
VOLUMETRA_ON_BOTH_ENGINES(CheckWindowTest);
VOLUMETRA_ON_SQLITE_ONLY(CheckWindowOnSQLiteTest);

TEST_P(CheckWindowTest, AManualCheckTypedThroughTheWindows) {
    TPipetteCheckFm checkForm(f.dp());
    TPipetteCheckLoginFm setup(f.dp(), globals, nullptr, &checkForm);
    setup.FormShow(pipette, f.departmentId());
    setup.show();
    // A pipette without a check in progress offers a new start rather than a continuation.
    EXPECT_EQ(setup.startButton()->text(), "Start check now");
    FillSetup(setup);
    // The label shows the factor with four decimals.
    EXPECT_EQ(setup.findChild<QLabel *>("factorLabel")->text(),
              QString::number(ConversionFactor::CalculateConversionFactor(21.5, 965, 45), 'f', 4));
    // The fixture's balance has no sensor, so the environment is typed in.
    EXPECT_EQ(setup.findChild<QLabel *>("sensorNameLabel")->text(),
              "No environment sensor configured for this balance. Manual entry of parameters.");
    SaveScreenshot(&setup, "check-setup");

    bool ran = false;
    // The callback runs once the check window is open and modal; ran proves it ran at all.
    WhenModal<TPipetteCheckFm>([&](TPipetteCheckFm *form) {
        ran = true;
        // The balance is not connected, so weighings are typed and nothing can be finished before
        // the first one.
        EXPECT_EQ(form->findChild<QLabel *>("modeLabel")->text(), "Manual (not connected)");
        EXPECT_FALSE(form->finishButton()->isEnabled());
        EXPECT_TRUE(form->continueLaterButton()->isEnabled());
        EXPECT_EQ(form->progressCell(0, 0)->text(), "100 \u00b5l");
        EXPECT_FALSE(form->saveValueButton()->isEnabled()) << "nothing to save yet";
        EXPECT_TRUE(form->progressCell(0, 2)->isHidden());
        // Each weighing adds its row and updates its channel's row; the grids are never reloaded.
        int reloads = 0;
        for (QAbstractItemModel *model :
             {(QAbstractItemModel *)form->rawModel(), (QAbstractItemModel *)form->channelResultModel()})
            QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, [&] { ++reloads; });
        const char *values[] = {"99.71", "99.68", "99.74", "199.40", "199.37", "199.45"};
        int n = 0;
        // Even weighings are entered with the Return key and odd ones with the save button, so
        // both ways of saving are covered.
        for (const char *value : values) {
            form->measurementEdit()->setText(value);
            if (n % 2 == 0)
                QTest::keyClick(form->measurementEdit(), Qt::Key_Return);
            else
                form->saveValueButton()->click();
            ++n;
            EXPECT_EQ(form->rawModel()->rowCount(), n);
            // After one of three measurements the channel is half done, and continuing later is
            // not offered.
            if (n == 1) {
                EXPECT_FALSE(form->continueLaterButton()->isEnabled()) << "not in the middle of a channel";
                EXPECT_EQ(form->resultLabel()->text(), "In progress.");
            }
            // The third weighing completes the 100 µl volume. In manual mode a "Next test volume"
            // box is shown, and a second result row for 200 µl appears with status "In progress".
            if (n == 3) {
                EXPECT_EQ(Texts(), QStringList{"Next test volume"});
                EXPECT_EQ(form->channelResultModel()->rowCount(), 2);
                EXPECT_EQ(form->channelResultModel()->index(1, 8).data().toString(), "In progress");
            }
        }
        EXPECT_EQ(reloads, 0);
        QWidget holder;
        // Grids loaded at once from the run must match the ones built weighing by weighing.
        CheckGrids loaded(&holder);
        loaded.Load(*form->run());
        ExpectSameCells(form->rawModel(), loaded.rawModel());
        ExpectSameCells(form->channelResultModel(), loaded.resultModel());
        // Row 5, the sixth weighing, stays selected.
        EXPECT_EQ(form->rawGrid()->selectionModel()->selectedRows().value(0).row(), 5);
        EXPECT_EQ(form->measurementEdit()->text(), "Finished");
        EXPECT_FALSE(form->measurementEdit()->isEnabled());
        // All six weighings are within limits, so the check passes; finishing becomes possible and
        // cancelling does not.
        EXPECT_EQ(form->resultLabel()->text(), "Passed.");
        EXPECT_EQ(form->channelResultModel()->index(1, 8).data().toString(), "Passed");
        EXPECT_TRUE(form->finishButton()->isEnabled());
        EXPECT_FALSE(form->cancelCheckButton()->isEnabled());
        EXPECT_EQ(form->rawModel()->index(0, 4).data().toString(), "99.71");
        // The blanks around the comment are trimmed when it is stored.
        form->commentEdit()->setText("  routine check ");
        SaveScreenshot(form, "check-window");
        form->finishButton()->click();
    });
    setup.StartOrContinueCheckButtonClick();
    ASSERT_TRUE(ran);
    // Status 3 is what a finished check stores here.
    ExpectStoredCheck(3, 6);
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT notes FROM pipette_check").toString(), "routine check");
    const RecordSet raw = RecordSet::Load(f.db(), "SELECT * FROM raw_data ORDER BY id");
    EXPECT_EQ(raw.value(0, "mass_raw").toString(), "99.71");
    EXPECT_DOUBLE_EQ(raw.value(0, "mass_mg").toDouble(), 99.71);
    EXPECT_DOUBLE_EQ(raw.value(0, "temperature").toDouble(), 21.5);
    EXPECT_DOUBLE_EQ(raw.value(0, "pressure").toDouble(), 965);
    EXPECT_DOUBLE_EQ(raw.value(0, "humidity").toDouble(), 45);
    // The stored volume is the mass multiplied by the stored conversion factor, e.g. 99.71 mg
    // times about 1.003 gives about 100.0 µl.
    EXPECT_DOUBLE_EQ(raw.value(0, "volume_ul").toDouble(), 99.71 * raw.value(0, "conversion_factor").toDouble());
    // Starting the check wrote the operator to the config file under globals' install folder.
    EXPECT_EQ(globals.configFile().ReadConfigFileValue("operator.id", ""), QString::number(f.adminId()));
}

TEST_P(CheckWindowOnSQLiteTest, AConnectedCheckFedByTheBalanceSimulator) {
    // Every print format of the simulator; before each stable weighing the balance prints an
    // unstable reading where its format has one, which is refused with a message.
    const struct {
        const char *format;
        const char *receive;
        const char *units;
        const char *firstRaw;
        bool unstableLines;
    } runs[] = {
        {"grams", "TERM", "g", "+    0.09970 g", false},
        {"grams", "RAW", "g", "+    0.09970 g", false},
        {"plain", "TERM", "mg", "+      99.70 mg", false},
        {"sics", "TERM", "mg", "S S      99.70 mg", true},
        {"and", "TERM", "mg", "ST,+0099.70  mg", true},
        {"sartorius", "TERM", "mg", "N     +    99.70 mg", true},
        {"ohaus", "TERM", "mg", "99.70 mg", true},
        {"kern", "TERM", "mg", "ST,GS      99.70 mg", true},
        {"radwag", "TERM", "mg", "99.70 mg", true},
        {"shimadzu", "TERM", "mg", "S     99.70mg", true},
    };
    for (const auto &r : runs) {
        // Names the format and receive mode in every failure from this round.
        SCOPED_TRACE(std::string(r.format) + " " + r.receive);
        Texts().clear();
        // The tables are emptied each round so the single-check and six-weighing expectations hold
        // again; the balance row is reconfigured by ConnectBalanceSimulator.
        Sql::Exec(f.db(), "DELETE FROM raw_data");
        Sql::Exec(f.db(), "DELETE FROM channel_result");
        Sql::Exec(f.db(), "DELETE FROM pipette_check");
        QProcess sim;
        const QString device = ConnectBalanceSimulator(sim, r.format, r.receive, r.units);
        ASSERT_FALSE(device.isEmpty());

        TPipetteCheckFm checkForm(f.dp());
        TPipetteCheckLoginFm setup(f.dp(), globals, nullptr, &checkForm);
        setup.FormShow(pipette, f.departmentId());
        FillSetup(setup);
        bool ran = false;
        WhenModal<TPipetteCheckFm>([&](TPipetteCheckFm *form) {
            ran = true;
            // In connected mode the typed entry is disabled and the save button hidden; weighings
            // come only from the port.
            EXPECT_EQ(form->findChild<QLabel *>("modeLabel")->text(), "Automatic (connected on " + device + ")");
            EXPECT_FALSE(form->measurementEdit()->isEnabled());
            EXPECT_TRUE(form->saveValueButton()->isHidden());
            EXPECT_TRUE(form->instructionsLabel()->text().endsWith(
                "Press the print button on the balance to send the weighing value to Volumetra."));
            for (int i = 0; i < 6; ++i) {
                // Three weighings at 99.70 and three at 199.40. Each is preceded by an "unstable"
                // line, which the simulator turns into its format's unstable reading where the
                // format has one.
                const QByteArray mass = QByteArray::number(i < 3 ? 99.7 : 199.4, 'f', 2);
                sim.write("unstable " + mass + "\n" + mass + "\n");
                // Up to 3 s for each weighing to appear. On a timeout the window is rejected so
                // the modal loop ends instead of hanging the test.
                if (!WaitFor([&] { return form->rawModel()->rowCount() == i + 1; }, 3000)) {
                    ADD_FAILURE() << "weighing " << i + 1;
                    form->done(QDialog::Rejected);
                    return;
                }
            }
            EXPECT_TRUE(form->run()->finished);
            form->finishButton()->click();
        });
        setup.StartOrContinueCheckButtonClick();
        ASSERT_TRUE(ran);
        ExpectStoredCheck(3, 6);
        const RecordSet raw = RecordSet::Load(f.db(), "SELECT * FROM raw_data ORDER BY id");
        // mass_raw keeps the line as received. In grams, "+    0.09970 g" is stored as 99.7 mg.
        EXPECT_EQ(raw.value(0, "mass_raw").toString(), r.firstRaw);
        EXPECT_DOUBLE_EQ(raw.value(0, "mass_mg").toDouble(), 99.7);
        EXPECT_DOUBLE_EQ(raw.value(5, "mass_mg").toDouble(), 199.4);
        const QString unstable =
            "The balance reported an unstable reading; wait until it is stable and print again.";
        // Only formats with an unstable reading produce the refusal message, once before each of
        // the six weighings.
        EXPECT_EQ(Texts().count(unstable), r.unstableLines ? 6 : 0) << Texts().join('|').toStdString();
        // The port is closed once the check window has gone.
        EXPECT_FALSE(checkForm.ComPort1()->IsOpen());
        // Closing the simulator's input lets it end before the next round starts one again.
        sim.closeWriteChannel();
        sim.waitForFinished(3000);
    }
}

TEST_P(CheckWindowTest, EscapeAndTheCloseButtonAskToContinueLaterOrCancel) {
    TPipetteCheckFm checkForm(f.dp());
    TPipetteCheckLoginFm setup(f.dp(), globals, nullptr, &checkForm);
    setup.FormShow(pipette, f.departmentId());
    FillSetup(setup);
    // The choice the service records for both Escape and the close button, its three buttons
    // listed in brackets.
    const QString question =
        "choice: Continue later or cancel?\n\nContinue later keeps every weighing, to go on with this check later. "
        "Cancel this check ends it for good (a comment is needed once something was weighed). [Continue "
        "later|Cancel this check|Back to the check]";
    bool ran = false;
    WhenModal<TPipetteCheckFm>([&](TPipetteCheckFm *form) {
        ran = true;
        TestMessageService &m = TestMessageService::instance();
        m.clear();
        // Choice 2 is the third button, "Back to the check", so the window stays open.
        m.choices = {2};
        QTest::keyClick(form, Qt::Key_Escape);
        EXPECT_EQ(Texts(), QStringList{question});
        EXPECT_TRUE(form->isVisible()) << "back to the check";
        m.clear();
        m.choices = {2};
        form->close();
        EXPECT_EQ(Texts(), QStringList{question});
        EXPECT_TRUE(form->isVisible());

        // In the middle of a channel the default, continue later, is refused with its reason.
        form->measurementEdit()->setText("99.7");
        form->saveValueButton()->click();
        m.clear();
        form->close();
        EXPECT_EQ(Texts(), QStringList({question, "It is only possible to interrupt a pipette check when the current "
                                                  "test volume and channel is finished"}));
        EXPECT_TRUE(form->isVisible());
        // Two more weighings complete the three measurements, so continuing later is allowed now.
        for (const char *value : {"99.8", "99.9"}) {
            form->measurementEdit()->setText(value);
            form->saveValueButton()->click();
        }
        m.clear();
        QTest::keyClick(form, Qt::Key_Escape);
        EXPECT_EQ(Texts(), QStringList{question});
        // Escape with the default choice closes the window and keeps the check in progress (status
        // 1) with its three weighings.
        EXPECT_FALSE(form->isVisible()) << "continued later";
    });
    setup.StartOrContinueCheckButtonClick();
    ASSERT_TRUE(ran);
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT fk_check_status FROM pipette_check").toInt(), 1);
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM raw_data").toInt(), 3);
}

TEST_P(CheckWindowTest, TheSetUpShowsTheConversionFactorOnOpening) {
    TPipetteCheckFm checkForm(f.dp());
    TPipetteCheckLoginFm setup(f.dp(), globals, nullptr, &checkForm);
    setup.FormShow(pipette, f.departmentId());
    // No environment entered yet, so the factor shows as zero.
    EXPECT_EQ(setup.findChild<QLabel *>("factorLabel")->text(), "0.0000") << "no environment yet";
    FillSetup(setup);
    EXPECT_EQ(setup.findChild<QLabel *>("factorLabel")->text(),
              NumberText::Plain(ConversionFactor::CalculateConversionFactor(21.5, 965, 45), 4));
    // Opened again for the next check, the environment starts afresh and so does its factor.
    setup.FormShow(pipette, f.departmentId());
    EXPECT_EQ(setup.findChild<QLabel *>("factorLabel")->text(), "0.0000");
}

TEST_P(CheckWindowTest, AnUnopenablePortClosesTheCheckWindow) {
    // A port path that does not exist, with the balance marked connected, so opening the port
    // fails.
    Sql::Exec(f.db(), "UPDATE balance SET balance_connected = -1, Port = '/dev/volumetra-missing', Receive = 'TERM'");
    TPipetteCheckFm checkForm(f.dp());
    TPipetteCheckLoginFm setup(f.dp(), globals, nullptr, &checkForm);
    setup.FormShow(pipette, f.departmentId());
    FillSetup(setup);
    setup.StartOrContinueCheckButtonClick();
    // The last message explains the failure and ends with the port error's details.
    ASSERT_FALSE(Texts().isEmpty());
    EXPECT_TRUE(Texts().last().startsWith(
        "The balance's serial port could not be opened, so weighings cannot come from the balance. Check that the "
        "balance is switched on and its cable plugged in, that no other program uses the port, and that the port set "
        "up for the balance is right; then start the check again.\n\nDetails: EComError: TCOMPORT : cannot open "
        "/dev/volumetra-missing\n"))
        << Texts().last().toStdString();
    // The check stays in progress without channel results and is continued next time.
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT fk_check_status FROM pipette_check").toInt(), 1);
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM channel_result").toInt(), 0);
    // FormShow again offers to continue the stored check, its operator fixed in a disabled combo.
    setup.FormShow(pipette, f.departmentId());
    EXPECT_EQ(setup.startButton()->text(), "Continue check");
    EXPECT_FALSE(setup.operatorCombo()->isEnabled());
    EXPECT_EQ(setup.operatorCombo()->currentData().toInt(), f.adminId());
}

TEST_P(CheckWindowTest, SensorBalanceLocksTheEnvironment) {
    // Giving the balance a sensor id makes the set-up read the environment from the sensor instead
    // of the edits.
    Sql::Exec(f.db(), "UPDATE balance SET fk_env_sensor = 1");
    TPipetteCheckFm checkForm(f.dp());
    TPipetteCheckLoginFm setup(f.dp(), globals, nullptr, &checkForm);
    setup.FormShow(pipette, f.departmentId());
    setup.balanceCombo()->setCurrentIndex(setup.balanceCombo()->findData(f.balanceId()));
    emit setup.balanceCombo()->activated(setup.balanceCombo()->currentIndex());
    EXPECT_TRUE(setup.temperatureEdit()->isReadOnly());
    EXPECT_EQ(setup.findChild<QLabel *>("sensorNameLabel")->text(), "Yocto-Meteo");
    EXPECT_EQ(setup.findChild<QLabel *>("statusLabel")->text(), "Connecting...");
    // Choosing the balance starts polling the sensor; one Tick without a device connected reports
    // it offline.
    EXPECT_TRUE(setup.sensorPoll()->isPolling());
    setup.sensorPoll()->Tick();
    EXPECT_EQ(setup.findChild<QLabel *>("statusLabel")->text(), "No sensor connected or sensor is offline.");
    // Rejecting the set-up stops the polling and stores no check.
    setup.reject();
    EXPECT_FALSE(setup.sensorPoll()->isPolling());
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM pipette_check").toInt(), 0) << "closing stores nothing";
}

// The check window with the balance simulator, killed at random moments while weighings arrive
// (in the middle of a save as well) and started again until the check is done: every weighing the
// window showed is stored, and every start shows the weighing after the last stored one.
TEST_P(CheckWindowTest, KilledAgainAndAgainWhileTheBalanceSendsTheWindowLosesNothing) {
    QProcess sim;
    ASSERT_FALSE(ConnectBalanceSimulator(sim, "plain", "TERM", "mg").isEmpty());
    // N measurements, K channels and V volumes make N*K*V = 24 weighings in a complete check.
    const int N = 4, K = 3, V = 2;
    const int killed = f.AddPipetteWithMethod("KW-1", f.AddMethod("N4V2", N, {{100, 5, 5}, {200, 5, 5}}), K);
    const QString stored = QStringLiteral("SELECT count(*) FROM raw_data");
    // A fixed seed makes the number of sends and the kill moments the same on every run of the
    // test.
    std::mt19937 random(1212);
    int kills = 0, lost = 0, resumed = 0, runs = 0;
    // At most 100 starts of the helper, each possibly killed, until the stored check is finished.
    for (bool finished = false; !finished;) {
        ASSERT_LT(runs, 100) << "the check never finished";
        const int before = Sql::Scalar(f.db(), stored).toInt();
        QProcess window;
        // Each start gets a clock 600 s later than the one before, so it comes after the claim of
        // a killed run has run out. The helper prints "at", "saved N" and "finished" lines.
        window.start(QStringLiteral(VOLUMETRA_BUILD_DIR "/tests/check_window_helper"),
                     {f.fileName(), f.installDir(), QString::number(killed), QString::number(f.departmentId()),
                      QString::number(f.adminId()), QString::number(f.tipId()), QString::number(f.balanceId()),
                      FixtureDatabase::Now().addSecs(600 * ++runs).toString(Qt::ISODate)});
        QString line;
        // Reads up to 100 lines, 200 ms each, until the window reports its position.
        for (int wait = 0; wait < 100 && !(line = NextLine(window, 200)).startsWith("at "); ++wait)
            ;
        ASSERT_TRUE(line.startsWith("at ")) << line.toStdString() << window.readAllStandardError().toStdString();
        // The position the stored weighings predict, counted measurement first, then channel, then
        // volume. With 7 stored, volume 7/12 = 0, channel 7/4 % 3 = 1 and measurement 7 % 4 = 3,
        // so the window must say "at 0 1 3".
        const QString expected = QString("at %1 %2 %3").arg(before / (N * K)).arg(before / N % K).arg(before % N);
        resumed += line == expected ? 1 : 0;
        EXPECT_EQ(line, expected) << "run " << runs << " after " << before << " weighings";
        // A few weighings arrive and are shown; the last one is cut off at any moment.
        int reported = before;
        // Zero to two weighings are sent, each waited for until the window shows it.
        const int sends = std::uniform_int_distribution<int>(0, 2)(random);
        for (int i = 0; i < sends && !finished; ++i) {
            sim.write("100\n");
            sim.waitForBytesWritten(1000);
            // Reads "saved" lines until the count passes before+i, which means weighing i is
            // shown; "finished" or a timeout stops the loop.
            while (!finished && (line = NextLine(window, 3000)).startsWith("saved ")) {
                reported = line.mid(6).toInt();
                if (reported > before + i)
                    break;
            }
            finished = finished || line == "finished";
        }
        // One more weighing, then a random wait of 0 to 30 ms, so the kill lands at any moment,
        // including during that weighing's save.
        if (!finished) {
            sim.write("100\n");
            sim.waitForBytesWritten(1000);
            window.waitForFinished(std::uniform_int_distribution<int>(0, 30)(random));
        }
        // The helper may have finished on its own; only a running one is killed and counted.
        if (window.state() != QProcess::NotRunning) {
            window.kill();
            ++kills;
        }
        window.waitForFinished(5000);
        // Output still buffered after the kill may hold later "saved" or "finished" lines.
        for (const QByteArray &rest : window.readAllStandardOutput().split('\n')) {
            if (rest.startsWith("saved "))
                reported = rest.mid(6).trimmed().toInt();
            finished = finished || rest.trimmed() == "finished";
        }
        // Weighings the window showed but the database does not hold; the test requires zero.
        lost += std::max(0, reported - Sql::Scalar(f.db(), stored).toInt());
        // Killed after its last weighing but before it said so, the check is finished all the same.
        finished = Sql::Scalar(f.db(), "SELECT fk_check_status FROM pipette_check").toInt() >= 3;
    }
    EXPECT_EQ(Sql::Scalar(f.db(), stored).toInt(), N * K * V);
    EXPECT_GE(Sql::Scalar(f.db(), "SELECT fk_check_status FROM pipette_check").toInt(), 3);
    EXPECT_EQ(lost, 0);
    // Every start, after a kill or not, must have resumed at exactly the predicted weighing.
    EXPECT_EQ(resumed, runs);
    EXPECT_GE(kills, 5);
    std::cout << "[ figures  ] window: kills " << kills << ", runs " << runs << ", weighings lost " << lost
              << ", resumed correctly " << resumed << " of " << runs << std::endl;
    sim.closeWriteChannel();
    sim.waitForFinished(3000);
}

TEST_P(CheckWindowOnSQLiteTest, NoCheckStartsFromAReadOnlyDataDirectory) {
    globals.DataReadOnly = true;
    globals.DataDir = f.dataDir();
    TPipetteCheckFm checkForm(f.dp());
    TPipetteCheckLoginFm setup(f.dp(), globals, nullptr, &checkForm);
    // The data directory is marked read-only, so Execute refuses before any window opens.
    setup.Execute(pipette, f.departmentId()); // returns at once: no modal window opens
    EXPECT_EQ(Texts(), QStringList{"The data directory " + f.dataDir() +
                                   " cannot be written: no check can be started on this workstation."});
    EXPECT_FALSE(setup.isVisible());
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM pipette_check").toInt(), 0);
}

// The open check window keeps its claim alive; when another workstation has taken the check over
// meanwhile (this one was cut off beyond its lease), the window saves nothing more and can only be
// closed, leaving the other's claim alone.
TEST_P(CheckWindowTest, TheWindowRenewsItsClaimAndStopsWhenItWasTakenOver) {
    TPipetteCheckFm checkForm(f.dp());
    TPipetteCheckLoginFm setup(f.dp(), globals, nullptr, &checkForm);
    setup.FormShow(pipette, f.departmentId());
    FillSetup(setup);
    bool ran = false;
    WhenModal<TPipetteCheckFm>([&](TPipetteCheckFm *form) {
        ran = true;
        auto until = [&] { return Sql::Scalar(f.db(), "SELECT claim_until FROM pipette_check").toString(); };
        // The claim lasts two minutes from the fixture's start time.
        EXPECT_EQ(until(), "2026-03-10 14:32:00.000");
        f.clock().set(FixtureDatabase::Now().addSecs(100));
        // Renewing 100 s later moves the end to 100 + 120 s after the start time.
        form->claimTimerTimer();
        EXPECT_EQ(until(), "2026-03-10 14:33:40.000");

        // Writes another workstation's claim over this one, as a take-over after this window's
        // lease ran out would.
        Sql::Exec(f.db(), "UPDATE pipette_check SET claim_workstation = 'LAB-B', claim_token = 'other', "
                          "claim_since = '2026-03-10 14:35:00.000', claim_until = '2026-03-10 14:37:00.000', "
                          "claim_user = 'anna', claim_instance = '4242@77'");
        Texts().clear();
        // The renewal finds the foreign claim and reports it; the window then disables cancelling
        // but still allows closing with continue later.
        form->claimTimerTimer();
        EXPECT_EQ(Texts(), QStringList{"This check is in progress on LAB-B (user anna, program 4242) since 3/10/26 "
                                       "2:35 PM.\nIt can be "
                                       "continued here when it is closed there, or from 3/10/26 2:37 PM if Volumetra "
                                       "has ended there without closing it.\nNothing more is saved in this window; "
                                       "please close it."});
        EXPECT_FALSE(form->cancelCheckButton()->isEnabled());
        EXPECT_TRUE(form->continueLaterButton()->isEnabled());
        form->measurementEdit()->setText("99.7");
        form->saveValueButton()->click();
        // A save after the take-over stores nothing.
        EXPECT_EQ(form->rawModel()->rowCount(), 0);
        form->continueLaterButton()->click();
    });
    setup.StartOrContinueCheckButtonClick();
    ASSERT_TRUE(ran);
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM raw_data").toInt(), 0);
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM channel_result").toInt(), 1) << "the other's row stays";
    // Continuing later leaves the other workstation's claim in place.
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT claim_token FROM pipette_check").toString(), "other");
}

// While the database cannot be reached the claim's renewal fails every half minute: the operator
// is told once, not once a tick, and again only after it had worked in between.
TEST_P(CheckWindowTest, AFailingClaimRenewalIsReportedOnceUntilItWorksAgain) {
    TPipetteCheckFm checkForm(f.dp());
    TPipetteCheckLoginFm setup(f.dp(), globals, nullptr, &checkForm);
    setup.FormShow(pipette, f.departmentId());
    FillSetup(setup);
    bool ran = false;
    WhenModal<TPipetteCheckFm>([&](TPipetteCheckFm *form) {
        ran = true;
        const auto errors = [] { return Texts().filter(QRegularExpression("^error: ")).size(); };
        Texts().clear();
        // Renaming the table makes every renewal fail until it is renamed back.
        Sql::Exec(f.db(), "ALTER TABLE pipette_check RENAME TO pipette_check_away");
        form->claimTimerTimer();
        form->claimTimerTimer();
        form->claimTimerTimer();
        // Three failing ticks in a row give one error box.
        EXPECT_EQ(errors(), 1) << Texts().join('|').toStdString();
        Sql::Exec(f.db(), "ALTER TABLE pipette_check_away RENAME TO pipette_check");
        // One working renewal in between allows the next failure to be reported again.
        form->claimTimerTimer();
        EXPECT_EQ(errors(), 1);
        Sql::Exec(f.db(), "ALTER TABLE pipette_check RENAME TO pipette_check_away");
        // While another box is open over the window (a failed weighing's), no second one comes.
        {
            // A tick while another dialog is open over the form raises no second box. The failure
            // is then reported by the next tick once the dialog is gone.
            QDialog box(form);
            QTimer::singleShot(0, &box, [&] {
                form->claimTimerTimer();
                box.reject();
            });
            box.exec();
        }
        EXPECT_EQ(errors(), 1) << "no box over another box";
        form->claimTimerTimer();
        EXPECT_EQ(errors(), 2);
        Sql::Exec(f.db(), "ALTER TABLE pipette_check_away RENAME TO pipette_check");
        form->continueLaterButton()->click();
    });
    setup.StartOrContinueCheckButtonClick();
    ASSERT_TRUE(ran);
}

namespace {
// Records, with every message, how many weighings the window showed at that moment.
class OrderRecordingMessages : public TestMessageService {
public:
    // The form whose weighing count is noted with each message, or -1 while none is set.
    TPipetteCheckFm *form = nullptr;
    QStringList seen;
    // Runs while a question is open, as the operator reads it.
    std::function<void()> whileAsked;
    // Runs whileAsked before the answer is taken, standing for whatever happens while the operator
    // reads the question.
    int AskChoice(const QString &question, const QStringList &buttons, int defaultButton) override {
        if (whileAsked)
            whileAsked();
        return TestMessageService::AskChoice(question, buttons, defaultButton);
    }
    void ShowMessage(const QString &text) override {
        // Each message is noted as "text @rows", so a test can tell whether it came before or
        // after a weighing appeared.
        seen << QStringLiteral("%1 @%2").arg(text).arg(form ? form->rawModel()->rowCount() : -1);
        TestMessageService::ShowMessage(text);
    }
};

// A connected balance whose port is a pseudo-terminal the test writes to as the balance would.
// Messages go through OrderRecordingMessages, and the destructor puts the shared singleton back
// for the tests that follow.
class ConnectedCheckTest : public CheckWindowTest {
protected:
    PseudoTerminal balance;
    OrderRecordingMessages messages;

    ConnectedCheckTest() {
        Sql::Exec(f.db(),
                  "UPDATE balance SET balance_connected = -1, Port = ?, Baud = '9600', Databits = '8', "
                  "Parity = 'NONE', Stopbit = '1', Receive = 'TERM', units = 'mg'",
                  {balance.devicePath()});
        Services::setMessages(&messages);
    }
    ~ConnectedCheckTest() override { Services::setMessages(&TestMessageService::instance()); }

    // Waits for the window to reach a state; a window that never does is closed, so a failing
    // test does not hang in its modal loop.
    static bool Reach(TPipetteCheckFm *form, const std::function<bool()> &condition) {
        if (WaitFor(condition, 3000))
            return true;
        form->done(QDialog::Rejected);
        return false;
    }

    // The set-up window filled in, its check window ready to be opened from it.
    TPipetteCheckLoginFm &OpenSetup() {
        // The check window is created first because the set-up window takes a pointer to it; both
        // are held by the fixture so they outlive this call.
        m_checkForm = std::make_unique<TPipetteCheckFm>(f.dp());
        messages.form = m_checkForm.get();
        m_setup = std::make_unique<TPipetteCheckLoginFm>(f.dp(), globals, nullptr, m_checkForm.get());
        m_setup->FormShow(pipette, f.departmentId());
        FillSetup(*m_setup);
        return *m_setup;
    }
    std::unique_ptr<TPipetteCheckFm> m_checkForm;
    std::unique_ptr<TPipetteCheckLoginFm> m_setup;

    // One line per stored weighing as "volume/measurement raw", e.g. "1/2 +     99.71 mg", in the
    // order stored.
    QStringList StoredRaw() {
        QStringList texts;
        const RecordSet raw =
            RecordSet::Load(f.db(), "SELECT r.mass_raw, r.measurement_no, c.test_volume_no FROM raw_data r "
                                    "JOIN channel_result c ON c.id = r.fk_channel_result ORDER BY r.id");
        for (int r = 0; r < raw.rowCount(); ++r)
            texts << QStringLiteral("%1/%2 %3")
                         .arg(raw.value(r, 2).toInt())
                         .arg(raw.value(r, 1).toInt())
                         .arg(raw.value(r, 0).toString());
        return texts;
    }
};
} // namespace

VOLUMETRA_ON_BOTH_ENGINES(ConnectedCheckTest);

TEST_P(ConnectedCheckTest, BurstsAreStoredInOrderAndNothingCarriesOverToTheNextOpening) {
    TPipetteCheckLoginFm &setup = OpenSetup();
    TPipetteCheckFm &checkForm = *m_checkForm;
    bool ran = false;
    WhenModal<TPipetteCheckFm>([&](TPipetteCheckFm *form) {
        ran = true;
        // The first test volume printed in one burst, then half a line, then the window closes.
        balance.send("+     99.70 mg\r\n+     99.71 mg\r\n+     99.72 mg\r\n+     55");
        ASSERT_TRUE(Reach(form, [&] { return form->rawModel()->rowCount() == 3; }));
        // A condition that is never true just lets events run for 100 ms, showing that the partial
        // line still books nothing.
        WaitFor([] { return false; }, 100);
        EXPECT_EQ(form->rawModel()->rowCount(), 3);
        EXPECT_TRUE(form->instructionsLabel()->text().startsWith("Next test volume: Pipette 200 \u00b5l with "
                                                                   "channel 1 (measurement 1)."))
            << form->instructionsLabel()->text().toStdString();
        SaveScreenshot(form, "check-window-next-volume");
        // In connected mode the next volume appears in the instructions, not in a box, so no
        // message is recorded.
        form->continueLaterButton()->click();
    });
    setup.StartOrContinueCheckButtonClick();
    ASSERT_TRUE(ran);
    // With a balance connected the next test volume is said in the window, without a box.
    EXPECT_EQ(messages.seen, QStringList());

    // While the window is closed the balance finishes the half line and prints another.
    balance.send(".55 mg\r\n+     66.66 mg\r\n");
    WaitFor([] { return false; }, 100);
    messages.seen.clear();
    setup.FormShow(pipette, f.departmentId());
    ASSERT_EQ(setup.startButton()->text(), "Continue check");
    setup.temperatureEdit()->setText("21.5");
    setup.pressureEdit()->setText("965");
    setup.humidityEdit()->setText("45");
    setup.passwordEdit()->setText("admin");
    ran = false;
    bool reportShown = false;
    // Replaces the report display to check that the port is already closed and that a line printed
    // then raises nothing.
    checkForm.ShowCheckReport = [&](int, int) {
        reportShown = true;
        EXPECT_FALSE(checkForm.ComPort1()->IsOpen()) << "the port closes before the report opens";
        // A balance that keeps printing raises nothing over the report.
        balance.send("+    199.99 mg\r\n");
        WaitFor([] { return false; }, 100);
    };
    WhenModal<TPipetteCheckFm>([&](TPipetteCheckFm *form) {
        ran = true;
        EXPECT_EQ(form->rawModel()->rowCount(), 3);
        balance.send("+    199.40 mg\r\n+    199.41 mg\r\n+    199.42 mg\r\n");
        // The three 200 µl weighings complete the check.
        ASSERT_TRUE(Reach(form, [&] { return form->run()->finished; }));
        form->finishButton()->click();
    });
    setup.StartOrContinueCheckButtonClick();
    ASSERT_TRUE(ran) << messages.texts.join('|').toStdString();
    EXPECT_TRUE(reportShown);
    EXPECT_TRUE(messages.seen.isEmpty()) << messages.seen.join('|').toStdString();
    EXPECT_EQ(StoredRaw(), QStringList({"1/1 +     99.70 mg", "1/2 +     99.71 mg", "1/3 +     99.72 mg",
                                        "2/1 +    199.40 mg", "2/2 +    199.41 mg", "2/3 +    199.42 mg"}));
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT fk_check_status FROM pipette_check").toInt(), 3);
}

TEST_P(ConnectedCheckTest, ALockedDatabaseIsReportedAndTheCheckStaysAtTheSameWeighing) {
    // Another workstation holds the database while the balance prints: the whole file, or on the
    // server the table of the weighings.
    const bool server = GetParam() == Engine::PostgreSQL;
    // A 100 ms lock wait makes the save fail quickly instead of blocking the window.
    Sql::Exec(f.db(), server ? "SET lock_timeout = '100ms'" : "PRAGMA busy_timeout = 100");
    // A second connection to the fixture database stands for the other workstation.
    QSqlDatabase other = Database::Open(f.fileName(), "other-workstation");
    TPipetteCheckLoginFm &setup = OpenSetup();
    bool ran = false;
    WhenModal<TPipetteCheckFm>([&](TPipetteCheckFm *form) {
        ran = true;
        if (server) {
            ASSERT_TRUE(other.transaction());
            Sql::Exec(other, "LOCK TABLE raw_data IN EXCLUSIVE MODE");
        } else {
            Sql::Exec(other, "BEGIN EXCLUSIVE");
        }
        balance.send("+     99.70 mg\r\n");
        ASSERT_TRUE(Reach(form, [&] { return !messages.texts.isEmpty(); }));
        ASSERT_EQ(messages.texts.size(), 1);
        if (server) {
            EXPECT_TRUE(messages.texts.at(0).contains("lock timeout")) << messages.texts.at(0).toStdString();
        } else {
            EXPECT_EQ(messages.texts.at(0), "error: Another workstation is saving to the database just now, so "
                                            "this action was not saved. Wait a moment and try again.\n\nDetails: "
                                            "database is locked");
        }
        // The failed save leaves the measurement index at 0, and 99.70 is lost for good.
        EXPECT_EQ(form->run()->m, 0);
        if (server)
            other.rollback();
        else
            Sql::Exec(other, "ROLLBACK");

        // The port goes on delivering, and the weighing is the same one again.
        balance.send("+     99.71 mg\r\n");
        // After the lock is released the next line is booked as measurement 1 again.
        ASSERT_TRUE(Reach(form, [&] { return form->rawModel()->rowCount() == 1; }));
        EXPECT_EQ(form->run()->m, 1);
        form->commentEdit()->setText("stopped");
        // Cancelling with a weighing needs a comment, and the queued answer confirms the cancel
        // question.
        messages.answers = {true};
        form->cancelCheckButton()->click();
    });
    setup.StartOrContinueCheckButtonClick();
    ASSERT_TRUE(ran);
    EXPECT_EQ(StoredRaw(), QStringList{"1/1 +     99.71 mg"});
    other = QSqlDatabase();
    Database::Close("other-workstation");
}

TEST_P(ConnectedCheckTest, LinesPrintedWhileAQuestionIsOpenAreNotBookedAndEachWeighingKeepsItsArrival) {
    // A fixed clock so the stored timestamps can be compared exactly.
    FixedClock clock(QDateTime(QDate(2026, 3, 10), QTime(14, 30, 0)));
    Services::setClock(&clock);
    TPipetteCheckLoginFm &setup = OpenSetup();
    bool ran = false;
    WhenModal<TPipetteCheckFm>([&](TPipetteCheckFm *form) {
        ran = true;
        // A weighing far above the 100 ul test volume: the window asks, and while the question
        // is open the balance prints twice more and a minute passes.
        messages.whileAsked = [&] {
            clock.set(QDateTime(QDate(2026, 3, 10), QTime(14, 30, 20)));
            balance.send("+     99.71 mg\r\n");
            WaitFor([] { return false; }, 150);
            balance.send("+     99.72 mg\r\n");
            WaitFor([] { return false; }, 150);
            clock.set(QDateTime(QDate(2026, 3, 10), QTime(14, 31, 0)));
        };
        // Choice 0 accepts the large weighing, so it is stored as measurement 1.
        messages.choices = {0};
        balance.send("+    199.70 mg\r\n");
        ASSERT_TRUE(Reach(form, [&] { return messages.texts.size() >= 3; }));
        messages.whileAsked = nullptr;
        WaitFor([] { return false; }, 100);
        EXPECT_EQ(form->rawModel()->rowCount(), 1);
        // A balance sending UTF-8 (or on wrong settings) is refused, its sign not dropped.
        balance.send("\xE2\x88\x92" "100.21 mg\r\n");
        ASSERT_TRUE(Reach(form, [&] { return messages.texts.size() >= 4; }));
        balance.send("+     99.73 mg\r\n");
        ASSERT_TRUE(Reach(form, [&] { return form->rawModel()->rowCount() == 2; }));
        form->commentEdit()->setText("stopped");
        messages.answers = {true};
        form->cancelCheckButton()->click();
    });
    setup.StartOrContinueCheckButtonClick();
    ASSERT_TRUE(ran);
    ASSERT_GE(messages.texts.size(), 4);
    EXPECT_TRUE(messages.texts.at(0).startsWith("choice: The weighing '+    199.70 mg' gives "))
        << messages.texts.at(0).toStdString();
    // The two lines sent during the question and the non-text line are each refused with their own
    // message and booked nowhere.
    EXPECT_EQ(messages.texts.mid(1, 3),
              QStringList({"The balance sent '+     99.71 mg' while a message was open; it was not taken. Print the "
                           "weighing again.",
                           "The balance sent '+     99.72 mg' while a message was open; it was not taken. Print the "
                           "weighing again.",
                           "The balance sent characters that are not plain text ('\\xE2\\x88\\x92100.21 mg'); the "
                           "line was not taken. Check that the serial settings of the balance in Volumetra (baud "
                           "rate, data bits, parity) match the balance's, and print again."}));
    // Only the accepted weighing and the next plain line are stored.
    EXPECT_EQ(StoredRaw(), QStringList({"1/1 +    199.70 mg", "1/2 +     99.73 mg"}));
    const RecordSet raw = RecordSet::Load(f.db(), "SELECT \"timestamp\" FROM raw_data ORDER BY id");
    EXPECT_EQ(raw.value(0, 0).toString(), "2026-03-10 14:30:00.000") << "the time it arrived, not the answer's";
    // The second weighing arrived after the clock had moved on a minute, and that later time is
    // stored.
    EXPECT_EQ(raw.value(1, 0).toString(), "2026-03-10 14:31:00.000");
    // The fixed clock lives on this test's stack, so the service is reset before it goes.
    Services::setClock(nullptr);
}
