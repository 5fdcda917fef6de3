// "Pipette checking method": name, weighings per test volume, one to four test volumes with their
// limits and the statistical significance of each pair of limits.
#pragma once

#include "check/Iso8655Limits.h"

#include <QDialog>
#include <QVariantMap>

class AdminLogin;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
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
    // "From ISO 8655...": fills the method from the standard's limits for a pipette.
    void FromIso8655ButtonClick();
    void ApplyPreset(const Iso8655Limits::MethodPreset &preset);
    int recordId() const { return m_id; }

    QLineEdit *nameEdit() const { return m_nameEdit; }
    QComboBox *measurementsCombo() const { return m_measurementsCombo; }
    QComboBox *volumesCombo() const { return m_volumesCombo; }
    QLineEdit *volumeEdit(int slot) const { return m_volume[slot]; }
    QLineEdit *accuracyEdit(int slot) const { return m_accuracy[slot]; }
    QLineEdit *precisionEdit(int slot) const { return m_precision[slot]; }
    QLabel *significanceLabel(int slot) const { return m_significance[slot]; }
    QComboBox *decisionRuleCombo() const { return m_decisionRuleCombo; }
    QComboBox *channelsCombo() const { return m_channelsCombo; }
    QPushButton *fromIso8655Button() const { return m_fromIso8655Button; }
    QCheckBox *activeCheckBox() const { return m_activeCheckBox; }
    QLineEdit *commentEdit() const { return m_commentEdit; }

private:
    Tdp &m_dp;
    const AdminLogin &m_login;
    int m_id = -1;
    // The record as the window loaded it: a save writes only what differs from it.
    QVariantMap m_loaded;
    bool m_inUse = false;
    QLineEdit *m_nameEdit;
    QComboBox *m_measurementsCombo, *m_volumesCombo;
    QLineEdit *m_volume[4], *m_accuracy[4], *m_precision[4];
    QLabel *m_significance[4];
    QComboBox *m_decisionRuleCombo;
    QComboBox *m_channelsCombo;
    QPushButton *m_fromIso8655Button;
    QCheckBox *m_activeCheckBox;
    QLineEdit *m_commentEdit;
};
