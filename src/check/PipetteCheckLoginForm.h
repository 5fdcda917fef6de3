// "Pipette check" set-up: operator and password, tips, SOP, balance, environment typed or read
// from the sensor, then the start of a new check or the continuation of the one in progress. It
// stays open, hidden, while the check window runs, so its sensor readings stay current.
#pragma once

#include "CheckSetup.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SensorPoll;
class Tdp;
class TPipetteCheckFm;
class YoctoApi;
struct Globals;

class TPipetteCheckLoginFm : public QDialog {
    Q_OBJECT
public:
    TPipetteCheckLoginFm(Tdp &dp, Globals &globals, YoctoApi *sensors, TPipetteCheckFm *checkForm,
                         QWidget *parent = nullptr);
    ~TPipetteCheckLoginFm() override;

    // Opens modally for the pipette; returns when the window (and a check started from it) closed.
    void Execute(int pipetteId, int departmentId);
    void FormShow(int pipetteId, int departmentId);
    void StartOrContinueCheckButtonClick();
    void UpdateConversionFactor();

    CheckSetup *setup() const { return m_setup.get(); }
    SensorPoll *sensorPoll() const { return m_poll; }
    QComboBox *operatorCombo() const { return m_operatorCombo; }
    QLineEdit *passwordEdit() const { return m_passwordEdit; }
    QComboBox *tipsCombo() const { return m_tipsCombo; }
    QLineEdit *lotEdit() const { return m_lotEdit; }
    QComboBox *sopCombo() const { return m_sopCombo; }
    QComboBox *balanceCombo() const { return m_balanceCombo; }
    QLineEdit *temperatureEdit() const { return m_temperatureEdit; }
    QLineEdit *pressureEdit() const { return m_pressureEdit; }
    QLineEdit *humidityEdit() const { return m_humidityEdit; }
    QPushButton *startButton() const { return m_startButton; }
    // The sensor values as the check window shows them.
    QLabel *sensorNameLabel() const { return m_sensorNameLabel; }
    QLabel *statusLabel() const { return m_statusLabel; }
    QLabel *lampLabel() const { return m_lampLabel; }

protected:
    void done(int result) override;

private:
    void BuildWindow();
    void fk_balanceComboBoxClick();
    void UpdateSensorState();
    void UpdateSensorFields();
    void SetInputsLocked(bool locked);
    int m_departmentId = -1;

    Tdp &m_dp;
    Globals &m_globals;
    TPipetteCheckFm *m_checkForm;
    std::unique_ptr<CheckSetup> m_setup;
    SensorPoll *m_poll;
    bool m_filling = false;

    QLabel *m_manufacturerLabel, *m_nameLabel, *m_inventoryLabel, *m_volumeLabel, *m_methodLabel, *m_numberLabel;
    QLabel *m_inProgressNote, *m_methodInactiveNote, *m_serviceNote;
    QComboBox *m_operatorCombo, *m_tipsCombo, *m_sopCombo, *m_balanceCombo;
    QLineEdit *m_passwordEdit, *m_lotEdit;
    QLineEdit *m_temperatureEdit, *m_pressureEdit, *m_humidityEdit;
    QLabel *m_temperatureRange, *m_pressureRange, *m_humidityRange, *m_factorLabel;
    QLabel *m_sensorNameLabel, *m_lampLabel, *m_statusLabel;
    QPushButton *m_startButton;
};
