#include "MainWindowReports.h"

#include "base/Globals.h"
#include "db/dpDataModule.h"
#include "main/MainForm.h"
#include "reports/ExcelTools.h"
#include "reports/PipetteHistoryForm.h"
#include "reports/ReportPreview.h"

#include <QTableView>

MainWindowReports::MainWindowReports(Tdp &dp, const Globals &globals, TMainFm &mainForm)
    : QObject(&mainForm), m_dp(dp), m_globals(globals), m_main(mainForm) {
    m_history = new TPipetteHistoryFm(
        dp,
        [this] {
            PipetteHistoryReport::Input in;
            in.departmentName = m_main.CurrentDepartmentName();
            in.departmentLogo = m_main.DepartmentLogo();
            in.programTitle = m_globals.ProgramTitle;
            in.reportLanguage = m_dp.CurrentPreferences().reportLanguage;
            return in;
        },
        &mainForm);
    mainForm.setAction(TMainFm::Action::History, [this] { HistoryButtonClick(); });
    mainForm.setAction(TMainFm::Action::Print, [this] { PrintButtonClick(); });
    mainForm.setAction(TMainFm::Action::Export, [this] { ExportButtonClick(); });
}

void MainWindowReports::HistoryButtonClick() {
    if (m_main.SelectedPipetteId() >= 0)
        m_history->Execute(m_main.SelectedPipetteId());
}

void MainWindowReports::PrintButtonClick() {
    // The labels and the reminder limit as they are now: a change in the preferences shows in the
    // next printout.
    m_dp.LoadSettings();
    DueListReport::Input in;
    in.departmentId = m_main.CurrentDepartmentId();
    in.departmentName = m_main.CurrentDepartmentName();
    in.departmentLogo = m_main.DepartmentLogo();
    in.programTitle = m_globals.ProgramTitle;
    in.days = m_dp.CurrentPreferences().reminderLimit;
    in.reportLanguage = m_dp.CurrentPreferences().reportLanguage;
    DueListReport report(m_dp.connection(), in);
    if (ShowPreview)
        ShowPreview(report);
    else
        ReportPreview::Show(report, &m_main);
}

void MainWindowReports::ExportButtonClick() { ExcelTools::ExportGridToSpreadsheet(m_main.pipettesGrid()); }
