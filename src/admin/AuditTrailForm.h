// "Audit trail": the recorded changes of one record, or (from the administration hub) of every
// record, narrowed by date range, person, item type and text.
#pragma once

#include <QDialog>
#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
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
    // Every record's entries: the filter starts from the first entry's day to today, anyone, any item.
    void ShowGlobalAuditTrail();
    void FormShowGlobal();
    // Reads the entries that pass the filter shown.
    void ApplyFilter();

    RecordSetModel *model() const { return m_model; }
    QTableView *grid() const { return m_grid; }
    QLabel *idLabel() const { return m_idLabel; }
    QLabel *itemTypeLabel() const { return m_itemTypeLabel; }
    QLabel *itemLabel() const { return m_itemLabel; }
    QPushButton *printButton() const { return m_printButton; }
    QPushButton *excelButton() const { return m_excelButton; }
    QDateEdit *fromEdit() const { return m_fromEdit; }
    QDateEdit *toEdit() const { return m_toEdit; }
    QComboBox *personCombo() const { return m_personCombo; }
    QComboBox *itemTypeCombo() const { return m_itemTypeCombo; }
    QLineEdit *textEdit() const { return m_textEdit; }
    bool isGlobal() const { return m_global; }

    // Prints the entries shown, in the report language, with the logo of the department.
    void PrintButtonClick();
    // The department whose logo heads the printout.
    std::function<int()> DepartmentId;
    // The printout; shown in the print preview unless a test replaces that.
    std::function<void(AuditTrailReport &report)> ShowPreview;

private:
    void ShowRows();
    // The filter in words, for the printout.
    QString FilterDescription() const;

    Tdp &m_dp;
    RecordSetModel *m_model;
    QTableView *m_grid;
    QWidget *m_infoPanel, *m_filterPanel;
    QLabel *m_idLabel, *m_itemTypeLabel, *m_itemLabel;
    QPushButton *m_printButton, *m_excelButton;
    QDateEdit *m_fromEdit, *m_toEdit;
    QComboBox *m_personCombo, *m_itemTypeCombo;
    QLineEdit *m_textEdit;
    QString m_category;
    bool m_global = false;
    bool m_filling = false;
};
