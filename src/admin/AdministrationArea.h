// Everything behind "Administration...": the login, the hub with its automatic logout, the
// master-data screens and the audit trail viewer, created once and kept for the whole run.
#pragma once

#include "AdminLogin.h"

#include <QObject>
#include <QVector>

class IdleMonitor;
class Tdp;
class TAdminLoginFm;
class TAdministrationFm;
class TAuditTrailFm;
class TMasterDataListFm;
class TMethodDetailFm;
class TBalanceDetailFm;
class BalanceMaintenancePanel;
class TPreferencesFm;
class TPipetteDetailFm;
class TOperatorDetailFm;
class TDepartmentDetailFm;

class AdministrationArea : public QObject {
    Q_OBJECT
public:
    AdministrationArea(Tdp &dp, QWidget *mainWindow, IdleMonitor *idle = nullptr);
    ~AdministrationArea() override;

    // The login for the department; with the right password, the hub until it closes.
    void Open(int departmentId, const QString &departmentName);
    // The department the screens work on; Open sets it.
    void SetDepartment(int departmentId) { m_departmentId = departmentId; }

    AdminLogin &login() { return m_login; }
    TAdminLoginFm *loginForm() const { return m_loginForm; }
    TAdministrationFm *hub() const { return m_hub; }
    TAuditTrailFm *auditTrailForm() const { return m_auditTrail; }
    TMasterDataListFm *listForm(const QString &table) const;
    TMethodDetailFm *methodDetailForm() const { return m_methodDetail; }
    TOperatorDetailFm *operatorDetailForm() const { return m_operatorDetail; }
    TDepartmentDetailFm *departmentDetailForm() const { return m_departmentDetail; }
    int departmentId() const { return m_departmentId; }
    TBalanceDetailFm *balanceDetailForm() const { return m_balanceDetail; }
    BalanceMaintenancePanel *balanceMaintenance() const { return m_balanceMaintenance; }
    TPreferencesFm *preferencesForm() const { return m_preferences; }
    TPipetteDetailFm *pipetteDetailForm() const { return m_pipetteDetail; }

private:
    Tdp &m_dp;
    AdminLogin m_login;
    IdleMonitor *m_idle;
    TAdminLoginFm *m_loginForm;
    TAdministrationFm *m_hub;
    TAuditTrailFm *m_auditTrail;
    QVector<TMasterDataListFm *> m_lists;
    TMethodDetailFm *m_methodDetail = nullptr;
    TOperatorDetailFm *m_operatorDetail = nullptr;
    TDepartmentDetailFm *m_departmentDetail = nullptr;
    int m_departmentId = -1;
    TBalanceDetailFm *m_balanceDetail = nullptr;
    BalanceMaintenancePanel *m_balanceMaintenance = nullptr;
    TPreferencesFm *m_preferences = nullptr;
    TPipetteDetailFm *m_pipetteDetail = nullptr;
};
