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

#include "app/NumberText.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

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
        sim.start(QStringLiteral(VOLUMETRA_BUILD_DIR "/volumetra-balance-sim"), {"--format", "grams"});
        ASSERT_TRUE(sim.waitForReadyRead(5000));
        const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
        Sql::Exec(f.db(),
                  "UPDATE balance SET balance_connected = -1, Port = ?, Baud = '9600', Databits = '8', "
                  "Parity = 'NONE', Stopbit = '1', Receive = ?, units = 'g'",
                  {device, mode});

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

TEST_F(CheckWindowTest, TheSetUpShowsTheConversionFactorOnOpening) {
    TPipetteCheckFm checkForm(f.dp());
    TPipetteCheckLoginFm setup(f.dp(), globals, nullptr, &checkForm);
    setup.FormShow(pipette, f.departmentId());
    EXPECT_EQ(setup.findChild<QLabel *>("factorLabel")->text(), "0.0000") << "no environment yet";
    FillSetup(setup);
    EXPECT_EQ(setup.findChild<QLabel *>("factorLabel")->text(),
              NumberText::Plain(ConversionFactor::CalculateConversionFactor(21.5, 965, 45), 4));
    // Opened again for the next check, the environment starts afresh and so does its factor.
    setup.FormShow(pipette, f.departmentId());
    EXPECT_EQ(setup.findChild<QLabel *>("factorLabel")->text(), "0.0000");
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
