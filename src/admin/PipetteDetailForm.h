// "Pipette": a pipette of the current department with its manufacturer, type, volume, channels,
// method, operator, laboratory, SOP and interval; missing master data can be created on the spot.
#pragma once

#include <QDialog>
#include <QHash>
#include <functional>

class AdminLogin;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Tdp;

class TPipetteDetailFm : public QDialog {
    Q_OBJECT
public:
    TPipetteDetailFm(Tdp &dp, const AdminLogin &login, std::function<int()> currentDepartment,
                     QWidget *parent = nullptr);

    int Execute(int id);
    void FormShow(int id);
    void OkButtonClick();
    void UpdateInactiveWarningLabels();
    // The quick-create buttons: open a detail screen for a new record, return its id or -1.
    void setQuickCreate(const QString &column, std::function<int()> create);
    void QuickCreate(const QString &column);
    int recordId() const { return m_id; }

    QCheckBox *activeCheckBox() const { return m_activeCheckBox; }
    QComboBox *lookup(const QString &column) const { return m_lookups.value(column); }
    QLabel *inactiveLabel(const QString &column) const { return m_inactive.value(column); }
    QPushButton *newButton(const QString &column) const { return m_newButtons.value(column); }
    QLineEdit *nameEdit() const { return m_nameEdit; }
    QLineEdit *inventoryEdit() const { return m_inventoryEdit; }
    QLineEdit *volumeEdit() const { return m_volumeEdit; }
    QLineEdit *lowerVolumeEdit() const { return m_lowerVolumeEdit; }
    QComboBox *channelsCombo() const { return m_channelsCombo; }
    QDateEdit *purchaseDateEdit() const { return m_purchaseDateEdit; }
    QLineEdit *intervalEdit() const { return m_intervalEdit; }
    QPlainTextEdit *notesEdit() const { return m_notesEdit; }
    QLineEdit *commentEdit() const { return m_commentEdit; }

private:
    void FillLookup(const QString &column, int selected);

    Tdp &m_dp;
    const AdminLogin &m_login;
    std::function<int()> m_currentDepartment;
    int m_id = -1;
    QVariantMap m_loaded;
    QHash<QString, QComboBox *> m_lookups;
    QHash<QString, QLabel *> m_inactive;
    QHash<QString, QPushButton *> m_newButtons;
    QHash<QString, std::function<int()>> m_create;
    QCheckBox *m_activeCheckBox;
    QLineEdit *m_nameEdit, *m_inventoryEdit, *m_volumeEdit, *m_lowerVolumeEdit, *m_intervalEdit, *m_commentEdit;
    QComboBox *m_channelsCombo;
    QDateEdit *m_purchaseDateEdit;
    QPlainTextEdit *m_notesEdit;
};
