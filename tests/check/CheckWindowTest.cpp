#include "CheckFixture.h"
#include "FixtureDatabase.h"
#include "ModalHelper.h"
#include "PseudoTerminal.h"
#include "Screenshot.h"
#include "TestMessageService.h"
#include "app/Globals.h"
#include "app/RecordSetModel.h"
#include "check/CheckRun.h"
#include "check/ConversionFactor.h"
#include "check/PipetteCheckForm.h"
#include "check/PipetteCheckLoginForm.h"
#include "db/RecordSet.h"
#include "db/Sql.h"
#include "instruments/ComPort.h"
#include "instruments/SensorPoll.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <iostream>
#include <random>

namespace {
QStringList &Texts() { return TestMessageService::instance().texts; }

class CheckWindowTest : public testing::Test {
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
        sim.start(QStringLiteral(VOLUMETRA_BUILD_DIR "/volumetra-balance-sim"), {"--format", format});
        if (!sim.waitForReadyRead(5000))
            return QString();
        const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
        Sql::Exec(f.db(),
                  "UPDATE balance SET balance_connected = -1, Port = ?, Baud = '9600', Databits = '8', "
                  "Parity = 'NONE', Stopbit = '1', Receive = ?, units = ?",
                  {device, receive, units});
        return device;
    }

    // Fills the set-up window as an operator does.
    void FillSetup(TPipetteCheckLoginFm &setup) {
        setup.operatorCombo()->setCurrentIndex(setup.operatorCombo()->findData(f.adminId()));
        setup.tipsCombo()->setCurrentIndex(0);
        setup.lotEdit()->setText("LOT-7");
        setup.balanceCombo()->setCurrentIndex(setup.balanceCombo()->findData(f.balanceId()));
        emit setup.balanceCombo()->activated(setup.balanceCombo()->currentIndex());
        setup.temperatureEdit()->setText("21.5");
        setup.pressureEdit()->setText("965");
        setup.humidityEdit()->setText("45");
        setup.passwordEdit()->setText("admin");
    }

    // Every weighing of the check, its stored rows checked afterwards.
    void ExpectStoredCheck(int status, int weighings) {
        const RecordSet check = RecordSet::Load(f.db(), "SELECT * FROM pipette_check");
        ASSERT_EQ(check.rowCount(), 1);
        EXPECT_EQ(check.value(0, "fk_check_status").toInt(), status);
        EXPECT_EQ(check.value(0, "tip_lot_no").toString(), "LOT-7");
        EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM raw_data").toInt(), weighings);
        EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM channel_result").toInt(), 2);
    }
};
} // namespace

