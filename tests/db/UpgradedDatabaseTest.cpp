// A laboratory's first-generation database, upgraded at start-up and then used as any other: the
// main window lists its pipettes, a check runs on an upgraded pipette and its report prints.
#include "LegacyDatabase.h"
#include "ModalHelper.h"
#include "Screenshot.h"
#include "TestMessageService.h"
#include "app/Startup.h"
#include "base/Clock.h"
#include "base/Services.h"
#include "check/PipetteCheckForm.h"
#include "check/PipetteCheckLoginForm.h"
#include "db/Database.h"
#include "db/Sql.h"
#include "db/dpDataModule.h"
#include "main/MainForm.h"
#include "main/PipetteOverviewModel.h"
#include "reports/PipetteCheckReport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(UpgradedDatabase, ARealisticFirstGenerationDatabaseIsUpgradedAndUsed) {
    QTemporaryDir dir;
    // The check below must find the balance's calibration (valid until 2014-01-10) still valid.
    FixedClock clock(QDateTime(QDate(2013, 11, 4), QTime(10, 15)));
    Services::setClock(&clock);
    const QString dataDir = dir.path() + "/data";
    LegacyDatabase::Realistic old;
    {
        LegacyDatabase legacy(dataDir);
        legacy.FillRealistic(3000);
        old = legacy.realistic();
    }
    QDir().mkpath(dir.path() + "/install");
    {
        QFile config(dir.path() + "/install/config.txt");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(("data.dir = " + dataDir + "\r\n").toLocal8Bit());
    }

    // Start-up upgrades it before anything else, without asking for another directory.
    Globals globals;
    Startup startup(globals, [](const QString &) -> std::optional<QString> { return std::nullopt; });
    startup.InitGlobals(dir.path() + "/install");
    ASSERT_FALSE(globals.StartupCancelled) << TestMessageService::instance().texts.join('|').toStdString();
    EXPECT_EQ(globals.DatabaseVersion, CurrentDatabaseVersion);
    EXPECT_EQ(QDir(dataDir + "/database_backup").entryList(QDir::Files).size(), CurrentDatabaseVersion - 1);
    globals.ProgramTitle = "Volumetra 1.0.0";

    Tdp dp(globals.DatabaseFileName, "upgraded");
    const QSqlDatabase db = dp.connection();
    EXPECT_EQ(Sql::Scalar(db, "PRAGMA integrity_check").toString(), "ok");
    EXPECT_FALSE(Sql::Exec(db, "PRAGMA foreign_key_check").next()) << "every reference points to a row";
    // No row is lost.
    EXPECT_EQ(Sql::Scalar(db, "SELECT COUNT(*) FROM pipette").toInt(), old.pipettes);
    EXPECT_EQ(Sql::Scalar(db, "SELECT COUNT(*) FROM pipette_check").toInt(), old.checks);
    EXPECT_EQ(Sql::Scalar(db, "SELECT COUNT(*) FROM pipette_check WHERE fk_check_status = 4").toInt(),
              old.failedChecks);
    EXPECT_EQ(Sql::Scalar(db, "SELECT COUNT(*) FROM channel_result").toInt(), old.results);
    EXPECT_EQ(Sql::Scalar(db, "SELECT COUNT(*) FROM raw_data").toInt(), old.weighings);
    EXPECT_EQ(Sql::Scalar(db, "SELECT COUNT(*) FROM raw_data WHERE mass_mg NOT BETWEEN 99.9 AND 100.1").toInt(), 0);
    EXPECT_EQ(Sql::Scalar(db, "SELECT COUNT(*) FROM department").toInt(), 3);
    EXPECT_EQ(Sql::Scalar(db, "SELECT COUNT(*) FROM balance_service").toInt(), 5);
    EXPECT_EQ(Sql::Scalar(db, "SELECT COUNT(*) FROM audit_trail").toInt(), 1) << "the preferences' entry is gone";
    for (int type = 1; type <= 4; ++type)
        EXPECT_EQ(Sql::Scalar(db, "SELECT COUNT(*) FROM pipette WHERE fk_pipette_type = ?", {type}).toInt(), 6);

    // The main window lists the first department's pipettes.
    TMainFm window(dp, globals);
    window.show();
    window.FormActivate();
    auto *grid = window.findChild<QTableView *>("pipettesGrid");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(window.CurrentDepartmentName(), "Chemistry");
    EXPECT_EQ(grid->model()->rowCount(), 8);
    QStringList names;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        names << grid->model()->index(row, PipetteOverviewModel::NameSerialNo).data().toString();
    EXPECT_TRUE(names.contains("P-001")) << names.join(',').toStdString();
    SaveScreenshot(&window, "upgraded-main-window");

    // "Check now" on the upgraded pipette P-001, through the set-up and the check window, by its
    // department's administrator, whose password came along from the old file.
    TestMessageService::instance().clear();
    TPipetteCheckFm checkForm(dp, &window);
    TPipetteCheckLoginFm setupForm(dp, globals, nullptr, &checkForm, &window);
    window.setAction(TMainFm::Action::Check, [&] {
        setupForm.Execute(window.SelectedPipetteId(), window.CurrentDepartmentId());
        window.UpdatePipetteGrid();
    });
    grid->selectRow(int(names.indexOf("P-001")));
    ASSERT_EQ(window.SelectedPipetteId(), old.pipette);
    int typed = 0;
    WhenModal<TPipetteCheckLoginFm>([&](TPipetteCheckLoginFm *setup) {
        setup->operatorCombo()->setCurrentIndex(setup->operatorCombo()->findData(old.admin));
        setup->tipsCombo()->setCurrentIndex(setup->tipsCombo()->findData(old.tip));
        setup->lotEdit()->setText("LOT-2013");
        setup->balanceCombo()->setCurrentIndex(setup->balanceCombo()->findData(old.balance));
        emit setup->balanceCombo()->activated(setup->balanceCombo()->currentIndex());
        setup->temperatureEdit()->setText("21.5");
        setup->pressureEdit()->setText("1013");
        setup->humidityEdit()->setText("45");
        setup->passwordEdit()->setText("admin");
        WhenModal<TPipetteCheckFm>([&](TPipetteCheckFm *form) {
            // The method's three test volumes of ten weighings each, moved from rows into columns.
            const double volumes[] = {100, 500, 1000};
            while (form->measurementEdit()->isEnabled() && typed < 40) {
                const double volume = volumes[std::min(typed / 10, 2)];
                form->measurementEdit()->setText(QString::number(volume * (0.998 + 0.0002 * (typed % 10)), 'f', 3));
                form->saveValueButton()->click();
                ++typed;
            }
            SaveScreenshot(form, "upgraded-check-window");
            form->finishButton()->click();
        });
        // The old balance has no readability entered: the operator confirms it for this check.
        TestMessageService::instance().answers = {true};
        setup->startButton()->click();
    });
    window.findChild<QPushButton *>("checkButton")->click();
    EXPECT_EQ(typed, 30) << TestMessageService::instance().texts.join('|').toStdString();
    const int checkId = Sql::Scalar(db, "SELECT MAX(id) FROM pipette_check").toInt();
    QSqlQuery row = Sql::Exec(db,
                              "SELECT fk_pipette, \"number\", fk_check_status, tip_lot_no FROM pipette_check "
                              "WHERE id = ?",
                              {checkId});
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.value(0).toInt(), old.pipette);
    EXPECT_EQ(row.value(1).toInt(),
              Sql::Scalar(db, "SELECT COUNT(*) FROM pipette_check WHERE fk_pipette = ?", {old.pipette}).toInt());
    EXPECT_EQ(row.value(2).toInt(), 3) << "passed";
    EXPECT_EQ(row.value(3).toString(), "LOT-2013");
    EXPECT_TRUE(Sql::Scalar(db, "SELECT balance_note FROM pipette_check WHERE id = ?", {checkId})
                    .toString()
                    .contains("has no readability entered"));
    // The overview shows the new check once the main window is back.
    bool listed = false;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        if (grid->model()->index(r, PipetteOverviewModel::NameSerialNo).data().toString() != "P-001")
            continue;
        listed = true;
        EXPECT_EQ(grid->model()->index(r, PipetteOverviewModel::LastResult).data().toString(), "Passed");
        EXPECT_EQ(grid->model()->index(r, PipetteOverviewModel::Validity).data().toString(), "Valid");
    }
    EXPECT_TRUE(listed);
    SaveScreenshot(&window, "upgraded-main-window-after-check");

    // Its summary report.
    PipetteCheckReport::Input in;
    in.pipetteId = old.pipette;
    in.checkId = checkId;
    in.departmentName = window.CurrentDepartmentName();
    in.location = dp.CurrentPreferences().location;
    in.programTitle = globals.ProgramTitle;
    in.reportLanguage = dp.CurrentPreferences().reportLanguage;
    PipetteCheckReport report(db, PipetteCheckReport::Kind::Summary, in);
    const QString pdf = dir.filePath("report.pdf");
    ASSERT_TRUE(report.SavePdf(pdf));
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    text.waitForFinished(30000);
    const QString page = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(page.contains("P-001")) << page.toStdString();
    EXPECT_TRUE(page.contains("Basel")) << page.toStdString();
    EXPECT_TRUE(page.contains("ISO 8655 100-1000")) << page.toStdString();
    if (!qEnvironmentVariableIsEmpty("VOLUMETRA_SCREENSHOTS"))
        QFile::copy(pdf, qEnvironmentVariable("VOLUMETRA_SCREENSHOTS") + "/upgraded-report.pdf");
    EXPECT_EQ(Sql::Scalar(db, "PRAGMA integrity_check").toString(), "ok");
    EXPECT_FALSE(Sql::Exec(db, "PRAGMA foreign_key_check").next());
    Services::setClock(nullptr);
}
