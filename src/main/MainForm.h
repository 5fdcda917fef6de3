// The main window: the current department's pipettes with validity and due dates, the filter,
// the selected pipette's details, and the starting point of everything else.
#pragma once

#include "online/UrlOpener.h"

#include <QImage>
#include <QMainWindow>
#include <functional>

class FilterBar;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class PipetteFilterModel;
class PipetteOverviewModel;
class ProgramUpdateCheck;
class TAboutFm;
class TProgramUpdateFm;
class TRemoteSupportFm;
class TAdminPasswordFm;
class TDepartmentSelectionFm;
class TPasswordChangeFm;
class Tdp;
struct Globals;

class TMainFm : public QMainWindow {
    Q_OBJECT
public:
    // The size the window opens at without stored geometry, where the screen has room for it.
    static constexpr QSize DesignedSize{1360, 820};

    TMainFm(Tdp &dp, Globals &globals, QWidget *parent = nullptr);
    ~TMainFm() override;

    int CurrentDepartmentId() const { return m_currentDepartmentId; }
    const QString &CurrentDepartmentName() const { return m_currentDepartmentName; }
    const QImage &DepartmentLogo() const { return m_departmentLogo; }
    int SelectedPipetteId() const { return m_selectedPipetteId; }

    // Window geometry from the settings file.
    void FormCreate();
    // Title, version and the day's update check, when the window is first shown.
    void FormShow();
    // The notice beside the version, from what the update check knows now.
    void UpdateVersionStatus();
    // Offers the program update while one is available; its OK ends the program.
    void VersionStatusLabelClick();
    // Everything the window does each time it becomes active.
    void FormActivate();
    void UpdateDepartmentInfo();
    void UpdatePipetteGrid();
    void UpdatePipetteDetails();
    // Writes geometry and department to the settings file.
    void FormDestroy();

    // The windows of later subsystems hook in here; a button without its action stays disabled.
    enum class Action { Check, Reports, History, Administration, Print, Export, RemoteSupport, About };
    void setAction(Action action, std::function<void()> handler);

    QTableView *pipettesGrid() const { return m_grid; }
    PipetteOverviewModel *overviewModel() const { return m_model; }
    PipetteFilterModel *filterModel() const { return m_filter; }
    TDepartmentSelectionFm *departmentSelectionForm() const { return m_departmentSelection; }
    TAdminPasswordFm *adminPasswordForm() const { return m_adminPassword; }
    TPasswordChangeFm *passwordChangeForm() const { return m_passwordChange; }
    ProgramUpdateCheck *updateCheck() const { return m_updateCheck; }
    TProgramUpdateFm *programUpdateForm() const { return m_programUpdate; }
    TRemoteSupportFm *remoteSupportForm() const { return m_remoteSupport; }
    TAboutFm *aboutForm() const { return m_about; }
    // How the user manual reaches the desktop's browser; tests record it instead.
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    // Help > User manual and F1: the manual's first page in the desktop's browser.
    void UserManualMenuItemClick();

    void SwitchDepartmentButtonClick();
    void ChangePasswordButtonClick();
    void FilterEditChange(const QString &text);

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void BuildWindow();
    void pipetteQueryAfterScroll();
    // Enter or a double-click on a pipette: its check reports.
    void OpenSelectedPipette();
    QPushButton *actionButton(Action action) const;

    Tdp &m_dp;
    Globals &m_globals;
    bool m_passwordUnsetShown = false; // said once per run on a data directory that cannot be written
    bool m_firstActivation = true;
    bool m_activating = false;
    bool m_activationDue = true;
    bool m_destroyed = false;
    int m_currentDepartmentId = -1;
    QString m_currentDepartmentName;
    QImage m_departmentLogo;
    int m_selectedPipetteId = -1;
    std::function<void()> m_actions[8];
    bool m_columnsSized = false;
    QPair<int, bool> m_sizedFor;

    PipetteOverviewModel *m_model;
    PipetteFilterModel *m_filter;
    QTableView *m_grid = nullptr;
    QLabel *m_departmentLabel = nullptr;
    QLabel *m_versionLabel = nullptr;
    QLabel *m_versionStatusLabel = nullptr;
    QLabel *m_logoLabel = nullptr;
    FilterBar *m_filterBar = nullptr;
    QLineEdit *m_filterEdit = nullptr;
    QCheckBox *m_activeCheckBox = nullptr;
    QPushButton *m_buttons[8] = {};
    QHash<QString, QLabel *> m_details;

    TDepartmentSelectionFm *m_departmentSelection;
    TAdminPasswordFm *m_adminPassword;
    TPasswordChangeFm *m_passwordChange;
    ProgramUpdateCheck *m_updateCheck;
    TProgramUpdateFm *m_programUpdate;
    TRemoteSupportFm *m_remoteSupport;
    TAboutFm *m_about;
    UrlOpener m_openUrl = DesktopUrlOpener();
};