TEST_F(CheckWindowTest, AManualCheckTypedThroughTheWindows) {
    TPipetteCheckFm checkForm(f.dp());
    TPipetteCheckLoginFm setup(f.dp(), globals, nullptr, &checkForm);
    setup.FormShow(pipette, f.departmentId());
    setup.show();
    EXPECT_EQ(setup.startButton()->text(), "Start check now");
    FillSetup(setup);
    EXPECT_EQ(setup.findChild<QLabel *>("factorLabel")->text(),
              QString::number(ConversionFactor::CalculateConversionFactor(21.5, 965, 45), 'f', 4));
    EXPECT_EQ(setup.findChild<QLabel *>("sensorNameLabel")->text(),
              "No environment sensor configured for this balance. Manual entry of parameters.");
    SaveScreenshot(&setup, "check-setup");

    bool ran = false;
    WhenModal<TPipetteCheckFm>([&](TPipetteCheckFm *form) {
        ran = true;
        EXPECT_EQ(form->findChild<QLabel *>("modeLabel")->text(), "Manual (not connected)");
        EXPECT_FALSE(form->finishButton()->isEnabled());
        EXPECT_TRUE(form->continueLaterButton()->isEnabled());
        EXPECT_EQ(form->progressCell(0, 0)->text(), "100 \u00b5l");
        EXPECT_FALSE(form->saveValueButton()->isEnabled()) << "nothing to save yet";
        EXPECT_TRUE(form->progressCell(0, 2)->isHidden());
        const char *values[] = {"99.71", "99.68", "99.74", "199.40", "199.37", "199.45"};
        int n = 0;
        for (const char *value : values) {
            form->measurementEdit()->setText(value);
            if (n % 2 == 0)
                QTest::keyClick(form->measurementEdit(), Qt::Key_Return);
            else
                form->saveValueButton()->click();
            ++n;
            EXPECT_EQ(form->rawModel()->rowCount(), n);
            if (n == 1) {
                EXPECT_FALSE(form->continueLaterButton()->isEnabled()) << "not in the middle of a channel";
                EXPECT_EQ(form->resultLabel()->text(), "In progress.");
            }
            if (n == 3) {
                EXPECT_EQ(Texts(), QStringList{"Next test volume"});
                EXPECT_EQ(form->channelResultModel()->rowCount(), 2);
                EXPECT_EQ(form->channelResultModel()->index(1, 8).data().toString(), "In progress");
            }
        }
        EXPECT_EQ(form->measurementEdit()->text(), "Finished");
        EXPECT_FALSE(form->measurementEdit()->isEnabled());
        EXPECT_EQ(form->resultLabel()->text(), "Passed.");
        EXPECT_EQ(form->channelResultModel()->index(1, 8).data().toString(), "Passed");
        EXPECT_TRUE(form->finishButton()->isEnabled());
        EXPECT_FALSE(form->cancelCheckButton()->isEnabled());
        EXPECT_EQ(form->rawModel()->index(0, 4).data().toString(), "99.71");
        form->commentEdit()->setText("  routine check ");
        SaveScreenshot(form, "check-window");
        form->finishButton()->click();
    });
    setup.StartOrContinueCheckButtonClick();
    ASSERT_TRUE(ran);
    ExpectStoredCheck(3, 6);
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT notes FROM pipette_check").toString(), "routine check");
    const RecordSet raw = RecordSet::Load(f.db(), "SELECT * FROM raw_data ORDER BY id");
    EXPECT_EQ(raw.value(0, "mass_raw").toString(), "99.71");
    EXPECT_DOUBLE_EQ(raw.value(0, "mass_mg").toDouble(), 99.71);
    EXPECT_DOUBLE_EQ(raw.value(0, "temperature").toDouble(), 21.5);
    EXPECT_DOUBLE_EQ(raw.value(0, "pressure").toDouble(), 965);
    EXPECT_DOUBLE_EQ(raw.value(0, "humidity").toDouble(), 45);
    EXPECT_DOUBLE_EQ(raw.value(0, "volume_ul").toDouble(), 99.71 * raw.value(0, "conversion_factor").toDouble());
    EXPECT_EQ(globals.configFile().ReadConfigFileValue("operator.id", ""), QString::number(f.adminId()));
}

TEST_F(CheckWindowTest, AConnectedCheckFedByTheBalanceSimulator) {
    for (const char *mode : {"TERM", "RAW"}) {
        Sql::Exec(f.db(), "DELETE FROM raw_data");
        Sql::Exec(f.db(), "DELETE FROM channel_result");
        Sql::Exec(f.db(), "DELETE FROM pipette_check");
        QProcess sim;
        const QString device = ConnectBalanceSimulator(sim, "grams", mode, "g");
        ASSERT_FALSE(device.isEmpty());

        TPipetteCheckFm checkForm(f.dp());
        TPipetteCheckLoginFm setup(f.dp(), globals, nullptr, &checkForm);
        setup.FormShow(pipette, f.departmentId());
        FillSetup(setup);
        bool ran = false;
        WhenModal<TPipetteCheckFm>([&](TPipetteCheckFm *form) {
            ran = true;
            EXPECT_EQ(form->findChild<QLabel *>("modeLabel")->text(), "Automatic (connected on " + device + ")");
            EXPECT_FALSE(form->measurementEdit()->isEnabled());
            EXPECT_TRUE(form->saveValueButton()->isHidden());
            EXPECT_TRUE(form->instructionsLabel()->text().endsWith(
                "Press the print button on the balance to send the weighing value to Volumetra."));
            for (int i = 0; i < 6; ++i) {
                // Grams, as the balance is set up; a value every moment.
                sim.write(QByteArray::number(i < 3 ? 99.7 : 199.4, 'f', 2) + "\n");
                ASSERT_TRUE(WaitFor([&] { return form->rawModel()->rowCount() == i + 1; }, 3000))
                    << mode << " weighing " << i + 1;
            }
            EXPECT_TRUE(form->run()->finished);
            form->finishButton()->click();
        });
        setup.StartOrContinueCheckButtonClick();
        ASSERT_TRUE(ran) << mode;
        ExpectStoredCheck(3, 6);
        const RecordSet raw = RecordSet::Load(f.db(), "SELECT * FROM raw_data ORDER BY id");
        EXPECT_EQ(raw.value(0, "mass_raw").toString(), "+    0.09970 g") << mode;
        EXPECT_DOUBLE_EQ(raw.value(0, "mass_mg").toDouble(), 99.7) << mode;
        EXPECT_FALSE(checkForm.ComPort1()->IsOpen());
        sim.closeWriteChannel();
        sim.waitForFinished(3000);
    }
}

