// The main window's reports: "Check history" of the selected pipette, "Print..." of the current
// department's due list and "Excel export" of the pipette list.
#pragma once

#include "reports/DueListReport.h"

#include <QObject>
#include <functional>

class TMainFm;
class TPipetteHistoryFm;
class Tdp;
struct Globals;

class MainWindowReports : public QObject {
    Q_OBJECT
public:
    // Connects the main window's buttons; the history window belongs to the main window.
    MainWindowReports(Tdp &dp, const Globals &globals, TMainFm &mainForm);

    void HistoryButtonClick();
    void PrintButtonClick();
    void ExportButtonClick();

    TPipetteHistoryFm *historyForm() const { return m_history; }
    // The due list; shown in the print preview unless a test replaces that.
    std::function<void(DueListReport &report)> ShowPreview;

private:
    Tdp &m_dp;
    const Globals &m_globals;
    TMainFm &m_main;
    TPipetteHistoryFm *m_history;
};
