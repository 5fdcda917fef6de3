// "Administrator password": asked at every activation of the main window while the first operator
// has no password. It can only be left by setting one.
#pragma once

#include <QDialog>

class QLineEdit;
class Tdp;

class TAdminPasswordFm : public QDialog {
    Q_OBJECT
public:
    explicit TAdminPasswordFm(Tdp &dp, QWidget *parent = nullptr);

    void Execute();
    void FormShow();
    QLineEdit *passwordEdit() const { return m_passwordEdit; }
    QLineEdit *repeatEdit() const { return m_repeatEdit; }
    void Button1Click();

    void reject() override {} // no way out but OK

private:
    Tdp &m_dp;
    QLineEdit *m_passwordEdit;
    QLineEdit *m_repeatEdit;
};
