/*
 * Browses the checks of one pipette in three linked grids: the checks, the results per test volume
 * and channel of the current check, and the weighings of the current result, with up to four
 * charts for the current check and buttons that print it as a PipetteCheckReport. Load fills the
 * header labels and the check list, then the selection cascades downward:
 * CheckForPipetteCheckChange reloads the charts and results and calls CheckForChannelResultChange,
 * which reloads the weighings. m_checkId and m_resultId hold what is on screen, so a repeated
 * selection signal reloads nothing. Printing takes m_checkId and merges it into the Input supplied
 * by the context callback.
 */
#include "PipetteCheckReportsForm.h"

#include "CheckChart.h"
#include "CheckReportData.h"
#include "ReportPreview.h"
#include "WarningCellDelegate.h"
#include "db/DbDate.h"
#include "db/Sql.h"
#include "db/dpDataModule.h"
#include "widgets/DialogParts.h"
#include "widgets/GridColumns.h"
#include "widgets/GridParts.h"
#include "widgets/RecordSetModel.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QSplitter>
#include <QTableView>

// Each model receives its columns as heading and field pairs. The warning delegates below refer to
// these columns by position, so reordering a list means changing the matching column numbers
// there.
TPipetteCheckReportsFm::TPipetteCheckReportsFm(Tdp &dp, ReportContext context, QWidget *parent)
    : QDialog(parent), m_dp(dp), m_context(std::move(context)),
      m_checksModel(new RecordSetModel({{"Check No.", "pipette_check_number", true},
                                        {"Status", "check_status_name", false},
                                        {"Timestamp", "pipette_check_timestamp", false},
                                        {"Operator", "operator_initials", false},
                                        {"Method", "method_name", false},
                                        {"SOP", "sop_name", false},
                                        {"Balance", "balance_name", false},
                                        {"Balance connected", "balance_connected_display", false},
                                        {"Environment sensor", "env_sensor_name", false},
                                        {"Tips", "tip_display", false},
                                        {"Tip Lot No.", "pipette_check_tip_lot_no", false},
                                        {"Notes", "pipette_check_notes", false}},
                                       this)),
      m_resultsModel(new RecordSetModel({{"Channel", "channel", true},
                                         {"Timestamp", "channel_result_timestamp", false},
                                         {"Test volume [\u00b5l]", "test_volume", true},
                                         {"Mean volume [\u00b5l]", "volume_mean", true},
                                         {"Inaccuracy [%]", "accuracy", true},
                                         {"Limit [%] +/-", "accuracy_spec", true},
                                         {"Imprecision [%]", "precision", true},
                                         {"Limit [%]", "precision_spec", true},
                                         {"Channel result", "channel_result_display", false},
                                         {"Uncertainty U [\u00b5l]", "uncertainty", true}},
                                        this)),
      m_weighingsModel(new RecordSetModel({{"Measurement No.", "measurement_no", true},
                                           {"Timestamp", "timestamp", false},
                                           {"Weighing value (balance display)", "mass_raw", false},
                                           {"Interpreted [mg]", "mass_mg", true},
                                           {"Temp. [\u00b0C]", "temperature", true},
                                           {"Press. [hPa]", "pressure", true},
                                           {"Humidity [%]", "humidity", true},
                                           {"Conversion factor", "conversion_factor", true},
                                           {"Volume [\u00b5l]", "volume_ul", true}},
                                          this)) {
    setObjectName(QStringLiteral("pipetteCheckReportsForm"));
    setWindowTitle(QStringLiteral("Pipette checks"));
    auto *layout = new QVBoxLayout(this);
    DialogParts::AddHeading(layout, QStringLiteral("Pipette checks"), this, 1.3);
    auto *header = new QFormLayout;
    m_manufacturerLabel = new QLabel(this);
    m_nameLabel = new QLabel(this);
    m_inventoryLabel = new QLabel(this);
    header->addRow(QStringLiteral("Manufacturer:"), m_manufacturerLabel);
    header->addRow(QStringLiteral("Name / serial number:"), m_nameLabel);
    header->addRow(QStringLiteral("Inventory number:"), m_inventoryLabel);
    layout->addLayout(header);

    m_checksGrid = GridParts::NewGrid(m_checksModel, QStringLiteral("checksGrid"), this, false);
    // Marks only the Status cell, and only for rows whose check_status_id is 4.
    m_checksGrid->setItemDelegate(new WarningCellDelegate(
        [this](const QModelIndex &index) {
            return index.column() == 1 && m_checksModel->rows().value(index.row(), "check_status_id").toInt() == 4;
        },
        m_checksGrid));
    connect(m_checksGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TPipetteCheckReportsFm::CheckForPipetteCheckChange);
    layout->addWidget(m_checksGrid, 2);
    auto *printRow = new QHBoxLayout;
    m_summaryButton = new QPushButton(QStringLiteral("Print check report (&summary)..."), this);
    m_summaryButton->setObjectName(QStringLiteral("summaryButton"));
    m_fullButton = new QPushButton(QStringLiteral("Print check report (&full details)..."), this);
    m_fullButton->setObjectName(QStringLiteral("fullButton"));
    for (QPushButton *b : {m_summaryButton, m_fullButton}) {
        b->setAutoDefault(false);
        printRow->addWidget(b);
    }
    printRow->addStretch();
    connect(m_summaryButton, &QPushButton::clicked, this, &TPipetteCheckReportsFm::PrintReport);
    connect(m_fullButton, &QPushButton::clicked, this, &TPipetteCheckReportsFm::PrintFullDetails);
    layout->addLayout(printRow);

    layout->addWidget(new QLabel(QStringLiteral("Results per test volume and channel"), this));
    m_resultsGrid = GridParts::NewGrid(m_resultsModel, QStringLiteral("resultsGrid"), this, false);
    // The test uses the raw *_value fields, not the formatted strings the cells show, so
    // formatting cannot change the outcome.
    m_resultsGrid->setItemDelegate(new WarningCellDelegate(
        [this](const QModelIndex &index) {
            const RecordSet &rows = m_resultsModel->rows();
            const int r = index.row();
            // The column numbers follow the results model list: 4 is inaccuracy, 6 imprecision and
            // 8 the channel result. For example, accuracy_value -1.2 against accuracy_spec_value
            // 1.0 gives 1.2 > 1.0, so the cell is marked, while a value exactly at the limit is
            // not.
            switch (index.column()) {
            case 4:
                return std::fabs(rows.value(r, "accuracy_value").toDouble()) >
                       rows.value(r, "accuracy_spec_value").toDouble();
            case 6:
                return std::fabs(rows.value(r, "precision_value").toDouble()) >
                       rows.value(r, "precision_spec_value").toDouble();
            case 8:
                // A channel still being weighed has not failed.
                return rows.value(r, "channel_result_display").toString() == QLatin1String("Failed");
            default:
                return false;
            }
        },
        m_resultsGrid));
    connect(m_resultsGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TPipetteCheckReportsFm::CheckForChannelResultChange);
    layout->addWidget(m_resultsGrid, 2);

    // The strip has no layout, so UpdateChartBounds places the charts by hand. The event filter
    // reruns it on every resize of the strip.
    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("chartStrip"));
    m_strip->setMinimumHeight(200);
    m_strip->installEventFilter(this);
    for (int i = 0; i < 4; ++i) {
        m_charts[i] = new CheckChart(m_strip);
        m_charts[i]->setObjectName(QStringLiteral("chart%1").arg(i));
        m_charts[i]->hide();
    }
    layout->addWidget(m_strip, 3);

    layout->addWidget(
        new QLabel(QStringLiteral("Individual measurements for the selected test volume and channel"), this));
    m_weighingsGrid = GridParts::NewGrid(m_weighingsModel, QStringLiteral("weighingsGrid"), this);
    layout->addWidget(m_weighingsGrid, 2);
    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    // Opens as large as the screen allows up to this; the filter that opens every dialog fits it.
    resize(1200, 980);
}

