// The program's first minute: install directory, version file, settings file, data directory and
// the database gate. Windows stay out of it; the data-directory window is asked through a callback.
#pragma once

#include "base/Globals.h"

#include <functional>
#include <optional>

class Startup {
public:
    // Shows the data-directory window with the current directory; the confirmed text, or nothing
    // when the window was closed other than by OK.
    using DataDirPrompt = std::function<std::optional<QString>(const QString &currentDataDir)>;

    // Registers the climate sensor hub "usb"; 0 on success, else an error code with its text.
    using SensorHubRegistration = std::function<int(const Globals &globals, QString &error)>;

    Startup(Globals &globals, DataDirPrompt prompt, SensorHubRegistration registerHub = {})
        : m_globals(globals), m_prompt(std::move(prompt)), m_registerHub(std::move(registerHub)) {}

    // Everything from the install directory to a usable database, or to StartupCancelled.
    void InitGlobals(const QString &installDir);
    // True when the database file exists and has the current schema version or was upgraded to
    // it, with a backup before each step; every refusal is reported through the message service
    // and leaves the file untouched. A failed upgrade step sets StartupCancelled: the program ends.
    bool OpenDatabase();

    // Before the schema is read: names what is wrong with the database file (empty, not a
    // database, locked, damaged) and returns false; notes a data directory that cannot be written.
    bool CheckDatabaseFile();

    // Removes one trailing path separator, as the data-directory window does on OK.
    // A relative data directory taken against the install directory; an absolute one unchanged.
    static QString ResolveDataDir(const QString &installDir, const QString &dataDir);
    static QString StripTrailingSeparator(const QString &dir);

private:
    Globals &m_globals;
    DataDirPrompt m_prompt;
    SensorHubRegistration m_registerHub;
};
