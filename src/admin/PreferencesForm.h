// "Preferences": location, report language, security settings and the e-mail reminder settings.
#pragma once

#include "PreferencesStore.h"

#include <QDialog>
#include <functional>

class AdminLogin;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProcess;
class QPushButton;
class Tdp;
class TAuditTrailFm;

class TPreferencesFm : public QDialog {
    Q_OBJECT
public:
    TPreferencesFm(Tdp &dp, const AdminLogin &login, TAuditTrailFm *auditTrail, std::function<int()> currentDepartment,
                   QWidget *parent = nullptr);

    void Execute();
    void FormShow();
    void OkButtonClick();
    void SendTestEmailButtonClick();
    void HandleEmailRemindersEnabledStateChange();
    PreferencesStore::Input CurrentInput() const;

    // Where the e-mail helper volumetra-mail is looked for: the install directory.
    void setInstallDir(const QString &dir) { m_installDir = dir; }
    // The e-mail helper of the test message while it runs; null otherwise.
    QProcess *testEmailProcess() const { return m_testProcess; }

    QLineEdit *locationEdit() const { return m_locationEdit; }
    QComboBox *languageCombo() const { return m_languageCombo; }
    QComboBox *minPasswordCombo() const { return m_minPasswordCombo; }
    QComboBox *logoutCombo() const { return m_logoutCombo; }
    QLineEdit *reminderDaysEdit() const { return m_reminderDaysEdit; }
    QCheckBox *remindersCheckBox() const { return m_remindersCheckBox; }
    QCheckBox *dayCheckBox(int day) const { return m_days[day]; }
    QLineEdit *smtpEdit(const char *name) const;
    QLabel *adminEmailLabel() const { return m_adminEmailLabel; }
    QLineEdit *commentEdit() const { return m_commentEdit; }
    QPushButton *testEmailButton() const { return m_testButton; }

private:
    void TestEmailFinished(QProcess *process);

    Tdp &m_dp;
    const AdminLogin &m_login;
    TAuditTrailFm *m_auditTrail;
    std::function<int()> m_currentDepartment;
    QString m_installDir;
    QString m_adminEmail;
    Preferences m_loaded;
    QLineEdit *m_locationEdit, *m_reminderDaysEdit, *m_commentEdit;
    QComboBox *m_languageCombo, *m_minPasswordCombo, *m_logoutCombo;
    QCheckBox *m_remindersCheckBox;
    QCheckBox *m_days[7];
    QLabel *m_adminEmailLabel;
    QPushButton *m_testButton;
    QProcess *m_testProcess = nullptr;
};