void TPipetteCheckReportsFm::Execute(int pipetteId) {
    Load(pipetteId);
    exec();
}

void TPipetteCheckReportsFm::Load(int pipetteId) {
    m_pipetteId = pipetteId;
    // -99 can never equal the -1 that means "nothing selected". The change handlers below
    // therefore cannot return early, even for a pipette with no checks, and the buttons, charts
    // and grids are reset each time.
    m_checkId = m_resultId = -99;
    m_resultsModel->setRows(RecordSet());
    m_weighingsModel->setRows(RecordSet());
    const QSqlDatabase db = m_dp.connection();
    const RecordSet header = CheckReportData::PipetteHeader(db, pipetteId);
    // Without a header row, one channel is assumed and the labels are cleared.
    m_channels = header.isEmpty() ? 1 : header.value(0, "pipette_channels").toInt();
    m_manufacturerLabel->setText(header.isEmpty() ? QString() : header.value(0, "manufacturer_name").toString());
    m_nameLabel->setText(header.isEmpty() ? QString() : header.value(0, "name_serial_no").toString());
    m_inventoryLabel->setText(header.isEmpty() ? QString() : header.value(0, "inventory_no").toString());
    m_checksModel->setRows(CheckReportData::Checks(db, pipetteId));
    // Selecting the last row may emit currentRowChanged, which already loads that check.
    if (m_checksModel->rowCount() > 0)
        m_checksGrid->selectRow(m_checksModel->rowCount() - 1);
    GridColumns::FitToContents(m_checksGrid);
    GridColumns::ScrollHome(m_checksGrid);
    // This call covers the case where no signal fired, such as an empty list or an unchanged
    // current row. If the signal already loaded the row, the call returns at once because the id
    // matches.
    CheckForPipetteCheckChange();
    m_checksGrid->setFocus();
}

