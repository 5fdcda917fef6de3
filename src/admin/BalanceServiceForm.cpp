/*
 * Dialog that records one service entry for a balance. Execute calls FormShow to reset every input
 * for the given balance, then runs the dialog modally. OkButtonClick hands the inputs to
 * MasterData::AddBalanceService; on a refusal it shows the message and keeps the dialog open,
 * otherwise it stores the new id and accepts. UpdateNextServiceDate keeps the next-date label in
 * step whenever the date or the day count changes. The new id sits in m_newId between
 * OkButtonClick and the return of Execute.
 */
#include "BalanceServiceForm.h"
#include "db/SqlFunctions.h"

#include "AdminLogin.h"
#include "MasterData.h"
#include "base/Clock.h"
#include "base/MessageService.h"
#include "base/Services.h"
#include "db/Sql.h"
#include "db/dpDataModule.h"
#include "widgets/ComboParts.h"
#include "widgets/DialogParts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>

TBalanceServiceFm::TBalanceServiceFm(Tdp &dp, const AdminLogin &login, QWidget *parent)
    : QDialog(parent), m_dp(dp), m_login(login) {
    setObjectName(QStringLiteral("balanceServiceForm"));
    setWindowTitle(QStringLiteral("Enter balance service"));
    auto *layout = new QVBoxLayout(this);
    DialogParts::AddHeading(layout, QStringLiteral("Enter balance service"), this, 1.3);
    auto *form = new QFormLayout;
    m_dateEdit = new QDateEdit(this);
    m_dateEdit->setObjectName(QStringLiteral("dateEdit"));
    m_dateEdit->setCalendarPopup(true);
    form->addRow(QStringLiteral("Date of service:"), m_dateEdit);
    m_typeCombo = new QComboBox(this);
    m_typeCombo->setObjectName(QStringLiteral("typeCombo"));
    form->addRow(QStringLiteral("Type of service:"), m_typeCombo);
    auto *days = new QHBoxLayout;
    m_daysEdit = new QLineEdit(this);
    m_daysEdit->setObjectName(QStringLiteral("daysEdit"));
    m_daysEdit->setMaximumWidth(80);
    days->addWidget(m_daysEdit);
    days->addWidget(new QLabel(QStringLiteral("days."), this));
    days->addStretch();
    form->addRow(QStringLiteral("Next service in"), days);
    m_nextDateLabel = new QLabel(this);
    m_nextDateLabel->setObjectName(QStringLiteral("nextDateLabel"));
    form->addRow(QStringLiteral("Next service date:"), m_nextDateLabel);
    m_notesEdit = new QLineEdit(this);
    m_notesEdit->setObjectName(QStringLiteral("notesEdit"));
    // Notes and the audit comment are each limited to 255 characters at input.
    m_notesEdit->setMaxLength(255);
    m_notesEdit->setMinimumWidth(300);
    form->addRow(QStringLiteral("Notes:"), m_notesEdit);
    m_commentEdit = new QLineEdit(this);
    m_commentEdit->setObjectName(QStringLiteral("commentEdit"));
    m_commentEdit->setMaxLength(255);
    form->addRow(QStringLiteral("Audit trail comment:"), m_commentEdit);
    layout->addLayout(form);
    DialogParts::AddButtons(layout, this, QStringLiteral("OK"), "okButton", &TBalanceServiceFm::OkButtonClick);
    // Both signals run the same update, so the label follows either edit; changes made by FormShow
    // can fire them too, and FormShow's own final call covers the fully reset state.
    connect(m_dateEdit, &QDateEdit::dateChanged, this, &TBalanceServiceFm::UpdateNextServiceDate);
    connect(m_daysEdit, &QLineEdit::textChanged, this, &TBalanceServiceFm::UpdateNextServiceDate);
}

int TBalanceServiceFm::Execute(int balanceId) {
    FormShow(balanceId);
    // Anything other than an accepted close yields -1; m_newId is only read after OkButtonClick
    // has set it and accepted.
    return exec() == QDialog::Accepted ? m_newId : -1;
}

void TBalanceServiceFm::FormShow(int balanceId) {
    m_balanceId = balanceId;
    // Reset so newId() does not report the previous entry while the dialog is open again.
    m_newId = -1;
    m_dateEdit->setDate(Services::clock().today());
    // The type list is reloaded on every show, sorted by name, so the current service types are
    // offered.
    ComboParts::Fill(m_typeCombo,
                     Lookup::Load(m_dp.connection(), QStringLiteral("SELECT id, name FROM service_type ORDER BY name")),
                     -1);
    m_daysEdit->clear();
    m_notesEdit->clear();
    m_commentEdit->clear();
    UpdateNextServiceDate();
}

void TBalanceServiceFm::UpdateNextServiceDate() {
    // NextServiceDate gives an empty optional when the date and days text yield no date, for
    // example with the days field still empty right after FormShow; the label then shows "?".
    const auto next = MasterData::NextServiceDate(m_dateEdit->date(), m_daysEdit->text());
    // The locale's general date-time form, as the program shows stored date-times elsewhere.
    m_nextDateLabel->setText(next ? SqlFunctions::Format(QVariant(*next), QStringLiteral("General Date")).toString()
                                  : QStringLiteral("?"));
}

void TBalanceServiceFm::OkButtonClick() {
    const auto result = MasterData::AddBalanceService(m_dp.connection(), m_balanceId, m_dateEdit->date(),
                                                      ComboParts::SelectedId(m_typeCombo), m_daysEdit->text(),
                                                      m_notesEdit->text(), m_commentEdit->text(), m_login.session());
    // The result holds either a refusal message or the new id; on refusal the dialog stays open
    // with every input kept, so the user can correct it.
    if (const QString *refusal = std::get_if<QString>(&result)) {
        Services::messages().ShowMessage(*refusal);
        return;
    }
    m_newId = std::get<int>(result);
    accept();
}
