#include "CheckGrids.h"

#include "CheckRun.h"
#include "widgets/GridParts.h"
#include "widgets/RecordSetModel.h"

#include <QHeaderView>
#include <QTableView>

namespace {
const QVector<RecordSetModel::Column> kResultColumns = {
    {QStringLiteral("Timestamp"), QStringLiteral("channel_result_timestamp"), false},
    {QStringLiteral("Test vol. [\u00b5l]"), QStringLiteral("channel_result_test_volume"), true},
    {QStringLiteral("Channel"), QStringLiteral("channel_result_channel"), true},
    {QStringLiteral("Mean volume [\u00b5l]"), QStringLiteral("channel_result_volume_mean"), true},
    {QStringLiteral("Inaccuracy [%]"), QStringLiteral("channel_result_accuracy"), true},
    {QStringLiteral("Limit [%] +/-"), QStringLiteral("channel_result_accuracy_spec"), true},
    {QStringLiteral("Imprecision [%]"), QStringLiteral("channel_result_precision"), true},
    {QStringLiteral("Limit [%]"), QStringLiteral("channel_result_precision_spec"), true},
    {QStringLiteral("Channel result"), QStringLiteral("channel_result_status_display"), false},
    {QStringLiteral("Uncertainty U [\u00b5l]"), QStringLiteral("channel_result_uncertainty"), true},
};
const QVector<RecordSetModel::Column> kRawColumns = {
    {QStringLiteral("Timestamp"), QStringLiteral("raw_data_timestamp"), false},
    {QStringLiteral("Test vol. [\u00b5l]"), QStringLiteral("channel_result_test_volume"), true},
    {QStringLiteral("Channel"), QStringLiteral("channel_result_channel"), true},
    {QStringLiteral("Measurement No."), QStringLiteral("measurement_no"), true},
    {QStringLiteral("Weighing value (balance display)"), QStringLiteral("mass_raw"), false},
    {QStringLiteral("Interpreted [mg]"), QStringLiteral("mass_mg"), true},
    {QStringLiteral("Temp. [\u00b0C]"), QStringLiteral("temperature"), true},
    {QStringLiteral("Pressure [hPa]"), QStringLiteral("pressure"), true},
    {QStringLiteral("Humidity [%]"), QStringLiteral("humidity"), true},
    {QStringLiteral("Conversion factor"), QStringLiteral("conversion_factor"), true},
    {QStringLiteral("Volume [\u00b5l]"), QStringLiteral("volume_ul"), true},
};

// Widens the columns that the given rows do not fit; the rows already shown are not measured
// again.
void FitColumns(QTableView *grid, int firstRow, int lastRow) {
    const QAbstractItemModel *model = grid->model();
    const int line = grid->showGrid() ? 1 : 0;
    for (int c = 0; c < model->columnCount(); ++c) {
        int width = grid->columnWidth(c);
        for (int r = std::max(firstRow, 0); r <= lastRow; ++r)
            width = std::max(width, grid->sizeHintForIndex(model->index(r, c)).width() + line);
        if (width > grid->columnWidth(c))
            grid->setColumnWidth(c, width);
    }
}
} // namespace

CheckGrids::CheckGrids(QWidget *parent)
    : QObject(parent), m_resultModel(new RecordSetModel(kResultColumns, this)),
      m_rawModel(new RecordSetModel(kRawColumns, this)),
      m_resultGrid(GridParts::NewGrid(m_resultModel, QStringLiteral("channelResultGrid"), parent)),
      m_rawGrid(GridParts::NewGrid(m_rawModel, QStringLiteral("rawGrid"), parent)) {}

void CheckGrids::Load(const CheckRun &run) {
    m_resultModel->setRows(run.ChannelResultRows());
    const RecordSet raw = run.RawDataRows();
    m_lastRawId = 0;
    for (int r = 0; r < raw.rowCount(); ++r)
        m_lastRawId = std::max(m_lastRawId, raw.value(r, QStringLiteral("raw_data_id")).toInt());
    m_rawModel->setRows(raw);
    m_resultGrid->resizeColumnsToContents();
    m_rawGrid->resizeColumnsToContents();
    SelectLast();
}

void CheckGrids::ShowSaved(const CheckRun &run) {
    const RecordSet raw = run.RawDataRows(m_lastRawId);
    if (raw.rowCount() > 0) {
        const int first = m_rawModel->rowCount();
        m_rawModel->appendRows(raw);
        for (int r = 0; r < raw.rowCount(); ++r)
            m_lastRawId = std::max(m_lastRawId, raw.value(r, QStringLiteral("raw_data_id")).toInt());
        FitColumns(m_rawGrid, first, m_rawModel->rowCount() - 1);
    }
    // The channel of the weighing (evaluated when it completed it) and any channel begun since.
    const RecordSet results = run.ChannelResultRows(run.savedResultId);
    m_resultModel->mergeRows(results, QStringLiteral("channel_result_id"));
    FitColumns(m_resultGrid, m_resultModel->rowCount() - results.rowCount(), m_resultModel->rowCount() - 1);
    SelectLast();
}

void CheckGrids::SelectLast() {
    if (m_resultModel->rowCount() > 0)
        m_resultGrid->selectRow(m_resultModel->rowCount() - 1);
    if (m_rawModel->rowCount() > 0) {
        m_rawGrid->selectRow(m_rawModel->rowCount() - 1);
        m_rawGrid->scrollToBottom();
    }
}
