// "Pipette checks": a pipette's checks, the results of the selected check with a chart per test
// volume, the weighings of the selected result, and the two printed reports of the check.
#pragma once

#include "PipetteCheckReport.h"

#include <QDialog>
#include <functional>

class CheckChart;
class QLabel;
class QPushButton;
class QTableView;
class RecordSetModel;
class Tdp;

class TPipetteCheckReportsFm : public QDialog {
    Q_OBJECT
public:
    // The report's department, logo, location, program title and language at printing time.
    using ReportContext = std::function<PipetteCheckReport::Input()>;

    TPipetteCheckReportsFm(Tdp &dp, ReportContext context, QWidget *parent = nullptr);

    // Opens modally for the pipette.
    void Execute(int pipetteId);
    // Loads the pipette's checks and selects the newest.
    void Load(int pipetteId);
    void PrintReport();
    void PrintFullDetails();
    // The PDF file name suggested for the selected check: pipette, check number and date.
    QString PdfFileName() const;
    // The report of the selected check; shown in the print preview unless a test replaces that.
    std::function<void(PipetteCheckReport &report)> ShowPreview;

    int SelectedCheckId() const { return m_checkId; }
    int SelectedResultId() const { return m_resultId; }
    RecordSetModel *checksModel() const { return m_checksModel; }
    RecordSetModel *resultsModel() const { return m_resultsModel; }
    RecordSetModel *weighingsModel() const { return m_weighingsModel; }
    QTableView *checksGrid() const { return m_checksGrid; }
    QTableView *resultsGrid() const { return m_resultsGrid; }
    CheckChart *chart(int index) const { return m_charts[index]; }
    QWidget *chartStrip() const { return m_strip; }
    QPushButton *summaryButton() const { return m_summaryButton; }
    QPushButton *fullButton() const { return m_fullButton; }
    void UpdateChartBounds();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CheckForPipetteCheckChange();
    void CheckForChannelResultChange();
    void Print(PipetteCheckReport::Kind kind);

    Tdp &m_dp;
    ReportContext m_context;
    int m_pipetteId = -1;
    int m_channels = 1;
    int m_checkId = -99;
    int m_testVolumes = -1;
    int m_resultId = -99;
    QLabel *m_manufacturerLabel, *m_nameLabel, *m_inventoryLabel;
    RecordSetModel *m_checksModel, *m_resultsModel, *m_weighingsModel;
    QTableView *m_checksGrid, *m_resultsGrid, *m_weighingsGrid;
    QWidget *m_strip;
    CheckChart *m_charts[4];
    QPushButton *m_summaryButton, *m_fullButton;
};
