#include "DepartmentAuthForm.h"

#include "OperatorAccounts.h"
#include "base/MessageService.h"
#include "base/Services.h"
#include "db/dpDataModule.h"
#include "widgets/ComboParts.h"
#include "widgets/PasswordEdit.h"

#include "widgets/DialogParts.h"
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TDepartmentAuthFm::TDepartmentAuthFm(Tdp &dp, QWidget *parent) : QDialog(parent), m_dp(dp) {
    setObjectName(QStringLiteral("departmentAuthForm"));
    setWindowTitle(QStringLiteral("Department Login"));
    auto *layout = new QVBoxLayout(this);
    DialogParts::AddHeading(layout, QStringLiteral("Department Login"), this);
    auto *form = new QFormLayout;
    m_operatorCombo = new QComboBox(this);
    m_operatorCombo->setObjectName(QStringLiteral("operatorCombo"));
    m_operatorCombo->setToolTip(QStringLiteral("Visum login"));
    m_operatorCombo->setMaxVisibleItems(15);
    form->addRow(QStringLiteral("Department administrator or operator"), m_operatorCombo);
    m_passwordEdit = NewPasswordEdit(QStringLiteral("passwordEdit"), this);
    form->addRow(QStringLiteral("Password"), m_passwordEdit);
    layout->addLayout(form);
    DialogParts::AddButtons(layout, this, QStringLiteral("Login"), "loginButton", &TDepartmentAuthFm::OkButtonClick);
}

bool TDepartmentAuthFm::Execute(int departmentId) {
    FormShow(departmentId);
    exec();
    return m_success;
}

void TDepartmentAuthFm::FormShow(int departmentId) {
    m_success = false;
    ComboParts::Fill(m_operatorCombo, OperatorAccounts::DepartmentOperators(m_dp.connection(), departmentId),
                     OperatorAccounts::DepartmentAdministrator(m_dp.connection(), departmentId));
    m_passwordEdit->clear();
    m_passwordEdit->setFocus();
}

void TDepartmentAuthFm::OkButtonClick() {
    const int operatorId = ComboParts::SelectedId(m_operatorCombo);
    const auto refusal = OperatorAccounts::CheckDepartmentLogin(m_dp.connection(), operatorId, m_passwordEdit->text());
    if (refusal) {
        Services::messages().ShowMessage(refusal->message);
        if (refusal->field == OperatorAccounts::Field::List) {
            m_operatorCombo->setFocus();
        } else {
            m_passwordEdit->selectAll();
            m_passwordEdit->setFocus();
        }
        return;
    }
    m_success = true;
    accept();
}
