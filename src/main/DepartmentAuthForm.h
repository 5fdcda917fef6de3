// "Department Login": any operator of the target department authorises the switch with his own
// password.
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class Tdp;

class TDepartmentAuthFm : public QDialog {
    Q_OBJECT
public:
    explicit TDepartmentAuthFm(Tdp &dp, QWidget *parent = nullptr);

    // Opens modally for the department; true only when a password matched.
    bool Execute(int departmentId);

    // Rebuilds the window for the department: its operators, the administrator preselected.
    void FormShow(int departmentId);
    bool Success() const { return m_success; }

    QComboBox *operatorCombo() const { return m_operatorCombo; }
    QLineEdit *passwordEdit() const { return m_passwordEdit; }
    void OkButtonClick();

private:
    Tdp &m_dp;
    QComboBox *m_operatorCombo;
    QLineEdit *m_passwordEdit;
    bool m_success = false;
};