TEST_F(CheckWindowTest, AnUnopenablePortClosesTheCheckWindow) {
    Sql::Exec(f.db(), "UPDATE balance SET balance_connected = -1, Port = '/dev/volumetra-missing', Receive = 'TERM'");
    TPipetteCheckFm checkForm(f.dp());
    TPipetteCheckLoginFm setup(f.dp(), globals, nullptr, &checkForm);
    setup.FormShow(pipette, f.departmentId());
    FillSetup(setup);
    setup.StartOrContinueCheckButtonClick();
    ASSERT_FALSE(Texts().isEmpty());
    EXPECT_TRUE(Texts().last().startsWith("EComError: TCOMPORT : cannot open /dev/volumetra-missing\n"));
    // The check stays in progress without channel results and is continued next time.
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT fk_check_status FROM pipette_check").toInt(), 1);
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM channel_result").toInt(), 0);
    setup.FormShow(pipette, f.departmentId());
    EXPECT_EQ(setup.startButton()->text(), "Continue check");
    EXPECT_FALSE(setup.operatorCombo()->isEnabled());
    EXPECT_EQ(setup.operatorCombo()->currentData().toInt(), f.adminId());
}

TEST_F(CheckWindowTest, SensorBalanceLocksTheEnvironment) {
    Sql::Exec(f.db(), "UPDATE balance SET fk_env_sensor = 1");
    TPipetteCheckFm checkForm(f.dp());
    TPipetteCheckLoginFm setup(f.dp(), globals, nullptr, &checkForm);
    setup.FormShow(pipette, f.departmentId());
    setup.balanceCombo()->setCurrentIndex(setup.balanceCombo()->findData(f.balanceId()));
    emit setup.balanceCombo()->activated(setup.balanceCombo()->currentIndex());
    EXPECT_TRUE(setup.temperatureEdit()->isReadOnly());
    EXPECT_EQ(setup.findChild<QLabel *>("sensorNameLabel")->text(), "Yocto-Meteo");
    EXPECT_EQ(setup.findChild<QLabel *>("statusLabel")->text(), "Connecting...");
    EXPECT_TRUE(setup.sensorPoll()->isPolling());
    setup.sensorPoll()->Tick();
    EXPECT_EQ(setup.findChild<QLabel *>("statusLabel")->text(), "No sensor connected or sensor is offline.");
    setup.reject();
    EXPECT_FALSE(setup.sensorPoll()->isPolling());
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM pipette_check").toInt(), 0) << "closing stores nothing";
}

// The check window with the balance simulator, killed at random moments while weighings arrive
// (in the middle of a save as well) and started again until the check is done: every weighing the
// window showed is stored, and every start shows the weighing after the last stored one.
TEST_F(CheckWindowTest, KilledAgainAndAgainWhileTheBalanceSendsTheWindowLosesNothing) {
    QProcess sim;
    ASSERT_FALSE(ConnectBalanceSimulator(sim, "plain", "TERM", "mg").isEmpty());
    const int N = 4, K = 3, V = 2;
    const int killed = f.AddPipetteWithMethod("KW-1", f.AddMethod("N4V2", N, {{100, 5, 5}, {200, 5, 5}}), K);
    const QString stored = QStringLiteral("SELECT count(*) FROM raw_data");
    std::mt19937 random(1212);
    int kills = 0, lost = 0, resumed = 0, runs = 0;
    for (bool finished = false; !finished;) {
        ASSERT_LT(runs, 100) << "the check never finished";
        const int before = Sql::Scalar(f.db(), stored).toInt();
        QProcess window;
        window.start(QStringLiteral(VOLUMETRA_BUILD_DIR "/tests/check_window_helper"),
                     {f.fileName(), f.installDir(), QString::number(killed), QString::number(f.departmentId()),
                      QString::number(f.adminId()), QString::number(f.tipId()), QString::number(f.balanceId()),
                      FixtureDatabase::Now().addSecs(600 * ++runs).toString(Qt::ISODate)});
        QString line;
        for (int wait = 0; wait < 100 && !(line = NextLine(window, 200)).startsWith("at "); ++wait)
            ;
        ASSERT_TRUE(line.startsWith("at ")) << line.toStdString() << window.readAllStandardError().toStdString();
        const QString expected = QString("at %1 %2 %3").arg(before / (N * K)).arg(before / N % K).arg(before % N);
        resumed += line == expected ? 1 : 0;
        EXPECT_EQ(line, expected) << "run " << runs << " after " << before << " weighings";
        // A few weighings arrive and are shown; the last one is cut off at any moment.
        int reported = before;
        const int sends = std::uniform_int_distribution<int>(0, 2)(random);
        for (int i = 0; i < sends && !finished; ++i) {
            sim.write("100\n");
            sim.waitForBytesWritten(1000);
            while (!finished && (line = NextLine(window, 3000)).startsWith("saved ")) {
                reported = line.mid(6).toInt();
                if (reported > before + i)
                    break;
            }
            finished = finished || line == "finished";
        }
        if (!finished) {
            sim.write("100\n");
            sim.waitForBytesWritten(1000);
            window.waitForFinished(std::uniform_int_distribution<int>(0, 30)(random));
        }
        if (window.state() != QProcess::NotRunning) {
            window.kill();
            ++kills;
        }
        window.waitForFinished(5000);
        for (const QByteArray &rest : window.readAllStandardOutput().split('\n')) {
            if (rest.startsWith("saved "))
                reported = rest.mid(6).trimmed().toInt();
            finished = finished || rest.trimmed() == "finished";
        }
        lost += std::max(0, reported - Sql::Scalar(f.db(), stored).toInt());
        // Killed after its last weighing but before it said so, the check is finished all the same.
        finished = Sql::Scalar(f.db(), "SELECT fk_check_status FROM pipette_check").toInt() >= 3;
    }
    EXPECT_EQ(Sql::Scalar(f.db(), stored).toInt(), N * K * V);
    EXPECT_GE(Sql::Scalar(f.db(), "SELECT fk_check_status FROM pipette_check").toInt(), 3);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(resumed, runs);
    EXPECT_GE(kills, 5);
    std::cout << "[ figures  ] window: kills " << kills << ", runs " << runs << ", weighings lost " << lost
              << ", resumed correctly " << resumed << " of " << runs << std::endl;
    sim.closeWriteChannel();
    sim.waitForFinished(3000);
}

