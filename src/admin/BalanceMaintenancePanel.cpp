/*
 * Shows the service history of one balance in a grid and lets the user add an entry through the
 * service dialog. UpdateBalanceMaintenance is the entry point: it stores the balance id, sets the
 * heading and the button state, loads the rows and picks the row to select.
 * EnterServiceButtonClick runs the dialog for the stored id. When the dialog returns a new entry,
 * it calls UpdateBalanceMaintenance again so that entry is loaded and selected. The dialog is
 * built once in the constructor and reused for every entry.
 */
#include "BalanceMaintenancePanel.h"

#include "BalanceServiceForm.h"
#include "MasterData.h"
#include "db/Sql.h"
#include "db/dpDataModule.h"
#include "reports/ExcelTools.h"
#include "widgets/GridColumns.h"
#include "widgets/GridParts.h"
#include "widgets/RecordSetModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// The grid model and the service dialog are created here with this panel as parent, so both live
// as long as the panel; the grid itself is built from the model in the body.
BalanceMaintenancePanel::BalanceMaintenancePanel(Tdp &dp, const AdminLogin &login, QWidget *parent)
    : QWidget(parent), m_dp(dp),
      m_model(new RecordSetModel({{QStringLiteral("ID"), QStringLiteral("balance_service_id"), true},
                                  {QStringLiteral("Date of service"), QStringLiteral("PrufDatumDisplay"), false},
                                  {QStringLiteral("Type of service"), QStringLiteral("service_type_name"), false},
                                  {QStringLiteral("Next service"), QStringLiteral("DatumBisDisplay"), false},
                                  {QStringLiteral("Notes"), QStringLiteral("notes"), false}},
                                 this)),
      m_serviceForm(new TBalanceServiceFm(dp, login, this)) {
    setObjectName(QStringLiteral("balanceMaintenancePanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("maintenanceHeading"));
    QFont bold = m_heading->font();
    bold.setBold(true);
    m_heading->setFont(bold);
    layout->addWidget(m_heading);
    m_grid = GridParts::NewGrid(m_model, QStringLiteral("serviceGrid"), this);
    layout->addWidget(m_grid, 1);
    auto *note = new QLabel(QStringLiteral("Note that only entries of type 'calibration service' determine whether a "
                                           "balance can be used or not. The other service types are purely for "
                                           "documentation purposes."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *buttons = new QHBoxLayout;
    m_enterButton = new QPushButton(QStringLiteral("Enter balance &service"), this);
    m_enterButton->setObjectName(QStringLiteral("enterServiceButton"));
    m_enterButton->setAutoDefault(false);
    connect(m_enterButton, &QPushButton::clicked, this, &BalanceMaintenancePanel::EnterServiceButtonClick);
    buttons->addWidget(m_enterButton);
    auto *excel = new QPushButton(QStringLiteral("E&xcel export"), this);
    excel->setObjectName(QStringLiteral("serviceExcelButton"));
    excel->setAutoDefault(false);
    // The export takes whatever the grid currently shows, so it reflects the rows last loaded by
    // UpdateBalanceMaintenance.
    connect(excel, &QPushButton::clicked, this, [this] { ExcelTools::ExportGridToSpreadsheet(m_grid); });
    buttons->addWidget(excel);
    buttons->addStretch();
    layout->addLayout(buttons);
}

void BalanceMaintenancePanel::UpdateBalanceMaintenance(int balanceId, int selectServiceId) {
    m_balanceId = balanceId;
    // A negative id clears the grid and disables the button, and m_balanceId keeps that negative
    // value, which is what makes EnterServiceButtonClick return early.
    if (balanceId < 0) {
        m_heading->setText(QStringLiteral("No balance selected"));
        m_enterButton->setEnabled(false);
        m_enterButton->setToolTip(QStringLiteral("No balance is selected."));
        m_model->setRows(RecordSet());
        return;
    }
    // The heading shows the Typ column of the selected balance's row.
    const QString type =
        Sql::Scalar(m_dp.connection(), QStringLiteral("SELECT Typ FROM balance WHERE id = ?"), {balanceId}).toString();
    m_heading->setText(QStringLiteral("Balance maintenance: ") + type);
    m_enterButton->setEnabled(true);
    m_enterButton->setToolTip(QString());
    m_model->setRows(MasterData::BalanceServices(m_dp.connection(), balanceId));
    // Row defaults to the last row; the loop moves it to the last row whose id equals
    // selectServiceId. Example: ids 4, 7, 9 with selectServiceId 7 give row 1, and with the
    // default -1 the row stays 2 unless some row has id -1. With no rows it is -1, and nothing is
    // selected.
    int row = m_model->rowCount() - 1; // the latest entry
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (m_model->rows().value(r, QStringLiteral("balance_service_id")).toInt() == selectServiceId)
            row = r;
    if (row >= 0)
        m_grid->selectRow(row);
    // Widths are fitted after rows and selection are set, so they match the newly loaded content.
    GridColumns::FitToContents(m_grid);
}

void BalanceMaintenancePanel::EnterServiceButtonClick() {
    if (m_balanceId < 0)
        return;
    // Only a real id from the dialog triggers a reload, which then selects that new entry; a
    // cancel leaves the grid as it is.
    const int id = m_serviceForm->Execute(m_balanceId);
    if (id >= 0)
        UpdateBalanceMaintenance(m_balanceId, id);
}
