#include "PipetteHistoryForm.h"

#include "CheckReportData.h"
#include "HistoryCharts.h"
#include "PipetteHistory.h"
#include "ReportPreview.h"
#include "db/dpDataModule.h"
#include "widgets/DialogParts.h"

#include <QChartView>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLocale>

TPipetteHistoryFm::TPipetteHistoryFm(Tdp &dp, ReportContext context, QWidget *parent)
    : QDialog(parent), m_dp(dp), m_context(std::move(context)) {
    setObjectName(QStringLiteral("pipetteHistoryForm"));
    setWindowTitle(QStringLiteral("Pipette history"));
    auto *layout = new QVBoxLayout(this);
    DialogParts::AddHeading(layout, QStringLiteral("Pipette history"), this, 1.3);
    auto *header = new QFormLayout;
    m_manufacturerLabel = new QLabel(this);
    m_manufacturerLabel->setObjectName(QStringLiteral("manufacturerLabel"));
    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    m_inventoryLabel = new QLabel(this);
    m_inventoryLabel->setObjectName(QStringLiteral("inventoryLabel"));
    header->addRow(QStringLiteral("Manufacturer:"), m_manufacturerLabel);
    header->addRow(QStringLiteral("Name / serial number:"), m_nameLabel);
    header->addRow(QStringLiteral("Inventory number:"), m_inventoryLabel);
    layout->addLayout(header);

    auto *volumeRow = new QHBoxLayout;
    auto *volumeLabel = new QLabel(QStringLiteral("&Test volume:"), this);
    m_volumeCombo = new QComboBox(this);
    m_volumeCombo->setObjectName(QStringLiteral("testVolumeCombo"));
    m_volumeCombo->setMinimumWidth(100);
    volumeLabel->setBuddy(m_volumeCombo);
    connect(m_volumeCombo, &QComboBox::currentIndexChanged, this, [this] { UpdateCharts(); });
    volumeRow->addWidget(volumeLabel);
    volumeRow->addWidget(m_volumeCombo);
    volumeRow->addWidget(new QLabel(QStringLiteral("[\u00b5l]"), this));
    m_printButton = new QPushButton(QStringLiteral("&Print..."), this);
    m_printButton->setObjectName(QStringLiteral("printButton"));
    m_printButton->setAutoDefault(false);
    connect(m_printButton, &QPushButton::clicked, this, &TPipetteHistoryFm::PrintButtonClick);
    volumeRow->addWidget(m_printButton);
    m_noDataLabel = new QLabel(QStringLiteral("No check data found."), this);
    m_noDataLabel->setObjectName(QStringLiteral("noDataLabel"));
    volumeRow->addWidget(m_noDataLabel);
    volumeRow->addStretch();
    layout->addLayout(volumeRow);

    // The charts are placed by LayoutCharts whenever the area changes its size.
    m_chartArea = new QWidget(this);
    m_chartArea->setObjectName(QStringLiteral("chartArea"));
    m_chartArea->installEventFilter(this);
    m_volumeView = new QChartView(new QChart, m_chartArea);
    m_volumeView->setObjectName(QStringLiteral("volumeChart"));
    m_volumeView->setRenderHint(QPainter::Antialiasing);
    m_imprecisionView = new QChartView(new QChart, m_chartArea);
    m_imprecisionView->setObjectName(QStringLiteral("imprecisionChart"));
    m_imprecisionView->setRenderHint(QPainter::Antialiasing);
    layout->addWidget(m_chartArea, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(900, 750);
}

QChart *TPipetteHistoryFm::volumeChart() const { return m_volumeView->chart(); }

QChart *TPipetteHistoryFm::imprecisionChart() const { return m_imprecisionView->chart(); }

void TPipetteHistoryFm::Execute(int pipetteId) {
    Load(pipetteId);
    exec();
}

void TPipetteHistoryFm::Load(int pipetteId) {
    m_pipetteId = pipetteId;
    const QSqlDatabase db = m_dp.connection();
    const RecordSet header = CheckReportData::PipetteHeader(db, pipetteId);
    const auto text = [&header](const char *field) {
        return header.isEmpty() ? QString() : header.value(0, field).toString();
    };
    m_manufacturerLabel->setText(text("manufacturer_name"));
    m_nameLabel->setText(text("name_serial_no"));
    m_inventoryLabel->setText(text("inventory_no"));
    {
        const QSignalBlocker block(m_volumeCombo);
        m_volumeCombo->clear();
        for (double volume : PipetteHistory::TestVolumes(db, pipetteId))
            m_volumeCombo->addItem(QLocale().toString(volume, 'g', 15), volume);
        m_volumeCombo->setCurrentIndex(m_volumeCombo->count() > 0 ? 0 : -1);
    }
    const bool hasData = m_volumeCombo->count() > 0;
    m_printButton->setEnabled(hasData);
    m_noDataLabel->setVisible(!hasData);
    UpdateCharts();
    LayoutCharts();
}

void TPipetteHistoryFm::UpdateCharts() {
    if (m_volumeCombo->currentIndex() < 0) {
        m_volumeView->hide();
        m_imprecisionView->hide();
        return;
    }
    HistoryCharts::Fill(*volumeChart(), *imprecisionChart(),
                        PipetteHistory::Load(m_dp.connection(), m_pipetteId, m_volumeCombo->currentData().toDouble()));
    m_volumeView->show();
    m_imprecisionView->show();
}

void TPipetteHistoryFm::LayoutCharts() {
    const int gap = 10;
    const int w = m_chartArea->width();
    const int h = std::max(0, (m_chartArea->height() - gap) / 2);
    m_volumeView->setGeometry(0, 0, w, h);
    m_imprecisionView->setGeometry(0, h + gap, w, h);
}

bool TPipetteHistoryFm::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_chartArea && event->type() == QEvent::Resize)
        LayoutCharts();
    return QDialog::eventFilter(watched, event);
}

void TPipetteHistoryFm::PrintButtonClick() {
    if (m_volumeCombo->currentIndex() < 0)
        return;
    PipetteHistoryReport::Input input = m_context ? m_context() : PipetteHistoryReport::Input();
    input.manufacturer = m_manufacturerLabel->text();
    input.nameSerialNo = m_nameLabel->text();
    input.inventoryNo = m_inventoryLabel->text();
    input.volumeChart = volumeChart();
    input.imprecisionChart = imprecisionChart();
    PipetteHistoryReport report(input);
    if (ShowPreview) {
        ShowPreview(report);
        return;
    }
    ReportPreview::Show(report, this);
}
