// "Department": name, address, status, logo and administrator; a new department gets a new
// administrator with it.
#pragma once

#include <QDialog>
#include <QImage>
#include <functional>

class AdminLogin;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;
class Tdp;

class TDepartmentDetailFm : public QDialog {
    Q_OBJECT
public:
    // currentDepartment is called at save time to give the department under which a new
    // administrator is first stored.
    TDepartmentDetailFm(Tdp &dp, const AdminLogin &login, std::function<int()> currentDepartment,
                        QWidget *parent = nullptr);

    // Returns the saved department's id, or the id passed in when cancelled, which is -1 for a
    // cancelled new department.
    int Execute(int id);
    void FormShow(int id);
    void OkButtonClick();
    // Loads a picture file as the logo; false when it is no picture.
    bool LoadLogo(const QString &fileName);
    int recordId() const { return m_id; }
    const QImage &logo() const { return m_logo; }

    QLineEdit *nameEdit() const { return m_nameEdit; }
    QLineEdit *addressEdit() const { return m_addressEdit; }
    QLineEdit *postalCodeEdit() const { return m_postalCodeEdit; }
    QLineEdit *cityEdit() const { return m_cityEdit; }
    QCheckBox *activeCheckBox() const { return m_activeCheckBox; }
    QComboBox *administratorCombo() const { return m_administratorCombo; }
    QLineEdit *adminInitialsEdit() const { return m_adminInitialsEdit; }
    QLineEdit *adminNameEdit() const { return m_adminNameEdit; }
    QLineEdit *adminPasswordEdit() const { return m_adminPasswordEdit; }
    QLineEdit *adminRepeatEdit() const { return m_adminRepeatEdit; }
    QLineEdit *commentEdit() const { return m_commentEdit; }

private:
    void LoadLogoButtonClick();
    void ShowLogo();

    Tdp &m_dp;
    const AdminLogin &m_login;
    std::function<int()> m_currentDepartment;
    // -1 while a new department is being entered; after a save, the stored department's id.
    int m_id = -1;
    // Null when no logo is set; otherwise an opaque image, flattened onto white when loaded from a
    // file.
    QImage m_logo;
    QLineEdit *m_nameEdit, *m_addressEdit, *m_postalCodeEdit, *m_cityEdit, *m_commentEdit;
    QCheckBox *m_activeCheckBox;
    QLabel *m_logoLabel;
    QComboBox *m_administratorCombo;
    // Only one of them is visible: m_existingAdmin for an existing department, m_newAdmin for a
    // new one.
    QWidget *m_existingAdmin, *m_newAdmin;
    QLineEdit *m_adminInitialsEdit, *m_adminNameEdit, *m_adminPasswordEdit, *m_adminRepeatEdit;
};
