/*
 * Edits one operator record, together with the operator's password, in a modal dialog. Execute
 * shows the record through FormShow and runs the dialog. OkButtonClick runs the definition's
 * check, then its own password and comment checks. It then passes the fields to
 * MasterDataStore::Save along with a callback that stores a new password and its audit entry
 * inside the same save. The definition is rebuilt for each call from the current-department
 * function plus a second function returning -1. m_loaded keeps the loaded values so that only
 * changed fields are written.
 */
#include "OperatorDetailForm.h"

#include "AdminLogin.h"
#include "AuditTrail.h"
#include "ControlEditable.h"
#include "MasterData.h"
#include "MasterDataStore.h"
#include "base/MessageService.h"
#include "base/Services.h"
#include "base/Util.h"
#include "db/PasswordStore.h"
#include "db/Sql.h"
#include "db/dpDataModule.h"
#include "widgets/DialogParts.h"
#include "widgets/PasswordEdit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

TOperatorDetailFm::TOperatorDetailFm(Tdp &dp, const AdminLogin &login, std::function<int()> currentDepartment,
                                     QWidget *parent)
    : QDialog(parent), m_dp(dp), m_login(login), m_currentDepartment(std::move(currentDepartment)) {
    setObjectName(QStringLiteral("operatorDetailForm"));
    setWindowTitle(QStringLiteral("Operator"));
    auto *layout = new QVBoxLayout(this);
    DialogParts::AddHeading(layout, QStringLiteral("Operator"), this, 1.3);
    auto *form = new QFormLayout;
    // Creates a line edit limited to length characters, at least 280 pixels wide, as a labelled
    // form row.
    auto text = [this, form](const char *label, const char *name, int length) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setMaxLength(length);
        edit->setMinimumWidth(280);
        form->addRow(QString::fromUtf8(label), edit);
        return edit;
    };
    // Initials are limited to 5 characters.
    m_visumEdit = text("Initials: *", "visumEdit", 5);
    m_nameEdit = text("Name: *", "nameEdit", 255);
    m_emailEdit = text("Email:", "emailEdit", 255);
    m_telNoEdit = text("Mobile:", "telNoEdit", 255);
    // The password fields are never filled from the record; FormShow clears them on each load.
    m_passwordEdit = NewPasswordEdit(QStringLiteral("passwordEdit"), this);
    form->addRow(QStringLiteral("Password:"), m_passwordEdit);
    m_repeatEdit = NewPasswordEdit(QStringLiteral("repeatEdit"), this);
    form->addRow(QStringLiteral("Repeat password:"), m_repeatEdit);
    m_activeCheckBox = new QCheckBox(QStringLiteral("Active"), this);
    m_activeCheckBox->setObjectName(QStringLiteral("activeCheckBox"));
    form->addRow(QStringLiteral("Status:"), m_activeCheckBox);
    m_commentEdit = text("Audit trail comment:", "commentEdit", 255);
    layout->addLayout(form);
    auto *note = new QLabel(QStringLiteral("*: Properties marked with an asterisk will become fixed as soon as this "
                                           "operator has performed a check for the first time."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    DialogParts::AddButtons(layout, this, QStringLiteral("OK"), "okButton", &TOperatorDetailFm::OkButtonClick);
}

// Returns the saved id after OK, or the id passed in after a cancel.
int TOperatorDetailFm::Execute(int id) {
    FormShow(id);
    exec();
    return m_id;
}

void TOperatorDetailFm::FormShow(int id) {
    m_id = id;
    const QSqlDatabase db = m_dp.connection();
    const MasterDataDefinition def = MasterData::Operators(m_currentDepartment, [] { return -1; });
    const QVariantMap values = MasterDataStore::Load(db, def, id);
    m_loaded = values;
    m_visumEdit->setText(values.value(QStringLiteral("Visum")).toString());
    m_nameEdit->setText(values.value(QStringLiteral("Name")).toString());
    m_emailEdit->setText(values.value(QStringLiteral("Email")).toString());
    m_telNoEdit->setText(values.value(QStringLiteral("TelNo")).toString());
    m_activeCheckBox->setChecked(values.value(QStringLiteral("Active")).toBool());
    // A stored password is never shown. Both fields start empty, and an existing operator keeps
    // the stored password when nothing is typed.
    m_passwordEdit->clear();
    m_repeatEdit->clear();
    m_commentEdit->clear();
    // Only the initials and the name are locked for an operator in use. Contact, status and
    // password stay editable.
    const bool inUse = def.inUse(db, id);
    SetControlEditable(!inUse, m_visumEdit);
    SetControlEditable(!inUse, m_nameEdit);
    if (!inUse) {
        m_visumEdit->setFocus();
        m_visumEdit->selectAll();
    }
}

void TOperatorDetailFm::OkButtonClick() {
    const QSqlDatabase db = m_dp.connection();
    const MasterDataDefinition def = MasterData::Operators(m_currentDepartment, [] { return -1; });
    // The password is not part of the record values; it is written only by storePassword below.
    const QVariantMap values{{QStringLiteral("Visum"), m_visumEdit->text()},
                             {QStringLiteral("Name"), m_nameEdit->text()},
                             {QStringLiteral("Email"), m_emailEdit->text()},
                             {QStringLiteral("TelNo"), m_telNoEdit->text()},
                             {QStringLiteral("Active"), m_activeCheckBox->isChecked()}};
    MessageService &messages = Services::messages();
    // A check is optional, and an empty string from it means the values are accepted.
    if (def.check) {
        const QString refusal = def.check(db, m_id, values);
        if (!refusal.isEmpty()) {
            messages.ShowMessage(refusal);
            return;
        }
    }
    // An existing operator keeps the stored password when none is typed.
    const bool newPassword = m_id < 0 || !m_passwordEdit->text().isEmpty();
    // The trimmed text is what gets measured, compared and stored, so "  abcd  " counts as 4
    // characters.
    const QString password = Util::Trim(m_passwordEdit->text());
    if (newPassword) {
        const int minimum = m_dp.CurrentPreferences().minPasswordLength;
        QString refusal;
        // The checks run in this order and only the first failure is shown. With a minimum of 8,
        // "abc" typed twice is refused as too short, before the match is checked.
        if (Util::IsBlank(m_passwordEdit->text()))
            refusal = QStringLiteral("Please enter a password.");
        else if (Util::IsBlank(m_repeatEdit->text()))
            refusal = QStringLiteral("Please repeat the password.");
        else if (password.size() < minimum)
            refusal = QStringLiteral("The password is too short. Minimum length: %1").arg(minimum);
        else if (password.size() > PasswordStore::kMaximumLength)
            refusal = QStringLiteral("The password is too long. Maximum length: %1").arg(PasswordStore::kMaximumLength);
        else if (password != Util::Trim(m_repeatEdit->text()))
            refusal = QStringLiteral("The passwords do not match.");
        if (!refusal.isEmpty()) {
            messages.ShowMessage(refusal);
            return;
        }
    }
    // This form requires a comment for every save, whatever the definition says about auditing.
    if (Util::IsBlank(m_commentEdit->text())) {
        messages.ShowMessage(QStringLiteral("Please enter an audit trail comment."));
        m_commentEdit->setFocus();
        return;
    }
    const AdminSession &admin = m_login.session();
    const QString comment = Util::Trim(m_commentEdit->text());
    // Save calls this inside its transaction before returning, so the captured references to
    // locals are still valid. An unchanged password writes nothing.
    const auto storePassword = [&](int id) {
        if (!newPassword)
            return;
        PasswordStore::Store(db, id, password);
        // Only fixed runs of asterisks are recorded as the old and new value, never the password
        // itself.
        AuditTrail::AuditAdminChange(db, admin, QStringLiteral("V"), id, QStringLiteral("Password"),
                                     QStringLiteral("*****"), QStringLiteral("******"), comment);
    };
    const int saved = MasterDataStore::Save(db, def, m_id, values, comment, admin, storePassword, m_loaded);
    // On a conflict, FormShow reloads the stored values and clears the typed password and the
    // comment.
    if (saved < 0) {
        FormShow(m_id);
        return;
    }
    m_id = saved;
    accept();
}
