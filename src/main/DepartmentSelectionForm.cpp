/*
 * Builds the modal department-switch dialog. FormShow fills the list with the active departments
 * and marks the current one. OkButtonClick runs from the Switch button or a double-click: it takes
 * the chosen id and, unless that is the current one, opens the department login form for it. The
 * window closes with accept only when that login succeeds, and m_result then holds the new id.
 * Every other outcome leaves m_result at the current id or at -1, and ResultDepartment turns both
 * into -1.
 */
#include "DepartmentSelectionForm.h"

#include "DepartmentAuthForm.h"
#include "OperatorAccounts.h"
#include "base/MessageService.h"
#include "base/Services.h"
#include "db/dpDataModule.h"

#include "widgets/DialogParts.h"
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TDepartmentSelectionFm::TDepartmentSelectionFm(Tdp &dp, QWidget *parent)
    : QDialog(parent), m_dp(dp), m_authForm(new TDepartmentAuthFm(dp, this)) {
    setObjectName(QStringLiteral("departmentSelectionForm"));
    setWindowTitle(QStringLiteral("Switch department"));
    auto *layout = new QVBoxLayout(this);
    DialogParts::AddHeading(layout, QStringLiteral("Switch department"), this);
    layout->addWidget(new QLabel(QStringLiteral("Choose a department from the list."), this));
    m_departmentList = new QListWidget(this);
    m_departmentList->setObjectName(QStringLiteral("departmentList"));
    layout->addWidget(m_departmentList);
    auto *buttons = new QDialogButtonBox(this);
    auto *ok = buttons->addButton(QStringLiteral("Switch"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("switchButton"));
    ok->setDefault(true);
    auto *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(ok, &QPushButton::clicked, this, &TDepartmentSelectionFm::OkButtonClick);
    // Cancel sets -1 before rejecting, so Execute reports that nothing was switched.
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_result = -1;
        reject();
    });
    connect(m_departmentList, &QListWidget::itemDoubleClicked, this, &TDepartmentSelectionFm::OkButtonClick);
    layout->addWidget(buttons);
}

int TDepartmentSelectionFm::Execute(int currentDepartmentId) {
    FormShow(currentDepartmentId);
    exec();
    // Only a successful department login returns a new department.
    return ResultDepartment();
}

void TDepartmentSelectionFm::FormShow(int currentDepartmentId) {
    m_currentDepartmentId = currentDepartmentId;
    // The result starts at the current id, so closing the window without a choice reads as -1
    // through ResultDepartment.
    m_result = currentDepartmentId;
    m_departmentList->clear();
    for (const auto &entry : OperatorAccounts::ActiveDepartments(m_dp.connection())) {
        auto *item = new QListWidgetItem(entry.text, m_departmentList);
        item->setData(Qt::UserRole, entry.id);
        if (entry.id == m_currentDepartmentId)
            m_departmentList->setCurrentItem(item);
    }
}

void TDepartmentSelectionFm::OkButtonClick() {
    QListWidgetItem *item = m_departmentList->currentItem();
    if (!item) {
        Services::messages().ShowMessage(QStringLiteral("Please select a department."));
        return;
    }
    // Stored before the checks: picking the current department leaves m_result equal to
    // m_currentDepartmentId, which still reads as no switch.
    m_result = item->data(Qt::UserRole).toInt();
    if (m_result == m_currentDepartmentId) {
        Services::messages().ShowMessage(QStringLiteral("This is already the active department."));
        return;
    }
    // The login window opens modally over this one, and only its success closes this dialog with
    // the new id.
    if (m_authForm->Execute(m_result)) {
        accept();
        return;
    }
    // A failed or cancelled login clears the result and leaves this window open for another
    // choice.
    m_result = -1;
}
