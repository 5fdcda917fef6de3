// "Balance": identity, units, environment sensor, status and the serial connection, whose
// settings change only through the serial port settings tester.
#pragma once

#include <QDialog>
#include <QVariantMap>

class AdminLogin;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class Tdp;
class TSerialPortTestFm;

class TBalanceDetailFm : public QDialog {
    Q_OBJECT
public:
    TBalanceDetailFm(Tdp &dp, const AdminLogin &login, QWidget *parent = nullptr);

    int Execute(int id);
    void FormShow(int id);
    void OkButtonClick();
    void DetermineSettingsButtonClick();
    int recordId() const { return m_id; }

    TSerialPortTestFm *tester() const { return m_tester; }
    QLineEdit *edit(const char *column) const;
    QComboBox *unitsCombo() const { return m_unitsCombo; }
    QComboBox *envSensorCombo() const { return m_envSensorCombo; }
    QDateEdit *datumEdit() const { return m_datumEdit; }
    QCheckBox *activeCheckBox() const { return m_activeCheckBox; }
    QCheckBox *connectedCheckBox() const { return m_connectedCheckBox; }
    QLineEdit *commentEdit() const { return m_commentEdit; }

private:
    Tdp &m_dp;
    const AdminLogin &m_login;
    TSerialPortTestFm *m_tester;
    int m_id = -1;
    // The record as the window loaded it: a save writes only what differs from it.
    QVariantMap m_loaded;
    QString m_protocol;
    QComboBox *m_unitsCombo, *m_envSensorCombo;
    QDateEdit *m_datumEdit;
    QCheckBox *m_activeCheckBox, *m_connectedCheckBox;
    QLineEdit *m_commentEdit;
};
