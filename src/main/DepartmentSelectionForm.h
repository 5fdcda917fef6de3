// "Switch department": choose an active department; the switch needs a successful department login.
#pragma once

#include <QDialog>

class QListWidget;
class Tdp;
class TDepartmentAuthFm;

class TDepartmentSelectionFm : public QDialog {
    Q_OBJECT
public:
    explicit TDepartmentSelectionFm(Tdp &dp, QWidget *parent = nullptr);

    // Opens modally; the chosen department id, or -1 when nothing was switched.
    int Execute(int currentDepartmentId);

    void FormShow(int currentDepartmentId);
    // What Execute returns once the window has closed.
    int ResultDepartment() const { return m_result == m_currentDepartmentId ? -1 : m_result; }

    QListWidget *departmentList() const { return m_departmentList; }
    TDepartmentAuthFm *authForm() const { return m_authForm; }
    void OkButtonClick();

private:
    Tdp &m_dp;
    QListWidget *m_departmentList;
    TDepartmentAuthFm *m_authForm;
    int m_currentDepartmentId = -1;
    int m_result = -1;
};
