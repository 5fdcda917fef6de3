// "Audit trail": the recorded changes of one record.
#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTableView;
class RecordSetModel;
class Tdp;
class AuditTrailReport;

class TAuditTrailFm : public QDialog {
    Q_OBJECT
public:
    explicit TAuditTrailFm(Tdp &dp, QWidget *parent = nullptr);

    void ShowAuditTrail(const QString &category, int recordId);
    void FormShow(const QString &category, int recordId);

    RecordSetModel *model() const { return m_model; }
    QTableView *grid() const { return m_grid; }
    QLabel *idLabel() const { return m_idLabel; }
    QLabel *itemTypeLabel() const { return m_itemTypeLabel; }
    QLabel *itemLabel() const { return m_itemLabel; }
    QPushButton *printButton() const { return m_printButton; }

    // Prints the entries shown, in the report language, with the logo of the department.
    void PrintButtonClick();
    // The department whose logo heads the printout.
    std::function<int()> DepartmentId;
    // The printout; shown in the print preview unless a test replaces that.
    std::function<void(AuditTrailReport &report)> ShowPreview;

private:
    Tdp &m_dp;
    RecordSetModel *m_model;
    QTableView *m_grid;
    QLabel *m_idLabel, *m_itemTypeLabel, *m_itemLabel;
    QPushButton *m_printButton;
    QString m_category;
};
