// The list screen of the master-data pattern: every record of one table, inactive ones marked,
// with New, Edit, Delete, the record's audit trail, export and Close.
#pragma once

#include "MasterData.h"

#include <QDialog>
#include <functional>

class AdminLogin;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RecordSetFilterModel;
class QTableView;
class RecordSetModel;
class Tdp;
class TAuditTrailFm;
class TMasterDataDetailFm;

class TMasterDataListFm : public QDialog {
    Q_OBJECT
public:
    TMasterDataListFm(Tdp &dp, const AdminLogin &login, TAuditTrailFm *auditTrail, MasterDataDefinition definition,
                      QWidget *parent = nullptr);

    // A detail screen of its own for tables the generic one does not fit: opens the record (-1:
    // new) and returns the saved id, or the given id when cancelled.
    void setDetailOpener(std::function<int(int id)> open) { m_openDetail = std::move(open); }

    // The record selected when the list opens (the current department, say); the first otherwise.
    void setInitialSelection(std::function<int()> id) { m_initialSelection = std::move(id); }

    // A part below the list that follows the selected record (a balance's services, say).
    void setBelowList(QWidget *part, std::function<void(int selectedId)> follow);

    // A filter on the loaded rows over these columns, with its field and "Clear filter" above the
    // buttons; it stays in force when the list is read again.
    void enableTextFilter(const QStringList &fields, const QString &explanation = QString());
    // A check box that rebuilds the list when clicked (its state is read by the definition).
    QCheckBox *addOptionCheckBox(const QString &text, const char *name, bool checked);

    void Execute();
    void FormShow();
    int SelectedId() const { return m_selectedId; }

    void NewButtonClick();
    void EditButtonClick();
    void DeleteButtonClick();
    void AuditTrailButtonClick();

    const MasterDataDefinition &definition() const { return m_def; }
    TMasterDataDetailFm *detailForm();
    QTableView *grid() const { return m_grid; }
    RecordSetModel *model() const { return m_model; }
    RecordSetFilterModel *filterModel() const { return m_filter; }
    QLineEdit *filterEdit() const { return m_filterEdit; }
    // The row of the grid in the model's rows.
    int SourceRow(int gridRow) const;
    QPushButton *button(const char *name) const;

private:
    void Refresh(int selectId);
    void CurrentRowChanged();

    Tdp &m_dp;
    TAuditTrailFm *m_auditTrail;
    MasterDataDefinition m_def;
    const AdminLogin &m_login;
    TMasterDataDetailFm *m_detail = nullptr;
    RecordSetModel *m_model;
    RecordSetFilterModel *m_filter;
    QLineEdit *m_filterEdit = nullptr;
    QTableView *m_grid;
    int m_selectedId = -1;
    std::function<int(int)> m_openDetail;
    std::function<int()> m_initialSelection;
    std::function<void(int)> m_follow;
};