TEST_F(CheckWindowTest, NoCheckStartsFromAReadOnlyDataDirectory) {
    globals.DataReadOnly = true;
    globals.DataDir = f.dataDir();
    TPipetteCheckFm checkForm(f.dp());
    TPipetteCheckLoginFm setup(f.dp(), globals, nullptr, &checkForm);
    setup.Execute(pipette, f.departmentId()); // returns at once: no modal window opens
    EXPECT_EQ(Texts(), QStringList{"The data directory " + f.dataDir() +
                                   " cannot be written: no check can be started on this workstation."});
    EXPECT_FALSE(setup.isVisible());
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM pipette_check").toInt(), 0);
}

// The open check window keeps its claim alive; when another workstation has taken the check over
// meanwhile (this one was cut off beyond its lease), the window saves nothing more and can only be
// closed, leaving the other's claim alone.
TEST_F(CheckWindowTest, TheWindowRenewsItsClaimAndStopsWhenItWasTakenOver) {
    TPipetteCheckFm checkForm(f.dp());
    TPipetteCheckLoginFm setup(f.dp(), globals, nullptr, &checkForm);
    setup.FormShow(pipette, f.departmentId());
    FillSetup(setup);
    bool ran = false;
    WhenModal<TPipetteCheckFm>([&](TPipetteCheckFm *form) {
        ran = true;
        auto until = [&] { return Sql::Scalar(f.db(), "SELECT claim_until FROM pipette_check").toString(); };
        EXPECT_EQ(until(), "2026-03-10 14:32:00.000");
        f.clock().set(FixtureDatabase::Now().addSecs(100));
        form->claimTimerTimer();
        EXPECT_EQ(until(), "2026-03-10 14:33:40.000");

        Sql::Exec(f.db(), "UPDATE pipette_check SET claim_workstation = 'LAB-B', claim_token = 'other', "
                          "claim_since = '2026-03-10 14:35:00.000', claim_until = '2026-03-10 14:37:00.000'");
        Texts().clear();
        form->claimTimerTimer();
        EXPECT_EQ(Texts(), QStringList{"This check is in progress on LAB-B since 3/10/26 2:35 PM.\nIt can be "
                                       "continued here when it is closed there, or from 3/10/26 2:37 PM if Volumetra "
                                       "has ended there without closing it.\nNothing more is saved in this window; "
                                       "please close it."});
        EXPECT_FALSE(form->cancelCheckButton()->isEnabled());
        EXPECT_TRUE(form->continueLaterButton()->isEnabled());
        form->measurementEdit()->setText("99.7");
        form->saveValueButton()->click();
        EXPECT_EQ(form->rawModel()->rowCount(), 0);
        form->continueLaterButton()->click();
    });
    setup.StartOrContinueCheckButtonClick();
    ASSERT_TRUE(ran);
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM raw_data").toInt(), 0);
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM channel_result").toInt(), 1) << "the other's row stays";
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT claim_token FROM pipette_check").toString(), "other");
}
