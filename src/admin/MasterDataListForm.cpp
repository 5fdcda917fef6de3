/*
 * Shows every row of a master-data table in a grid: a RecordSetModel sits under a
 * RecordSetFilterModel, and buttons for New, Edit, Delete, audit trail, export and Close sit
 * below. Refresh reloads all rows through MasterDataStore::List, selects a record by id and calls
 * CurrentRowChanged. CurrentRowChanged sets m_selectedId, enables or disables the buttons and
 * calls the follow callback, and every button acts on m_selectedId. New and Edit open either the
 * setDetailOpener callback or a TMasterDataDetailFm created on first use, then refresh to the id
 * it returns. Filter bars, option boxes and a part below the list are inserted just above the
 * button row.
 */
#include "MasterDataListForm.h"

#include "AdminLogin.h"
#include "AuditTrailForm.h"
#include "MasterDataDetailForm.h"
#include "MasterDataStore.h"
#include "base/Util.h"
#include "db/dpDataModule.h"
#include "reports/ExcelTools.h"
#include "widgets/ActiveRowDelegate.h"
#include "widgets/DialogParts.h"
#include "widgets/FilterBar.h"
#include "widgets/GridColumns.h"
#include "widgets/GridParts.h"
#include "widgets/RecordSetFilterModel.h"
#include "widgets/RecordSetModel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

namespace {
// The third member is true only for the column named by the definition's idAlias.
QVector<RecordSetModel::Column> Columns(const MasterDataDefinition &def) {
    QVector<RecordSetModel::Column> columns;
    for (const MasterDataColumn &c : def.columns)
        columns.append({c.title, c.field, c.field == def.idAlias});
    return columns;
}
} // namespace

TMasterDataListFm::TMasterDataListFm(Tdp &dp, const AdminLogin &login, TAuditTrailFm *auditTrail,
                                     MasterDataDefinition definition, QWidget *parent)
    : QDialog(parent), m_dp(dp), m_auditTrail(auditTrail), m_def(std::move(definition)), m_login(login),
      m_model(new RecordSetModel(Columns(m_def), this)), m_filter(new RecordSetFilterModel(this)) {
    setObjectName(m_def.table + QStringLiteral("ListForm"));
    setWindowTitle(m_def.listTitle);
    m_model->setActiveField(m_def.activeAlias);
    m_model->setWarningField(m_def.warningAlias);
    // The grid shows the filter's rows, so grid row numbers must go through SourceRow before they
    // index the model's rows.
    m_filter->setSourceModel(m_model);
    auto *layout = new QVBoxLayout(this);
    DialogParts::AddHeading(layout, m_def.listTitle, this, 1.3);
    m_grid = GridParts::NewGrid(m_filter, QStringLiteral("grid"), this, false);
    m_grid->setItemDelegate(new ActiveRowDelegate(m_grid));
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TMasterDataListFm::CurrentRowChanged);
    // Enter or a double-click opens the selected record, as "Edit..." does.
    connect(m_grid, &QTableView::activated, this, &TMasterDataListFm::EditButtonClick);
    layout->addWidget(m_grid, 1);

    auto *buttons = new QHBoxLayout;
    // A null slot leaves connecting to the caller, which uses the returned button. Turning
    // auto-default off keeps a focused button from becoming the dialog's default.
    auto add = [this, buttons](const QString &text, const char *name, void (TMasterDataListFm::*slot)()) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        if (slot)
            connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    add(QStringLiteral("&New..."), "newButton", &TMasterDataListFm::NewButtonClick);
    add(QStringLiteral("&Edit..."), "editButton", &TMasterDataListFm::EditButtonClick);
    add(QStringLiteral("&Delete"), "deleteButton", &TMasterDataListFm::DeleteButtonClick);
    // The pipette and balance lists spell it in lower case, the others as a title.
    if (m_def.audited())
        add(m_def.category == QLatin1String("P") || m_def.category == QLatin1String("B")
                ? QStringLiteral("Audit &trail...")
                : QStringLiteral("Audit T&rail..."),
            "auditTrailButton", &TMasterDataListFm::AuditTrailButtonClick);
    // The export and Close buttons get their handlers here, through the button that add returns.
    connect(add(QStringLiteral("E&xcel export"), "excelButton", nullptr), &QPushButton::clicked, this,
            [this] { ExcelTools::ExportGridToSpreadsheet(m_grid); });
    buttons->addStretch();
    connect(add(QStringLiteral("&Close"), "closeButton", nullptr), &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(buttons);
    // Wide and high enough for the columns of the widest lists; smaller screens shrink it.
    resize(1100, 620);
}

// The definition is copied into the detail dialog, which keeps it for every later Execute.
TMasterDataDetailFm *TMasterDataListFm::detailForm() {
    // Made on first use: lists with a detail screen of their own never need it.
    if (!m_detail)
        m_detail = new TMasterDataDetailFm(m_dp, m_login, m_def, this);
    return m_detail;
}

QPushButton *TMasterDataListFm::button(const char *name) const { return findChild<QPushButton *>(QLatin1String(name)); }

void TMasterDataListFm::setBelowList(QWidget *part, std::function<void(int)> follow) {
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    // The button row is the layout's last item, so count() - 1 puts the part just above it. A
    // stretch of 1 lets it share spare height with the grid.
    layout->insertWidget(layout->count() - 1, part, 1);
    m_follow = std::move(follow);
    // The window grows taller to make room for the part; its width stays as it is.
    resize(width(), 760);
}

