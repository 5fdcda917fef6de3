// "Administration Login": the current department administrator's password opens the hub.
#pragma once

#include "AdminLogin.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class Tdp;
class TAdminLoginWaitFm;

class TAdminLoginFm : public QDialog {
    Q_OBJECT
public:
    TAdminLoginFm(Tdp &dp, AdminLogin &login, QWidget *parent = nullptr);

    // Opens modally for the department; true when the administrator logged in.
    bool Execute(int departmentId);
    void FormShow(int departmentId);
    void TryToLogin();

    QLineEdit *passwordEdit() const { return m_passwordEdit; }
    TAdminLoginWaitFm *waitForm() const { return m_wait; }
    bool loggedIn() const { return m_loggedIn; }

private:
    Tdp &m_dp;
    AdminLogin &m_login;
    TAdminLoginWaitFm *m_wait;
    QLabel *m_departmentLabel, *m_adminLabel;
    QLineEdit *m_passwordEdit;
    bool m_loggedIn = false;
};
