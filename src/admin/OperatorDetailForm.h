// "Operator": initials, name, contact, password and status of an operator of the current
// department.
#pragma once

#include <QDialog>
#include <QVariantMap>
#include <functional>

class AdminLogin;
class QCheckBox;
class QLineEdit;
class Tdp;

class TOperatorDetailFm : public QDialog {
    Q_OBJECT
public:
    TOperatorDetailFm(Tdp &dp, const AdminLogin &login, std::function<int()> currentDepartment,
                      QWidget *parent = nullptr);

    int Execute(int id);
    void FormShow(int id);
    void OkButtonClick();
    int recordId() const { return m_id; }

    QLineEdit *visumEdit() const { return m_visumEdit; }
    QLineEdit *nameEdit() const { return m_nameEdit; }
    QLineEdit *emailEdit() const { return m_emailEdit; }
    QLineEdit *telNoEdit() const { return m_telNoEdit; }
    QLineEdit *passwordEdit() const { return m_passwordEdit; }
    QLineEdit *repeatEdit() const { return m_repeatEdit; }
    QCheckBox *activeCheckBox() const { return m_activeCheckBox; }
    QLineEdit *commentEdit() const { return m_commentEdit; }

private:
    Tdp &m_dp;
    const AdminLogin &m_login;
    std::function<int()> m_currentDepartment;
    int m_id = -1;
    // The record as the window loaded it: a save writes only what differs from it.
    QVariantMap m_loaded;
    QLineEdit *m_visumEdit, *m_nameEdit, *m_emailEdit, *m_telNoEdit, *m_passwordEdit, *m_repeatEdit, *m_commentEdit;
    QCheckBox *m_activeCheckBox;
};