void TPipetteCheckReportsFm::CheckForPipetteCheckChange() {
    const QModelIndex current = m_checksGrid->currentIndex();
    const int id = m_checksModel->rowCount() > 0 && current.isValid()
                       ? m_checksModel->rows().value(current.row(), "pipette_check_id").toInt()
                       : -1;
    // Stops the charts, results and weighings from being queried again when the same check is
    // reported twice.
    if (id == m_checkId)
        return;
    m_checkId = id;
    // Gives the number of test volumes of the check's method, which is used to split the strip
    // width. The value -1 makes UpdateChartBounds do nothing, so there is no division by zero.
    m_testVolumes = id < 0 ? -1 : m_checksModel->rows().value(current.row(), "method_no_of_volumes").toInt();
    m_summaryButton->setEnabled(id >= 0);
    m_fullButton->setEnabled(id >= 0);
    const QString why = id >= 0 ? QString() : QStringLiteral("This pipette has no check data to print.");
    m_summaryButton->setToolTip(why);
    m_fullButton->setToolTip(why);
    const QSqlDatabase db = m_dp.connection();
    // All four charts get the same check, told apart only by the index i, together with the volume
    // and channel counts.
    for (int i = 0; i < 4; ++i)
        m_charts[i]->UpdateChartData(db, m_checkId, i, m_testVolumes, m_channels);
    UpdateChartBounds();
    m_resultsModel->setRows(id < 0 ? RecordSet() : CheckReportData::Results(db, id, QStringLiteral("#,##0.000000")));
    // Selecting the first result may already load its weighings through the signal. The explicit
    // call after fitting the columns handles an empty result list and returns early when the
    // signal did the work.
    if (m_resultsModel->rowCount() > 0)
        m_resultsGrid->selectRow(0);
    GridColumns::FitToContents(m_resultsGrid);
    CheckForChannelResultChange();
}

void TPipetteCheckReportsFm::CheckForChannelResultChange() {
    const QModelIndex current = m_resultsGrid->currentIndex();
    // Reads the channel_result_id of the current results row, or -1 when there are no rows or no
    // current index.
    const int id = m_resultsModel->rowCount() > 0 && current.isValid()
                       ? m_resultsModel->rows().value(current.row(), "channel_result_id").toInt()
                       : -1;
    if (id == m_resultId)
        return;
    m_resultId = id;
    m_weighingsModel->setRows(id < 0 ? RecordSet()
                                     : CheckReportData::Weighings(m_dp.connection(), id, QStringLiteral("#,##0.000000"),
                                                                  QStringLiteral("#,##0.000000")));
    GridColumns::FitToContents(m_weighingsGrid);
}

void TPipetteCheckReportsFm::UpdateChartBounds() {
    // Without a check, or with a method that has no volumes, the charts keep their last geometry.
    if (m_testVolumes <= 0)
        return;
    // For example, a strip 1200 wide with 4 test volumes gives w = 300, so the charts sit at x =
    // 0, 300, 600 and 900, each as tall as the strip.
    const int w = m_strip->width() / m_testVolumes;
    for (int i = 0; i < 4; ++i)
        m_charts[i]->setGeometry(i * w, 0, w, m_strip->height());
}

bool TPipetteCheckReportsFm::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_strip && event->type() == QEvent::Resize)
        UpdateChartBounds();
    // Passes the event on so the strip still handles its own resize as usual.
    return QDialog::eventFilter(watched, event);
}

void TPipetteCheckReportsFm::PrintReport() { Print(PipetteCheckReport::Kind::Summary); }

void TPipetteCheckReportsFm::PrintFullDetails() { Print(PipetteCheckReport::Kind::FullDetails); }

void TPipetteCheckReportsFm::Print(PipetteCheckReport::Kind kind) {
    // The buttons are disabled without a check, but Print can still be reached directly, so it
    // checks again here.
    if (m_checkId < 0)
        return;
    // The context callback supplies department, logo, location, title and language. The two ids
    // are always overwritten from the dialog's own selection.
    PipetteCheckReport::Input input = m_context ? m_context() : PipetteCheckReport::Input();
    input.pipetteId = m_pipetteId;
    input.checkId = m_checkId;
    PipetteCheckReport report(m_dp.connection(), kind, input);
    // When the ShowPreview hook is set, it replaces the preview window. The report is a local
    // object, so it exists only for the duration of this call.
    if (ShowPreview) {
        ShowPreview(report);
        return;
    }
    ReportPreview::Show(report, this, PdfFileName());
}

QString TPipetteCheckReportsFm::PdfFileName() const {
    const QModelIndex current = m_checksGrid->currentIndex();
    // Returns an empty name when no check is current.
    if (m_checkId < 0 || !current.isValid())
        return QString();
    const RecordSet &rows = m_checksModel->rows();
    // The list shows the time formatted for the user; the file name takes the stored date.
    const QDate date =
        DbDate::FromVariant(Sql::Scalar(m_dp.connection(),
                                        QStringLiteral("SELECT \"timestamp\" FROM pipette_check WHERE id = ?"),
                                        {m_checkId}))
            .date();
    // The name is built from the name/serial label text, "check N" with the check number, and the
    // stored date in ISO form (year-month-day).
    return ReportPreview::SuggestedFileName(
        {m_nameLabel->text(), QStringLiteral("check %1").arg(rows.value(current.row(), "pipette_check_number").toInt()),
         date.toString(Qt::ISODate)});
}
