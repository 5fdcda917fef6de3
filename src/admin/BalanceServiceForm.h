// "Enter balance service": a calibration, total service, repair or other service of a balance,
// with the date of the next one, recorded in the balance's audit trail with a comment.
#pragma once

#include <QDialog>

class AdminLogin;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class Tdp;

class TBalanceServiceFm : public QDialog {
    Q_OBJECT
public:
    TBalanceServiceFm(Tdp &dp, const AdminLogin &login, QWidget *parent = nullptr);

    // The new entry's id, or -1 when cancelled.
    int Execute(int balanceId);
    void FormShow(int balanceId);
    void OkButtonClick();
    void UpdateNextServiceDate();
    int newId() const { return m_newId; }

    QDateEdit *dateEdit() const { return m_dateEdit; }
    QComboBox *typeCombo() const { return m_typeCombo; }
    QLineEdit *daysEdit() const { return m_daysEdit; }
    QLabel *nextDateLabel() const { return m_nextDateLabel; }
    QLineEdit *notesEdit() const { return m_notesEdit; }
    QLineEdit *commentEdit() const { return m_commentEdit; }

private:
    Tdp &m_dp;
    const AdminLogin &m_login;
    int m_balanceId = -1;
    int m_newId = -1;
    QDateEdit *m_dateEdit;
    QComboBox *m_typeCombo;
    QLineEdit *m_daysEdit, *m_notesEdit, *m_commentEdit;
    QLabel *m_nextDateLabel;
};
