// "Password change": an operator of the current department changes his own password.
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class Tdp;

class TPasswordChangeFm : public QDialog {
    Q_OBJECT
public:
    explicit TPasswordChangeFm(Tdp &dp, QWidget *parent = nullptr);

    void Execute(int departmentId);
    // Rebuilds the window: the department's operators, none chosen, the password fields empty.
    void FormShow(int departmentId);

    QComboBox *operatorCombo() const { return m_operatorCombo; }
    QLineEdit *oldPasswordEdit() const { return m_oldEdit; }
    QLineEdit *newPasswordEdit() const { return m_newEdit; }
    QLineEdit *repeatEdit() const { return m_repeatEdit; }
    void OkButtonClick();

private:
    Tdp &m_dp;
    QComboBox *m_operatorCombo;
    QLineEdit *m_oldEdit;
    QLineEdit *m_newEdit;
    QLineEdit *m_repeatEdit;
};
