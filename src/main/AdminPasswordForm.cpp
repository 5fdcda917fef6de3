#include "AdminPasswordForm.h"

#include "OperatorAccounts.h"
#include "base/MessageService.h"
#include "base/Services.h"
#include "db/dpDataModule.h"
#include "widgets/PasswordEdit.h"

#include "widgets/DialogParts.h"
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TAdminPasswordFm::TAdminPasswordFm(Tdp &dp, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_dp(dp) {
    setObjectName(QStringLiteral("adminPasswordForm"));
    setWindowTitle(QStringLiteral("Administrator password"));
    auto *layout = new QVBoxLayout(this);
    DialogParts::AddHeading(layout, QStringLiteral("Administrator password"), this);
    auto *text = new QLabel(
        QStringLiteral("Please specify an administrator password. It is possible to change it later."), this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *warning = new QLabel(QStringLiteral("WARNING: Please store the administrator password in a safe place. It "
                                              "can only be reset by contacting the software manufacturer."),
                               this);
    warning->setWordWrap(true);
    layout->addWidget(warning);
    auto *form = new QFormLayout;
    m_passwordEdit = NewPasswordEdit(QStringLiteral("passwordEdit"), this);
    form->addRow(QStringLiteral("Password"), m_passwordEdit);
    m_repeatEdit = NewPasswordEdit(QStringLiteral("repeatEdit"), this);
    form->addRow(QStringLiteral("Repeat password"), m_repeatEdit);
    layout->addLayout(form);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TAdminPasswordFm::Button1Click);
    row->addWidget(ok);
    layout->addLayout(row);
    setMinimumWidth(420);
}

void TAdminPasswordFm::Execute() {
    FormShow();
    exec();
}

void TAdminPasswordFm::FormShow() {
    m_passwordEdit->clear();
    m_repeatEdit->clear();
    m_passwordEdit->setFocus();
}

void TAdminPasswordFm::Button1Click() {
    const auto refusal =
        OperatorAccounts::SetAdministratorPassword(m_dp.connection(), m_passwordEdit->text(), m_repeatEdit->text());
    if (refusal) {
        Services::messages().ShowMessage(refusal->message);
        QLineEdit *field = refusal->field == OperatorAccounts::Field::Repetition ? m_repeatEdit : m_passwordEdit;
        field->setFocus();
        field->selectAll();
        return;
    }
    accept();
}
