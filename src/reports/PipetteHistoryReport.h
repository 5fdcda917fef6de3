// "Pipette statistics": the printout of a pipette's history at one test volume, with copies of
// the history window's two charts.
#pragma once

#include "BandReport.h"
#include "Printout.h"

#include <QImage>
#include <memory>

class QChart;

class PipetteHistoryReport : public Printout {
public:
    struct Input {
        QString departmentName;
        QImage departmentLogo;
        QString programTitle;
        int reportLanguage = 0; // 2 German, anything else English
        QString manufacturer, nameSerialNo, inventoryNo;
        // The charts to print; they are copied at every run and keep their own series.
        const QChart *volumeChart = nullptr;
        const QChart *imprecisionChart = nullptr;
    };

    explicit PipetteHistoryReport(Input input);
    ~PipetteHistoryReport() override;

    QString Title() const override;
    int Prepare(QPagedPaintDevice &device) override;
    void Print(QPagedPaintDevice &device) override;

    // The report's own charts of the last run.
    const QChart *volumeChart() const { return m_volume.get(); }
    const QChart *imprecisionChart() const { return m_imprecision.get(); }

private:
    BandReport Build(const QPaintDevice &device);

    Input m_in;
    std::unique_ptr<QChart> m_volume, m_imprecision;
};
