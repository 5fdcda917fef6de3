#include "AuditTrailForm.h"

#include "AuditTrail.h"
#include "base/Globals.h"
#include "db/dpDataModule.h"
#include "reports/AuditTrailReport.h"
#include "reports/ReportBands.h"
#include "reports/ReportPreview.h"
#include "widgets/DialogParts.h"
#include "widgets/GridColumns.h"
#include "widgets/GridParts.h"
#include "widgets/RecordSetModel.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>

TAuditTrailFm::TAuditTrailFm(Tdp &dp, QWidget *parent)
    : QDialog(parent), m_dp(dp),
      m_model(new RecordSetModel({{QStringLiteral("ID"), QStringLiteral("id"), true},
                                  {QStringLiteral("Operator"), QStringLiteral("Vis"), false},
                                  {QStringLiteral("Timestamp"), QStringLiteral("DatumDisplay"), false},
                                  {QStringLiteral("Field"), QStringLiteral("field_name"), false},
                                  {QStringLiteral("Old value"), QStringLiteral("OldVal"), false},
                                  {QStringLiteral("New value"), QStringLiteral("NewVal"), false},
                                  {QStringLiteral("Comment"), QStringLiteral("TrialText"), false}},
                                 this)) {
    setObjectName(QStringLiteral("auditTrailForm"));
    setWindowTitle(QStringLiteral("Audit trail"));
    auto *layout = new QVBoxLayout(this);
    DialogParts::AddHeading(layout, QStringLiteral("Audit trail"), this, 1.3);
    auto *info = new QFormLayout;
    m_idLabel = new QLabel(this);
    m_idLabel->setObjectName(QStringLiteral("idLabel"));
    m_itemTypeLabel = new QLabel(this);
    m_itemTypeLabel->setObjectName(QStringLiteral("itemTypeLabel"));
    m_itemLabel = new QLabel(this);
    m_itemLabel->setObjectName(QStringLiteral("itemLabel"));
    // Stored names are shown as typed, never read as markup.
    m_itemTypeLabel->setTextFormat(Qt::PlainText);
    m_itemLabel->setTextFormat(Qt::PlainText);
    info->addRow(QStringLiteral("Database ID:"), m_idLabel);
    info->addRow(QStringLiteral("Item type:"), m_itemTypeLabel);
    info->addRow(QStringLiteral("Item:"), m_itemLabel);
    layout->addLayout(info);
    m_grid = GridParts::NewGrid(m_model, QStringLiteral("auditGrid"), this);
    layout->addWidget(m_grid, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_printButton = new QPushButton(QStringLiteral("Print..."), this);
    m_printButton->setObjectName(QStringLiteral("printButton"));
    connect(m_printButton, &QPushButton::clicked, this, &TAuditTrailFm::PrintButtonClick);
    buttons->addWidget(m_printButton);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(900, 500);
}

void TAuditTrailFm::ShowAuditTrail(const QString &category, int recordId) {
    FormShow(category, recordId);
    exec();
}

void TAuditTrailFm::FormShow(const QString &category, int recordId) {
    const QSqlDatabase db = m_dp.connection();
    m_model->setRows(AuditTrail::Entries(db, category, recordId));
    m_idLabel->setText(recordId == -1 ? QStringLiteral("-") : QString::number(recordId));
    m_itemTypeLabel->setText(AuditTrail::ItemType(category));
    m_itemLabel->setText(AuditTrail::ItemName(db, category, recordId));
    if (m_model->rowCount() > 0)
        m_grid->selectRow(m_model->rowCount() - 1);
    GridColumns::FitToContents(m_grid);
    m_category = category;
    m_printButton->setEnabled(m_model->rowCount() > 0);
}

void TAuditTrailFm::PrintButtonClick() {
    AuditTrailReport::Input in;
    in.entries = m_model->rows();
    in.category = m_category;
    in.itemName = m_itemLabel->text();
    if (DepartmentId)
        in.departmentLogo = ReportBands::DepartmentHeader(m_dp.connection(), DepartmentId()).departmentLogo;
    in.programTitle = AppGlobals().ProgramTitle;
    in.reportLanguage = m_dp.CurrentPreferences().reportLanguage;
    AuditTrailReport report(in);
    if (ShowPreview)
        ShowPreview(report);
    else
        ReportPreview::Show(report, this);
}
