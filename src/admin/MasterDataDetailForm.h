// The detail screen of the master-data pattern: creates or edits one record of the table its
// definition names, with the definition's fields, locks, checks and audit entries.
#pragma once

#include "MasterData.h"

#include <QDialog>
#include <QHash>
#include <QVariantMap>

class AdminLogin;
class QLineEdit;
class Tdp;

class TMasterDataDetailFm : public QDialog {
    Q_OBJECT
public:
    TMasterDataDetailFm(Tdp &dp, const AdminLogin &login, MasterDataDefinition definition, QWidget *parent = nullptr);

    // Opens modally for the record (-1: new); the saved record's id, or the given id when cancelled.
    int Execute(int id);
    void FormShow(int id);
    void OkButtonClick();
    int recordId() const { return m_id; }

    QWidget *input(const QString &column) const { return m_inputs.value(column); }
    QLineEdit *commentEdit() const { return m_commentEdit; }

private:
    QVariantMap Values() const;

    Tdp &m_dp;
    const AdminLogin &m_login;
    MasterDataDefinition m_def;
    QHash<QString, QWidget *> m_inputs;
    QLineEdit *m_commentEdit = nullptr;
    int m_id = -1;
    // The record as the window loaded it: a save writes only what differs from it.
    QVariantMap m_loaded;
};
