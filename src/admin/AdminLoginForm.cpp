#include "AdminLoginForm.h"

#include "AdminLoginWaitForm.h"
#include "db/PasswordStore.h"
#include "db/dpDataModule.h"
#include "widgets/DialogParts.h"
#include "widgets/PasswordEdit.h"

#include <QFormLayout>

TAdminLoginFm::TAdminLoginFm(Tdp &dp, AdminLogin &login, QWidget *parent)
    : QDialog(parent), m_dp(dp), m_login(login), m_wait(new TAdminLoginWaitFm(this)) {
    setObjectName(QStringLiteral("adminLoginForm"));
    setWindowTitle(QStringLiteral("Administration Login"));
    auto *layout = new QVBoxLayout(this);
    DialogParts::AddHeading(layout, QStringLiteral("Administration login"), this, 1.2);
    auto *form = new QFormLayout;
    m_departmentLabel = new QLabel(this);
    m_departmentLabel->setObjectName(QStringLiteral("departmentLabel"));
    m_adminLabel = new QLabel(this);
    m_adminLabel->setObjectName(QStringLiteral("adminLabel"));
    m_passwordEdit = NewPasswordEdit(QStringLiteral("passwordEdit"), this);
    m_passwordEdit->setToolTip(QStringLiteral("Up to %1 characters").arg(PasswordStore::kMaximumLength));
    form->addRow(QStringLiteral("Current department:"), m_departmentLabel);
    form->addRow(QStringLiteral("Department administrator:"), m_adminLabel);
    form->addRow(QStringLiteral("Administrator password:"), m_passwordEdit);
    layout->addLayout(form);
    DialogParts::AddButtons(layout, this, QStringLiteral("Login"), "loginButton", &TAdminLoginFm::TryToLogin);
}

bool TAdminLoginFm::Execute(int departmentId) {
    FormShow(departmentId);
    exec();
    return m_loggedIn;
}

void TAdminLoginFm::FormShow(int departmentId) {
    m_loggedIn = false;
    m_login.LoadSession(m_dp.connection(), departmentId);
    m_departmentLabel->setText(m_login.session().department_name);
    m_adminLabel->setText(m_login.session().admin_name);
    m_passwordEdit->clear();
    m_passwordEdit->setFocus();
}

void TAdminLoginFm::TryToLogin() {
    switch (m_login.TryToLogin(m_passwordEdit->text())) {
    case AdminLogin::Outcome::LoggedIn:
        m_loggedIn = true;
        accept();
        return;
    case AdminLogin::Outcome::RefusedAndWait:
        m_wait->exec();
        m_login.WaitFinished();
        break;
    case AdminLogin::Outcome::Refused:
        break;
    }
    m_passwordEdit->selectAll();
    m_passwordEdit->setFocus();
}
