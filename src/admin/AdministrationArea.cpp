#include "AdministrationArea.h"

#include "AdminLoginForm.h"
#include "AdministrationForm.h"
#include "AuditTrailForm.h"
#include "BalanceDetailForm.h"
#include "BalanceMaintenancePanel.h"
#include "DepartmentDetailForm.h"
#include "IdleMonitor.h"
#include "MasterData.h"
#include "MasterDataDetailForm.h"
#include "MasterDataListForm.h"
#include "MethodDetailForm.h"
#include "OperatorDetailForm.h"
#include "PipetteDetailForm.h"
#include "PreferencesForm.h"
#include "db/Sql.h"
#include "db/dpDataModule.h"

#include <QCheckBox>
#include <memory>

AdministrationArea::AdministrationArea(Tdp &dp, QWidget *mainWindow, IdleMonitor *idle)
    : QObject(mainWindow), m_dp(dp), m_idle(idle ? idle : new IdleMonitor(this)),
      m_loginForm(new TAdminLoginFm(dp, m_login, mainWindow)),
      m_hub(new TAdministrationFm(dp, *m_idle, mainWindow, mainWindow)), m_auditTrail(new TAuditTrailFm(dp, m_hub)) {
    m_auditTrail->DepartmentId = [this] { return m_departmentId; };
    const struct {
        MasterDataDefinition definition;
        const char *button;
    } screens[] = {{MasterData::Laboratories(), "labsButton"},
                   {MasterData::Manufacturers(), "manufacturersButton"},
                   {MasterData::Tips(), "tipsButton"},
                   {MasterData::Sops(), "sopsButton"}};
    for (const auto &s : screens) {
        auto *list = new TMasterDataListFm(dp, m_login, m_auditTrail, s.definition, m_hub);
        m_lists.append(list);
        m_hub->setScreen(s.button, [list] { list->Execute(); });
    }
    auto *methods = new TMasterDataListFm(dp, m_login, m_auditTrail, MasterData::Methods(), m_hub);
    m_methodDetail = new TMethodDetailFm(dp, m_login, methods);
    methods->setDetailOpener([this](int id) { return m_methodDetail->Execute(id); });
    m_lists.append(methods);
    m_hub->setScreen("methodsButton", [methods] { methods->Execute(); });

    const auto department = [this] { return m_departmentId; };
    auto *operators =
        new TMasterDataListFm(dp, m_login, m_auditTrail,
                              MasterData::Operators(department, [this] { return m_login.session().admin_id; }), m_hub);
    m_operatorDetail = new TOperatorDetailFm(dp, m_login, department, operators);
    operators->setDetailOpener([this](int id) { return m_operatorDetail->Execute(id); });
    m_lists.append(operators);
    m_hub->setScreen("operatorsButton", [operators] { operators->Execute(); });

    auto *departments = new TMasterDataListFm(dp, m_login, m_auditTrail, MasterData::Departments(department), m_hub);
    m_departmentDetail = new TDepartmentDetailFm(dp, m_login, department, departments);
    departments->setDetailOpener([this](int id) { return m_departmentDetail->Execute(id); });
    departments->setInitialSelection(department);
    m_lists.append(departments);
    m_hub->setScreen("departmentsButton", [this, departments] {
        departments->Execute();
        // A department renamed there shows its new name in the hub at once.
        m_hub->ShowDepartment(Sql::Scalar(m_dp.connection(),
                                          QStringLiteral("SELECT Deparment FROM department WHERE id = ?"),
                                          {m_departmentId})
                                  .toString());
    });

    auto *balances = new TMasterDataListFm(dp, m_login, m_auditTrail, MasterData::Balances(), m_hub);
    m_balanceDetail = new TBalanceDetailFm(dp, m_login, balances);
    balances->setDetailOpener([this](int id) { return m_balanceDetail->Execute(id); });
    m_balanceMaintenance = new BalanceMaintenancePanel(dp, m_login, balances);
    balances->setBelowList(m_balanceMaintenance,
                           [this](int id) { m_balanceMaintenance->UpdateBalanceMaintenance(id); });
    m_lists.append(balances);
    m_hub->setScreen("balancesButton", [balances] { balances->Execute(); });

    auto onlyActive = std::make_shared<bool>(false);
    auto *pipettes = new TMasterDataListFm(
        dp, m_login, m_auditTrail, MasterData::Pipettes(department, [onlyActive] { return *onlyActive; }), m_hub);
    pipettes->enableTextFilter(
        {QStringLiteral("ManufacturerDisplay"), QStringLiteral("name_serial_no"), QStringLiteral("inventory_no")},
        QStringLiteral("Active pipettes currently configured with an inactive method, operator, "
                       "lab or SOP are marked red."));
    QCheckBox *activeBox =
        pipettes->addOptionCheckBox(QStringLiteral("Show only active pipettes"), "activeCheckBox", false);
    connect(activeBox, &QCheckBox::toggled, this, [onlyActive](bool on) { *onlyActive = on; });
    m_pipetteDetail = new TPipetteDetailFm(dp, m_login, department, pipettes);
    pipettes->setDetailOpener([this](int id) { return m_pipetteDetail->Execute(id); });
    m_pipetteDetail->setQuickCreate(QStringLiteral("fk_manufacturer"), [this] {
        return listForm(QStringLiteral("manufacturer"))->detailForm()->Execute(-1);
    });
    m_pipetteDetail->setQuickCreate(QStringLiteral("fk_lab"),
                                    [this] { return listForm(QStringLiteral("lab"))->detailForm()->Execute(-1); });
    m_pipetteDetail->setQuickCreate(QStringLiteral("fk_sop"),
                                    [this] { return listForm(QStringLiteral("sop"))->detailForm()->Execute(-1); });
    m_pipetteDetail->setQuickCreate(QStringLiteral("fk_method"), [this] { return m_methodDetail->Execute(-1); });
    m_pipetteDetail->setQuickCreate(QStringLiteral("fk_operator"), [this] { return m_operatorDetail->Execute(-1); });
    m_lists.append(pipettes);
    m_hub->setScreen("pipettesButton", [pipettes] { pipettes->Execute(); });

    m_preferences = new TPreferencesFm(dp, m_login, m_auditTrail, department, m_hub);
    m_hub->setScreen("preferencesButton", [this] { m_preferences->Execute(); });
    m_hub->setScreen("auditTrailButton", [this] { m_auditTrail->ShowGlobalAuditTrail(); });
}

AdministrationArea::~AdministrationArea() = default;

TMasterDataListFm *AdministrationArea::listForm(const QString &table) const {
    for (TMasterDataListFm *list : m_lists)
        if (list->definition().table == table)
            return list;
    return nullptr;
}

void AdministrationArea::Open(int departmentId, const QString &departmentName) {
    m_departmentId = departmentId;
    if (m_loginForm->Execute(departmentId))
        m_hub->Execute(departmentName);
}
