// A laboratory sets itself up from a new, empty database through the program's screens, and an
// operator then checks a pipette.
#include "FixtureDatabase.h"
#include "Screenshot.h"
#include "TestMessageService.h"
#include "admin/AdministrationArea.h"
#include "admin/BalanceDetailForm.h"
#include "admin/BalanceMaintenancePanel.h"
#include "admin/BalanceServiceForm.h"
#include "admin/MasterDataDetailForm.h"
#include "admin/MasterDataListForm.h"
#include "admin/MethodDetailForm.h"
#include "admin/OperatorDetailForm.h"
#include "admin/PipetteDetailForm.h"
#include "check/CheckRun.h"
#include "check/CheckSetup.h"
#include "db/RecordSet.h"
#include "db/Sql.h"
#include "main/OperatorAccounts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMainWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QStringList &Texts() { return TestMessageService::instance().texts; }

void Type(TMasterDataDetailFm &form, const QString &column, const QString &text) {
    qobject_cast<QLineEdit *>(form.input(column))->setText(text);
}
} // namespace

TEST(SetUp, FromAnEmptyDatabaseToAPassedCheck) {
    FixtureDatabase f(false);
    ASSERT_FALSE(OperatorAccounts::SetAdministratorPassword(f.db(), "boss1", "boss1"));
    f.dp().LoadSettings();
    QMainWindow main;
    AdministrationArea area(f.dp(), &main);
    area.SetDepartment(f.departmentId());
    area.login().LoadSession(f.db(), f.departmentId());
    ASSERT_EQ(area.login().TryToLogin("boss1"), AdminLogin::Outcome::LoggedIn);

    // An operator.
    TOperatorDetailFm &op = *area.operatorDetailForm();
    op.FormShow(-1);
    op.visumEdit()->setText("LS");
    op.nameEdit()->setText("Lena Schmid");
    op.passwordEdit()->setText("lena1");
    op.repeatEdit()->setText("lena1");
    op.commentEdit()->setText("new operator");
    op.OkButtonClick();
    const int operatorId = op.recordId();
    ASSERT_GT(operatorId, 0) << Texts().join('|').toStdString();

    // A checking method: two volumes, five weighings each.
    TMethodDetailFm &method = *area.methodDetailForm();
    method.FormShow(-1);
    method.nameEdit()->setText("Variable 20-200");
    method.measurementsCombo()->setCurrentText("5");
    method.volumesCombo()->setCurrentText("2");
    const char *slotValues[2][3] = {{"20", "2.5", "1.5"}, {"200", "0.8", "0.3"}};
    for (int s = 0; s < 2; ++s) {
        method.volumeEdit(s)->setText(slotValues[s][0]);
        method.accuracyEdit(s)->setText(slotValues[s][1]);
        method.precisionEdit(s)->setText(slotValues[s][2]);
    }
    method.commentEdit()->setText("new method");
    method.OkButtonClick();
    ASSERT_GT(method.recordId(), 0) << Texts().join('|').toStdString();

    // A manual balance with its calibration service.
    TBalanceDetailFm &balance = *area.balanceDetailForm();
    balance.FormShow(-1);
    balance.edit("Typ")->setText("Analytical balance AX205");
    balance.edit("SerNr")->setText("B1234");
    // Fine enough for the method's test volumes: the check starts without asking about it.
    balance.edit("readability_mg")->setText("0.001");
    balance.commentEdit()->setText("new balance");
    balance.OkButtonClick();
    const int balanceId = balance.recordId();
    ASSERT_GT(balanceId, 0) << Texts().join('|').toStdString();
    TBalanceServiceFm &service = *area.balanceMaintenance()->serviceForm();
    service.FormShow(balanceId);
    service.typeCombo()->setCurrentText("Calibration service");
    service.daysEdit()->setText("365");
    service.commentEdit()->setText("calibrated");
    service.OkButtonClick();
    ASSERT_GT(service.newId(), 0) << Texts().join('|').toStdString();

    // Tips, an SOP, a laboratory and a manufacturer.
    const struct {
        const char *table;
        std::initializer_list<std::pair<const char *, const char *>> fields;
    } records[] = {{"tip", {{"Spitze", "Tipco"}, {"Type", "200 ul"}, {"KatNr", "T-200"}}},
                   {"sop", {{"name", "Gravimetric check"}, {"number", "SOP-14"}, {"version", "3"}}},
                   {"lab", {{"Labor", "Lab 1.04"}}},
                   {"manufacturer", {{"Producent", "Pipetta"}}}};
    for (const auto &r : records) {
        TMasterDataDetailFm &detail = *area.listForm(r.table)->detailForm();
        detail.FormShow(-1);
        for (const auto &[column, text] : r.fields)
            Type(detail, column, text);
        if (detail.commentEdit())
            detail.commentEdit()->setText("set-up");
        detail.OkButtonClick();
        ASSERT_GT(detail.recordId(), 0) << r.table << ": " << Texts().join('|').toStdString();
    }

    // The pipette.
    TPipetteDetailFm &pipette = *area.pipetteDetailForm();
    pipette.FormShow(-1);
    pipette.lookup("fk_manufacturer")->setCurrentText("Pipetta");
    pipette.lookup("fk_pipette_type")->setCurrentText("Variable");
    pipette.lookup("fk_method")->setCurrentText("Variable 20-200");
    pipette.lookup("fk_operator")->setCurrentText("LS");
    pipette.lookup("fk_lab")->setCurrentText("Lab 1.04");
    pipette.lookup("fk_sop")->setCurrentIndex(0);
    pipette.nameEdit()->setText("PA200-20511");
    pipette.inventoryEdit()->setText("QC-P-0002");
    pipette.volumeEdit()->setText("200");
    pipette.channelsCombo()->setCurrentText("1");
    pipette.intervalEdit()->setText("180");
    pipette.commentEdit()->setText("new pipette");
    pipette.OkButtonClick();
    const int pipetteId = pipette.recordId();
    ASSERT_GT(pipetteId, 0) << Texts().join('|').toStdString();

    // The operator checks it.
    QTemporaryDir config;
    CheckSetup setup(f.db(), ConfigFile(config.filePath("config.txt")));
    setup.FormShow(pipetteId, f.departmentId());
    setup.record.fk_operator = operatorId;
    setup.record.fk_tip = setup.tips.value(0).id;
    setup.UpdateBalanceInfo(balanceId);
    setup.UpdateConversionFactor("21", "970", "45");
    ASSERT_TRUE(setup.StartOrContinueCheck("lena1")) << Texts().join('|').toStdString();
    setup.session.ConversionFactor = 1.0;
    CheckRun run(f.db(), setup.session);
    run.Start();
    while (!run.finished)
        ASSERT_TRUE(run.SaveMeasurement(QString::number(run.volume[run.v] * (1 + 0.001 * (run.m - 2)), 'f', 3)));
    EXPECT_EQ(run.ResultText().text, "Passed.");
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT fk_check_status FROM pipette_check").toInt(), 3);
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM raw_data").toInt(), 10);
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT next_check_date FROM pipette").toString(), "2026-09-06 00:00:00.000");
}
