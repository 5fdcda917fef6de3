// "Pipette checking method": name, weighings per test volume, one to four test volumes with their
// limits and the statistical significance of each pair of limits.
#pragma once

#include <QDialog>

class AdminLogin;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class Tdp;

class TMethodDetailFm : public QDialog {
    Q_OBJECT
public:
    TMethodDetailFm(Tdp &dp, const AdminLogin &login, QWidget *parent = nullptr);

    int Execute(int id);
    void FormShow(int id);
    void OkButtonClick();
    // Slots beyond the chosen number of test volumes are disabled and emptied.
    void EnableDisableVolumeFields();
    void UpdateSignificance();
    int recordId() const { return m_id; }

    QLineEdit *nameEdit() const { return m_nameEdit; }
    QComboBox *measurementsCombo() const { return m_measurementsCombo; }
    QComboBox *volumesCombo() const { return m_volumesCombo; }
    QLineEdit *volumeEdit(int slot) const { return m_volume[slot]; }
    QLineEdit *accuracyEdit(int slot) const { return m_accuracy[slot]; }
    QLineEdit *precisionEdit(int slot) const { return m_precision[slot]; }
    QLabel *significanceLabel(int slot) const { return m_significance[slot]; }
    QCheckBox *activeCheckBox() const { return m_activeCheckBox; }
    QLineEdit *commentEdit() const { return m_commentEdit; }

private:
    Tdp &m_dp;
    const AdminLogin &m_login;
    int m_id = -1;
    bool m_inUse = false;
    QLineEdit *m_nameEdit;
    QComboBox *m_measurementsCombo, *m_volumesCombo;
    QLineEdit *m_volume[4], *m_accuracy[4], *m_precision[4];
    QLabel *m_significance[4];
    QCheckBox *m_activeCheckBox;
    QLineEdit *m_commentEdit;
};
