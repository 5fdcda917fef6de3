// The main window on a fixture database, opened as the program opens it, with its report actions.
#pragma once

#include "FixtureDatabase.h"
#include "base/Globals.h"
#include "main/MainForm.h"
#include "main/MainWindowReports.h"

#include <memory>

struct OpenMainWindow {
    Globals globals;
    std::unique_ptr<TMainFm> window;
    std::unique_ptr<MainWindowReports> reports;

    explicit OpenMainWindow(FixtureDatabase &f) {
        globals.InstallDir = f.installDir() + "/";
        globals.ConfigFileName = globals.InstallDir + "config.txt";
        globals.ProgramTitle = "Volumetra 1.0.0";
        window = std::make_unique<TMainFm>(f.dp(), globals);
        reports = std::make_unique<MainWindowReports>(f.dp(), globals, *window);
        window->show();
        window->FormActivate();
    }
};
