// "Pipette history": how one pipette behaved over all its checks at one test volume, as a chart
// of the mean volumes against the inaccuracy limits and a chart of the imprecision against its
// limit, with their printout.
#pragma once

#include "PipetteHistoryReport.h"

#include <QDialog>
#include <functional>

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class Tdp;

class TPipetteHistoryFm : public QDialog {
    Q_OBJECT
public:
    // The printout's department, logo, program title and language at printing time.
    using ReportContext = std::function<PipetteHistoryReport::Input()>;

    TPipetteHistoryFm(Tdp &dp, ReportContext context, QWidget *parent = nullptr);

    // Opens modally for the pipette.
    void Execute(int pipetteId);
    // Loads the pipette and its test volumes and shows the first of them.
    void Load(int pipetteId);
    void UpdateCharts();
    void LayoutCharts();
    void PrintButtonClick();
    // The printout; shown in the print preview unless a test replaces that.
    std::function<void(PipetteHistoryReport &report)> ShowPreview;

    QComboBox *testVolumeCombo() const { return m_volumeCombo; }
    QPushButton *printButton() const { return m_printButton; }
    QLabel *noDataLabel() const { return m_noDataLabel; }
    QChartView *volumeChartView() const { return m_volumeView; }
    QChartView *imprecisionChartView() const { return m_imprecisionView; }
    QChart *volumeChart() const;
    QChart *imprecisionChart() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Tdp &m_dp;
    ReportContext m_context;
    int m_pipetteId = -1;
    QLabel *m_manufacturerLabel, *m_nameLabel, *m_inventoryLabel, *m_noDataLabel;
    QComboBox *m_volumeCombo;
    QPushButton *m_printButton;
    QWidget *m_chartArea;
    QChartView *m_volumeView, *m_imprecisionView;
};
