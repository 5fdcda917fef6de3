// The lower part of the balances screen: the service history of the selected balance and the
// button that enters a new service.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTableView;
class RecordSetModel;
class AdminLogin;
class Tdp;
class TBalanceServiceFm;

class BalanceMaintenancePanel : public QWidget {
    Q_OBJECT
public:
    BalanceMaintenancePanel(Tdp &dp, const AdminLogin &login, QWidget *parent = nullptr);

    // The selected balance changed (-1: none).
    void UpdateBalanceMaintenance(int balanceId, int selectServiceId = -1);
    void EnterServiceButtonClick();

    RecordSetModel *model() const { return m_model; }
    QTableView *grid() const { return m_grid; }
    QLabel *headingLabel() const { return m_heading; }
    QPushButton *enterServiceButton() const { return m_enterButton; }
    TBalanceServiceFm *serviceForm() const { return m_serviceForm; }

private:
    Tdp &m_dp;
    int m_balanceId = -1;
    QLabel *m_heading;
    QTableView *m_grid;
    RecordSetModel *m_model;
    QPushButton *m_enterButton;
    TBalanceServiceFm *m_serviceForm;
};
