#include "PasswordChangeForm.h"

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

TPasswordChangeFm::TPasswordChangeFm(Tdp &dp, QWidget *parent) : QDialog(parent), m_dp(dp) {
    setObjectName(QStringLiteral("passwordChangeForm"));
    setWindowTitle(QStringLiteral("Password change"));
    auto *layout = new QVBoxLayout(this);
    DialogParts::AddHeading(layout, QStringLiteral("Password change"), this);
    auto *form = new QFormLayout;
    m_operatorCombo = new QComboBox(this);
    m_operatorCombo->setObjectName(QStringLiteral("operatorCombo"));
    m_operatorCombo->setToolTip(QStringLiteral("Visum login"));
    form->addRow(QStringLiteral("Operator"), m_operatorCombo);
    auto passwordField = [this, form](const char *label, const char *name) {
        auto *edit = NewPasswordEdit(QLatin1String(name), this);
        form->addRow(QString::fromUtf8(label), edit);
        return edit;
    };
    m_oldEdit = passwordField("Old password", "oldPasswordEdit");
    m_newEdit = passwordField("New password", "newPasswordEdit");
    m_repeatEdit = passwordField("Repeat new password", "repeatEdit");
    layout->addLayout(form);
    auto *note = new QLabel(
        QStringLiteral("Administrators can change the passwords of all operators in the administration section."),
        this);
    note->setWordWrap(true);
    layout->addWidget(note);
    DialogParts::AddButtons(layout, this, QStringLiteral("OK"), "okButton", &TPasswordChangeFm::OkButtonClick);
}

void TPasswordChangeFm::Execute(int departmentId) {
    FormShow(departmentId);
    exec();
}

void TPasswordChangeFm::FormShow(int departmentId) {
    ComboParts::Fill(m_operatorCombo, OperatorAccounts::DepartmentOperators(m_dp.connection(), departmentId), -1);
    m_oldEdit->clear();
    m_newEdit->clear();
    m_repeatEdit->clear();
    m_operatorCombo->setFocus();
}

void TPasswordChangeFm::OkButtonClick() {
    using OperatorAccounts::Field;
    const int operatorId = ComboParts::SelectedId(m_operatorCombo);
    const auto refusal =
        OperatorAccounts::ChangePassword(m_dp.connection(), operatorId, m_oldEdit->text(), m_newEdit->text(),
                                         m_repeatEdit->text(), m_dp.CurrentPreferences().minPasswordLength);
    if (refusal) {
        Services::messages().ShowMessage(refusal->message);
        switch (refusal->field) {
        case Field::List:
            m_operatorCombo->setFocus();
            break;
        case Field::OldPassword:
            m_oldEdit->setFocus();
            m_oldEdit->selectAll();
            break;
        case Field::Repetition:
            m_repeatEdit->setFocus();
            m_repeatEdit->selectAll();
            break;
        default:
            m_newEdit->setFocus();
            m_newEdit->selectAll();
            break;
        }
        return;
    }
    Services::messages().ShowMessage(QStringLiteral("The password has been changed."));
    accept();
}
