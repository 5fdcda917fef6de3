// "From ISO 8655...": asks for a pipette's nominal volume, kind and number of channels and gives
// the checking method that ISO 8655-2 sets for it, for the method screen to fill in.
#pragma once

#include "check/Iso8655Limits.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

class TIso8655PresetFm : public QDialog {
    Q_OBJECT
public:
    explicit TIso8655PresetFm(QWidget *parent = nullptr);

    // Checks the entries; on success the preset is built and the dialog accepted.
    void OkButtonClick();
    const Iso8655Limits::MethodPreset &preset() const { return m_preset; }

    QLineEdit *nominalVolumeEdit() const { return m_nominalVolumeEdit; }
    QComboBox *kindCombo() const { return m_kindCombo; }
    QComboBox *channelsCombo() const { return m_channelsCombo; }
    QLineEdit *lowerLimitEdit() const { return m_lowerLimitEdit; }

private:
    QLineEdit *m_nominalVolumeEdit, *m_lowerLimitEdit;
    QComboBox *m_kindCombo, *m_channelsCombo;
    Iso8655Limits::MethodPreset m_preset;
};