// The grid row is mapped through the filter; for example, if the filter hides model rows 0 and 1,
// grid row 0 is model row 2.
int TMasterDataListFm::SourceRow(int gridRow) const { return m_filter->mapToSource(m_filter->index(gridRow, 0)).row(); }

void TMasterDataListFm::enableTextFilter(const QStringList &fields, const QString &explanation) {
    m_filter->setFilterFields(fields);
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    auto *bar = new FilterBar(QStringLiteral("&Filter:"), this);
    m_filterEdit = bar->edit();
    layout->insertWidget(layout->count() - 1, bar);
    if (!explanation.isEmpty())
        layout->insertWidget(layout->count() - 1, new QLabel(explanation, this));
    // If no row is current once the filter changes, the first visible row is selected.
    // CurrentRowChanged then brings the selected id, buttons and follow part in line with what is
    // visible.
    connect(bar, &FilterBar::filterChanged, this, [this](const QString &text) {
        m_filter->setFilterText(text);
        if (m_filter->rowCount() > 0 && !m_grid->currentIndex().isValid())
            m_grid->selectRow(0);
        CurrentRowChanged();
    });
}

QCheckBox *TMasterDataListFm::addOptionCheckBox(const QString &text, const char *name, bool checked) {
    auto *box = new QCheckBox(text, this);
    box->setObjectName(QLatin1String(name));
    box->setChecked(checked);
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    layout->insertWidget(layout->count() - 1, box);
    // Clicking reruns the list query while keeping the selected record, because the definition
    // reads the box's state when it builds the rows.
    connect(box, &QCheckBox::clicked, this, [this] {
        Refresh(m_selectedId);
        m_grid->setFocus();
    });
    return box;
}

void TMasterDataListFm::Execute() {
    FormShow();
    exec();
}

// Reopened, the list shows the record it showed when it was closed.
void TMasterDataListFm::FormShow() { Refresh(m_initialSelection ? m_initialSelection() : m_selectedId); }

void TMasterDataListFm::Refresh(int selectId) {
    m_model->setRows(MasterDataStore::List(m_dp.connection(), m_def));
    // Row 0 is the fallback, so an id that is absent or hidden by the filter, or -1, selects the
    // first visible row.
    int row = 0;
    const int idColumn = m_model->rows().indexOf(m_def.idAlias);
    for (int r = 0; r < m_filter->rowCount(); ++r)
        if (m_model->rows().value(SourceRow(r), idColumn).toInt() == selectId)
            row = r;
    // An empty grid gets no current index, so CurrentRowChanged sets -1 and disables the record
    // buttons.
    if (m_filter->rowCount() > 0) {
        m_grid->setCurrentIndex(m_filter->index(row, 0));
        m_grid->selectRow(row);
    }
    GridColumns::FitToContents(m_grid);
    GridColumns::ScrollHome(m_grid);
    CurrentRowChanged();
}

void TMasterDataListFm::CurrentRowChanged() {
    const QModelIndex current = m_grid->currentIndex();
    // Both checks are needed: the filter can be empty while a stale current index is still valid,
    // or have rows while nothing is current.
    const bool hasRow = m_filter->rowCount() > 0 && current.isValid();
    m_selectedId = hasRow ? m_model->rows().value(SourceRow(current.row()), m_def.idAlias).toInt() : -1;
    // The audit trail button exists only for audited definitions; button() returns null otherwise,
    // and that name is skipped.
    for (const char *name : {"editButton", "deleteButton", "auditTrailButton"})
        if (QPushButton *b = button(name)) {
            b->setEnabled(hasRow);
            b->setToolTip(hasRow ? QString() : QStringLiteral("No record is selected."));
        }
    if (m_follow)
        m_follow(m_selectedId);
}

void TMasterDataListFm::NewButtonClick() {
    const int previous = m_selectedId;
    // -1 asks for a new record. A cancel returns -1, so the previously selected record is shown
    // again.
    const int id = m_openDetail ? m_openDetail(-1) : detailForm()->Execute(-1);
    // Cancelled: the record that was selected stays selected.
    Refresh(id >= 0 ? id : previous);
    m_grid->setFocus();
}

void TMasterDataListFm::EditButtonClick() {
    if (m_selectedId < 0)
        return;
    const int previous = m_selectedId;
    const int id = m_openDetail ? m_openDetail(m_selectedId) : detailForm()->Execute(m_selectedId);
    // A cancelled edit returns the given id, so the same record stays selected after the reload.
    Refresh(id >= 0 ? id : previous);
    m_grid->setFocus();
}

void TMasterDataListFm::DeleteButtonClick() {
    if (m_selectedId < 0)
        return;
    // Delete returns true only when the record was removed; Refresh(-1) then selects the first
    // visible row.
    if (MasterDataStore::Delete(m_dp.connection(), m_def, m_selectedId, m_login.session()))
        Refresh(-1);
}

void TMasterDataListFm::AuditTrailButtonClick() {
    // The list can be built without an audit trail window, in which case this does nothing.
    if (m_selectedId < 0 || !m_auditTrail)
        return;
    m_auditTrail->ShowAuditTrail(m_def.category, m_selectedId);
    m_grid->setFocus();
}
