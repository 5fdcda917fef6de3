// The values that start-up settles once and the rest of the program reads for its whole run.
#pragma once

#include "ConfigFile.h"

#include <QString>

struct Globals {
    QString InstallDir; // directory of the program file, ending with "/"
    QString ConfigFileName;
    // Where a person's own values go when ConfigFileName cannot be written.
    QString UserConfigFileName;
    QString DataDir;
    QString DatabaseFileName;
    QString ProgramVersion;
    QString ProgramTitle;
    QString UpdateCheckUrl;
    QString RemoteSupportUrl;
    QString SensorHubAddress; // the hub that "usb" designates (config.txt sensor.hub)
    int DatabaseVersion = 0;
    // The data directory cannot be written (a read-only medium): look, but start no check.
    bool DataReadOnly = false;
    bool StartupCancelled = false;

    ConfigFile configFile() const { return ConfigFile(ConfigFileName, UserConfigFileName); }

    // Reads InstallDir + "bin/version.txt" into ProgramVersion and ProgramTitle; reports a missing
    // file or a missing part through the message service and leaves both empty.
    void LoadVersion();
};

// The schema version this program reads and writes.
constexpr int CurrentDatabaseVersion = 19;

// The program's global values, set by start-up.
Globals &AppGlobals();
