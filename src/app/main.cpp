// Program entry: splash, start-up, data module, main window, message loop.
#include "DataDirForm.h"
#include "SplashForm.h"
#include "Startup.h"
#include "admin/AdministrationArea.h"
#include "admin/PreferencesForm.h"
#include "base/Globals.h"
#include "base/Services.h"
#include "check/PipetteCheckForm.h"
#include "check/PipetteCheckLoginForm.h"
#include "db/dpDataModule.h"
#include "instruments/YHttpHubClient.h"
#include "instruments/yocto_api.h"
#include "main/MainForm.h"
#include "main/MainWindowReports.h"
#include "reports/PipetteCheckReportsForm.h"
#include "widgets/QtMessageService.h"
#include "widgets/VolumetraApplication.h"
#include "widgets/WheelToArrowKeys.h"
#include "widgets/WindowFit.h"

#include <QTableView>
#include <memory>

int main(int argc, char *argv[]) {
    VolumetraApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Volumetra"));
    QtMessageService messages;
    Services::setMessages(&messages);
    WheelToArrowKeys wheel;
    app.installEventFilter(&wheel);
    WindowFit::Filter fitWindows;
    app.installEventFilter(&fitWindows);

    try {
        TSplashFm splash;
        splash.show();
        splash.repaint();
        QApplication::processEvents();

        Globals &globals = AppGlobals();
        TDataDirFm dataDirForm;
        std::unique_ptr<YoctoApi> sensors;
        Startup startup(
            globals, [&](const QString &dir) { return dataDirForm.Execute(dir); },
            [&](const Globals &g, QString &error) {
                sensors = std::make_unique<YoctoApi>(std::make_unique<YHttpHubClient>(g.SensorHubAddress));
                return sensors->RegisterSensorHub(QStringLiteral("usb"), error);
            });
        startup.InitGlobals(QApplication::applicationDirPath());
        if (globals.StartupCancelled)
            return 0;

        auto dp = std::make_unique<Tdp>(globals.DatabaseFileName, QStringLiteral("volumetra"), globals.DataReadOnly);
        TMainFm mainForm(*dp, globals);
        TPipetteCheckFm checkForm(*dp, &mainForm);
        TPipetteCheckLoginFm checkLoginForm(*dp, globals, sensors.get(), &checkForm, &mainForm);
        AdministrationArea administration(*dp, &mainForm);
        administration.preferencesForm()->setInstallDir(globals.InstallDir);
        mainForm.setAction(TMainFm::Action::Administration, [&] {
            administration.Open(mainForm.CurrentDepartmentId(), mainForm.CurrentDepartmentName());
            mainForm.UpdateDepartmentInfo();
            mainForm.UpdatePipetteGrid();
            mainForm.pipettesGrid()->setFocus();
        });
        TPipetteCheckReportsFm reports(
            *dp,
            [&] {
                PipetteCheckReport::Input in;
                in.departmentName = mainForm.CurrentDepartmentName();
                in.departmentLogo = mainForm.DepartmentLogo();
                in.location = dp->CurrentPreferences().location;
                in.programTitle = globals.ProgramTitle;
                in.reportLanguage = dp->CurrentPreferences().reportLanguage;
                return in;
            },
            &mainForm);
        mainForm.setAction(TMainFm::Action::Reports, [&] { reports.Execute(mainForm.SelectedPipetteId()); });
        MainWindowReports mainReports(*dp, globals, mainForm);
        // At the end of a check its summary is printed from the browser, which is not left open.
        checkForm.ShowCheckReport = [&](int pipetteId, int) {
            reports.Load(pipetteId);
            reports.PrintReport();
        };
        mainForm.setAction(TMainFm::Action::Check, [&] {
            checkLoginForm.Execute(mainForm.SelectedPipetteId(), mainForm.CurrentDepartmentId());
            mainForm.UpdatePipetteGrid();
        });
        splash.close();
        mainForm.show();
        return QApplication::exec();
    } catch (const std::exception &error) {
        // Errors before the message loop end the program, with the error shown.
        messages.ShowError(VolumetraApplication::ErrorText(error));
        return 1;
    }
}
