#include "PreferencesForm.h"

#include "AdminLogin.h"
#include "AuditTrailForm.h"
#include "ControlEditable.h"
#include "base/MessageService.h"
#include "base/Services.h"
#include "base/Util.h"
#include "db/Sql.h"
#include "db/dpDataModule.h"
#include "widgets/DialogParts.h"
#include "widgets/PasswordEdit.h"
#include "widgets/VolumetraApplication.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProcess>

namespace {
const char *const kSmtp[][4] = {
    {"SMTP host:", "hostEdit", "e.g. smtp.example.com, mail.yourcompany.local or 192.168.1.20", ""},
    {"SMTP port:", "portEdit", "e.g. 587 (Gmail), 465 or 25", ""},
    {"SMTP username:", "usernameEdit", "e.g. name@example.com or DOMAIN\\user", ""},
    {"SMTP password:", "passwordEdit", "", "masked"},
    {"From email address:", "fromEdit", "e.g. pipettes@yourcompany.com", ""},
};
}

TPreferencesFm::TPreferencesFm(Tdp &dp, const AdminLogin &login, TAuditTrailFm *auditTrail,
                               std::function<int()> currentDepartment, QWidget *parent)
    : QDialog(parent), m_dp(dp), m_login(login), m_auditTrail(auditTrail),
      m_currentDepartment(std::move(currentDepartment)) {
    setObjectName(QStringLiteral("preferencesForm"));
    setWindowTitle(QStringLiteral("Preferences"));
    auto *layout = new QVBoxLayout(this);
    DialogParts::AddHeading(layout, QStringLiteral("Preferences"), this, 1.3);

    auto *general = new QGroupBox(QStringLiteral("General preferences"), this);
    auto *generalForm = new QFormLayout(general);
    m_locationEdit = new QLineEdit(this);
    m_locationEdit->setObjectName(QStringLiteral("locationEdit"));
    m_locationEdit->setMaxLength(255);
    auto *location = new QHBoxLayout;
    location->addWidget(m_locationEdit, 1);
    location->addWidget(new QLabel(QStringLiteral("Printed next to the signature field on the reports."), this));
    generalForm->addRow(QStringLiteral("Location:"), location);
    m_languageCombo = new QComboBox(this);
    m_languageCombo->setObjectName(QStringLiteral("languageCombo"));
    m_languageCombo->addItems({QStringLiteral("English"), QStringLiteral("German")});
    generalForm->addRow(QStringLiteral("Report language:"), m_languageCombo);
    layout->addWidget(general);

    auto *security = new QGroupBox(QStringLiteral("Security settings"), this);
    auto *securityForm = new QFormLayout(security);
    m_minPasswordCombo = new QComboBox(this);
    m_minPasswordCombo->setObjectName(QStringLiteral("minPasswordCombo"));
    m_minPasswordCombo->setEditable(true);
    for (int n = 3; n <= 8; ++n)
        m_minPasswordCombo->addItem(QString::number(n));
    auto *minimum = new QHBoxLayout;
    minimum->addWidget(m_minPasswordCombo);
    minimum->addWidget(new QLabel(QStringLiteral("(maximum: 8 characters)"), this));
    minimum->addStretch();
    securityForm->addRow(QStringLiteral("Minimum password length:"), minimum);
    m_logoutCombo = new QComboBox(this);
    m_logoutCombo->setObjectName(QStringLiteral("logoutCombo"));
    m_logoutCombo->setEditable(true);
    m_logoutCombo->addItems(
        {QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("15"), QStringLiteral("30"), QStringLiteral("60")});
    auto *logout = new QHBoxLayout;
    logout->addWidget(m_logoutCombo);
    logout->addWidget(new QLabel(QStringLiteral("minutes of inactivity"), this));
    logout->addStretch();
    securityForm->addRow(QStringLiteral("Automatic administrator logout after:"), logout);
    layout->addWidget(security);

    auto *email = new QGroupBox(QStringLiteral("Email reminders"), this);
    auto *emailForm = new QFormLayout(email);
    m_remindersCheckBox =
        new QCheckBox(QStringLiteral("Enabled  (note that administrators and operators who do not have "
                                     "an email address configured will not receive any reminder "
                                     "emails)"),
                      this);
    m_remindersCheckBox->setObjectName(QStringLiteral("remindersCheckBox"));
    connect(m_remindersCheckBox, &QCheckBox::clicked, this, &TPreferencesFm::HandleEmailRemindersEnabledStateChange);
    emailForm->addRow(QStringLiteral("Email reminders:"), m_remindersCheckBox);
    auto *days = new QHBoxLayout;
    const char *names[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (int d = 0; d < 7; ++d) {
        m_days[d] = new QCheckBox(QString::fromUtf8(names[d]), this);
        m_days[d]->setObjectName(QStringLiteral("day%1CheckBox").arg(d));
        days->addWidget(m_days[d]);
    }
    days->addStretch();
    emailForm->addRow(QStringLiteral("Send emails on these days:"), days);
    m_reminderDaysEdit = new QLineEdit(this);
    m_reminderDaysEdit->setObjectName(QStringLiteral("reminderDaysEdit"));
    m_reminderDaysEdit->setMaximumWidth(60);
    auto *limit = new QHBoxLayout;
    limit->addWidget(m_reminderDaysEdit);
    limit->addWidget(new QLabel(QStringLiteral("days."), this));
    limit->addStretch();
    emailForm->addRow(QStringLiteral("Reminder limit:"), limit);
    emailForm->addRow(QString(),
                      new QLabel(QStringLiteral("The reminder emails will list all pipettes due for checking "
                                                "within the configured number of days.\nOn the main "
                                                "application screen, pipettes becoming invalid within this "
                                                "number of days will be marked yellow."),
                                 this));
    for (const auto &s : kSmtp) {
        QLineEdit *edit =
            qstrcmp(s[3], "masked") == 0 ? NewPasswordEdit(QLatin1String(s[1]), this) : new QLineEdit(this);
        edit->setObjectName(QLatin1String(s[1]));
        edit->setMaxLength(255);
        auto *row = new QHBoxLayout;
        row->addWidget(edit, 1);
        if (*s[2])
            row->addWidget(new QLabel(QString::fromUtf8(s[2]), this));
        emailForm->addRow(QString::fromUtf8(s[0]), row);
    }
    auto *testRow = new QHBoxLayout;
    testRow->addWidget(new QLabel(QStringLiteral("The test email will be sent to the email address of the currently "
                                                 "logged in department administrator:"),
                                  this));
    m_adminEmailLabel = new QLabel(this);
    m_adminEmailLabel->setObjectName(QStringLiteral("adminEmailLabel"));
    testRow->addWidget(m_adminEmailLabel);
    testRow->addStretch();
    emailForm->addRow(testRow);
    m_testButton = new QPushButton(QStringLiteral("Send test email"), this);
    m_testButton->setObjectName(QStringLiteral("testEmailButton"));
    m_testButton->setAutoDefault(false);
    connect(m_testButton, &QPushButton::clicked, this, &TPreferencesFm::SendTestEmailButtonClick);
    emailForm->addRow(QString(), m_testButton);
    layout->addWidget(email);

    auto *bottom = new QFormLayout;
    m_commentEdit = new QLineEdit(this);
    m_commentEdit->setObjectName(QStringLiteral("commentEdit"));
    m_commentEdit->setMaxLength(255);
    bottom->addRow(QStringLiteral("Audit trail comment:"), m_commentEdit);
    layout->addLayout(bottom);
    auto *auditButton = new QPushButton(QStringLiteral("Audit Trail..."), this);
    auditButton->setObjectName(QStringLiteral("auditTrailButton"));
    auditButton->setAutoDefault(false);
    connect(auditButton, &QPushButton::clicked, this, [this] {
        if (m_auditTrail)
            m_auditTrail->ShowAuditTrail(QStringLiteral("S"), -1);
    });
    layout->addWidget(auditButton, 0, Qt::AlignLeft);
    DialogParts::AddButtons(layout, this, QStringLiteral("OK"), "okButton", &TPreferencesFm::OkButtonClick);
}

QLineEdit *TPreferencesFm::smtpEdit(const char *name) const { return findChild<QLineEdit *>(QLatin1String(name)); }

void TPreferencesFm::Execute() {
    FormShow();
    exec();
}

void TPreferencesFm::FormShow() {
    m_commentEdit->clear();
    m_adminEmail = Sql::Scalar(m_dp.connection(),
                               QStringLiteral("SELECT operator.Email AS admin_email FROM department "
                                              "INNER JOIN operator ON operator.id = department.fk_admin "
                                              "WHERE department.id = ?"),
                               {m_currentDepartment()})
                       .toString();
    m_adminEmailLabel->setText(Util::IsBlank(m_adminEmail) ? QStringLiteral("<no email address configured>")
                                                           : m_adminEmail);
    m_dp.LoadSettings();
    m_loaded = m_dp.CurrentPreferences();
    const PreferencesStore::Input in = PreferencesStore::FromPreferences(m_loaded);
    m_locationEdit->setText(in.location);
    m_languageCombo->setCurrentIndex(in.german ? 1 : 0);
    m_minPasswordCombo->setCurrentText(in.minPasswordLength);
    m_logoutCombo->setCurrentText(in.logoutDelay);
    m_reminderDaysEdit->setText(in.reminderDays);
    m_remindersCheckBox->setChecked(in.remindersEnabled);
    for (int d = 0; d < 7; ++d)
        m_days[d]->setChecked(in.sendOn[d]);
    smtpEdit("hostEdit")->setText(in.smtpHost);
    smtpEdit("portEdit")->setText(in.smtpPort);
    smtpEdit("usernameEdit")->setText(in.smtpUserName);
    smtpEdit("passwordEdit")->setText(in.smtpPassword);
    smtpEdit("fromEdit")->setText(in.smtpFrom);
    HandleEmailRemindersEnabledStateChange();
    m_locationEdit->setFocus();
    m_locationEdit->selectAll();
}

void TPreferencesFm::HandleEmailRemindersEnabledStateChange() {
    const bool enabled = m_remindersCheckBox->isChecked();
    for (QCheckBox *day : m_days)
        day->setEnabled(enabled);
    for (const auto &s : kSmtp)
        SetControlEditable(enabled, smtpEdit(s[1]));
    // One test message at a time.
    m_testButton->setEnabled(enabled && !m_testProcess);
}

PreferencesStore::Input TPreferencesFm::CurrentInput() const {
    PreferencesStore::Input in;
    in.location = m_locationEdit->text();
    in.german = m_languageCombo->currentIndex() == 1;
    in.minPasswordLength = m_minPasswordCombo->currentText();
    in.logoutDelay = m_logoutCombo->currentText();
    in.reminderDays = m_reminderDaysEdit->text();
    in.remindersEnabled = m_remindersCheckBox->isChecked();
    for (int d = 0; d < 7; ++d)
        in.sendOn[d] = m_days[d]->isChecked();
    in.smtpHost = smtpEdit("hostEdit")->text();
    in.smtpPort = smtpEdit("portEdit")->text();
    in.smtpUserName = smtpEdit("usernameEdit")->text();
    in.smtpPassword = smtpEdit("passwordEdit")->text();
    in.smtpFrom = smtpEdit("fromEdit")->text();
    return in;
}

void TPreferencesFm::OkButtonClick() {
    const PreferencesStore::Input in = CurrentInput();
    if (const auto refusal = PreferencesStore::Validate(in, m_commentEdit->text())) {
        Services::messages().ShowMessage(*refusal);
        // The field the message asks for is where the operator types next.
        if (*refusal == QStringLiteral("Please enter an audit trail comment."))
            m_commentEdit->setFocus();
        return;
    }
    PreferencesStore::Save(m_dp, m_loaded, in, m_commentEdit->text(), m_login.session());
    accept();
}

void TPreferencesFm::SendTestEmailButtonClick() {
    MessageService &messages = Services::messages();
    if (Util::IsBlank(m_adminEmail)) {
        messages.ShowMessage(
            QStringLiteral("No email address is configured for the currently logged in department administrator."));
        return;
    }
    const PreferencesStore::Input in = CurrentInput();
    if (const auto refusal = PreferencesStore::ValidateEmailSettings(in)) {
        messages.ShowMessage(*refusal);
        return;
    }
    if (m_testProcess)
        return;
#ifdef Q_OS_WIN
    const QString helper = m_installDir + QStringLiteral("volumetra-mail.exe");
#else
    const QString helper = m_installDir + QStringLiteral("volumetra-mail");
#endif
    auto *process = new QProcess(this);
    process->setProgram(helper);
    process->setArguments(PreferencesStore::EmailTestArguments(in, m_adminEmail));
    process->setWorkingDirectory(m_installDir);
    process->start();
    if (!process->waitForStarted()) {
        const QString reason = process->errorString();
        delete process;
        messages.ShowMessage(QStringLiteral("The e-mail helper could not be started: %1 (%2)").arg(helper, reason));
        return;
    }
    // The password travels on the helper's standard input: its arguments are readable by every local user.
    process->write((in.smtpPassword + '\n').toUtf8());
    process->closeWriteChannel();
    m_testProcess = process;
    m_testButton->setEnabled(false);
    setCursor(Qt::BusyCursor);
    connect(process, &QProcess::finished, this, [this, process] { TestEmailFinished(process); });
}

void TPreferencesFm::TestEmailFinished(QProcess *process) {
    // Called from Qt's signal delivery: nothing may escape from here.
    try {
        m_testProcess = nullptr;
        process->deleteLater();
        unsetCursor();
        HandleEmailRemindersEnabledStateChange();
        const QString output = QString::fromLocal8Bit(process->readAllStandardOutput()).trimmed();
        const QStringList errors =
            QString::fromLocal8Bit(process->readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        if (process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0) {
            Services::messages().ShowMessage(output.isEmpty() ? QStringLiteral("The test email was sent.") : output);
            return;
        }
        const QString reason =
            errors.isEmpty()
                ? QStringLiteral("the e-mail helper ended without a reason (exit code %1)").arg(process->exitCode())
                : errors.last().trimmed();
        Services::messages().ShowMessage(QStringLiteral("The test email could not be sent: ") + reason);
    } catch (const std::exception &error) {
        Services::messages().ShowError(VolumetraApplication::ErrorText(error));
    }
}
