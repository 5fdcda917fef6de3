// "Enter balance service": a calibration, total service, repair or other service of a balance,
// with the date of the next one.
#pragma once

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class Tdp;

class TBalanceServiceFm : public QDialog {
    Q_OBJECT
public:
    explicit TBalanceServiceFm(Tdp &dp, QWidget *parent = nullptr);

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

private:
    Tdp &m_dp;
    int m_balanceId = -1;
    int m_newId = -1;
    QDateEdit *m_dateEdit;
    QComboBox *m_typeCombo;
    QLineEdit *m_daysEdit, *m_notesEdit;
    QLabel *m_nextDateLabel;
};
