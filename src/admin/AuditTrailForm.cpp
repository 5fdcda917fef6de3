/*
 * Shows audit trail entries in a grid in one of two modes. FormShow loads one record's entries,
 * shows its id, item type and name, and hides the filter panel, the Excel button and the item
 * columns. FormShowGlobal refills the filter inputs and shows them with the item columns; from
 * then on ApplyFilter runs AuditTrail::Search on every input change. Both paths end in ShowRows.
 * m_global and m_category carry the mode to ApplyFilter and PrintButtonClick, and m_filling stops
 * the inputs' change signals from searching while they are being refilled.
 */
#include "AuditTrailForm.h"

#include "AuditTrail.h"
#include "base/Clock.h"
#include "base/Globals.h"
#include "base/Services.h"
#include "db/DbDate.h"
#include "db/Sql.h"
#include "db/dpDataModule.h"
#include "reports/AuditTrailReport.h"
#include "reports/ExcelTools.h"
#include "reports/ReportBands.h"
#include "reports/ReportPreview.h"
#include "widgets/DialogParts.h"
#include "widgets/GridColumns.h"
#include "widgets/GridParts.h"
#include "widgets/RecordSetModel.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

namespace {
// The grid's columns; the item type and item show only in the trail of every record.
constexpr int kItemTypeColumn = 3;
constexpr int kItemColumn = 4;
} // namespace

// The order of the model's column list fixes the grid indices: 3 is "Item type" and 4 is "Item",
// matching kItemTypeColumn and kItemColumn. Inserting or reordering columns means changing those
// constants too.
TAuditTrailFm::TAuditTrailFm(Tdp &dp, QWidget *parent)
    : QDialog(parent), m_dp(dp),
      m_model(new RecordSetModel({{QStringLiteral("ID"), QStringLiteral("id"), true},
                                  {QStringLiteral("Operator"), QStringLiteral("Vis"), false},
                                  {QStringLiteral("Timestamp"), QStringLiteral("DatumDisplay"), false},
                                  {QStringLiteral("Item type"), QStringLiteral("ItemTypeDisplay"), false},
                                  {QStringLiteral("Item"), QStringLiteral("ItemDisplay"), false},
                                  {QStringLiteral("Field"), QStringLiteral("field_name"), false},
                                  {QStringLiteral("Old value"), QStringLiteral("OldVal"), false},
                                  {QStringLiteral("New value"), QStringLiteral("NewVal"), false},
                                  {QStringLiteral("Comment"), QStringLiteral("TrialText"), false}},
                                 this)) {
    setObjectName(QStringLiteral("auditTrailForm"));
    setWindowTitle(QStringLiteral("Audit trail"));
    auto *layout = new QVBoxLayout(this);
    DialogParts::AddHeading(layout, QStringLiteral("Audit trail"), this, 1.3);

    // Shown only in the single-record mode; FormShowGlobal hides it.
    m_infoPanel = new QWidget(this);
    auto *info = new QFormLayout(m_infoPanel);
    info->setContentsMargins(0, 0, 0, 0);
    m_idLabel = new QLabel(m_infoPanel);
    m_idLabel->setObjectName(QStringLiteral("idLabel"));
    m_itemTypeLabel = new QLabel(m_infoPanel);
    m_itemTypeLabel->setObjectName(QStringLiteral("itemTypeLabel"));
    m_itemLabel = new QLabel(m_infoPanel);
    m_itemLabel->setObjectName(QStringLiteral("itemLabel"));
    // Stored names are shown as typed, never read as markup.
    m_itemTypeLabel->setTextFormat(Qt::PlainText);
    m_itemLabel->setTextFormat(Qt::PlainText);
    info->addRow(QStringLiteral("Database ID:"), m_idLabel);
    info->addRow(QStringLiteral("Item type:"), m_itemTypeLabel);
    info->addRow(QStringLiteral("Item:"), m_itemLabel);
    layout->addWidget(m_infoPanel);

    // Shown only in the mode for every record; FormShow hides it.
    m_filterPanel = new QWidget(this);
    m_filterPanel->setObjectName(QStringLiteral("filterPanel"));
    auto *filter = new QHBoxLayout(m_filterPanel);
    filter->setContentsMargins(0, 0, 0, 0);
    // The buddy makes the caption's & mnemonic move focus to the input.
    auto addLabelled = [this, filter](const QString &label, QWidget *input, const char *name) {
        auto *caption = new QLabel(label, m_filterPanel);
        caption->setBuddy(input);
        input->setObjectName(QLatin1String(name));
        filter->addWidget(caption);
        filter->addWidget(input);
    };
    m_fromEdit = new QDateEdit(m_filterPanel);
    m_fromEdit->setCalendarPopup(true);
    addLabelled(QStringLiteral("&From:"), m_fromEdit, "fromEdit");
    m_toEdit = new QDateEdit(m_filterPanel);
    m_toEdit->setCalendarPopup(true);
    addLabelled(QStringLiteral("&To:"), m_toEdit, "toEdit");
    m_personCombo = new QComboBox(m_filterPanel);
    addLabelled(QStringLiteral("&Person:"), m_personCombo, "personCombo");
    m_itemTypeCombo = new QComboBox(m_filterPanel);
    addLabelled(QStringLiteral("&Item type:"), m_itemTypeCombo, "itemTypeCombo");
    m_textEdit = new QLineEdit(m_filterPanel);
    m_textEdit->setClearButtonEnabled(true);
    m_textEdit->setPlaceholderText(QStringLiteral("field, value, comment or item"));
    addLabelled(QStringLiteral("Te&xt:"), m_textEdit, "textEdit");
    filter->setStretchFactor(m_textEdit, 1);
    layout->addWidget(m_filterPanel);
    // Each input re-runs the search; ApplyFilter ignores these signals while m_filling is set or
    // outside the mode for every record.
    connect(m_fromEdit, &QDateEdit::dateChanged, this, &TAuditTrailFm::ApplyFilter);
    connect(m_toEdit, &QDateEdit::dateChanged, this, &TAuditTrailFm::ApplyFilter);
    // clear() and the first addItem of a combo also change its current index, which is why
    // FormShowGlobal sets m_filling around the refill.
    connect(m_personCombo, &QComboBox::currentIndexChanged, this, &TAuditTrailFm::ApplyFilter);
    connect(m_itemTypeCombo, &QComboBox::currentIndexChanged, this, &TAuditTrailFm::ApplyFilter);
    connect(m_textEdit, &QLineEdit::textChanged, this, &TAuditTrailFm::ApplyFilter);

    m_grid = GridParts::NewGrid(m_model, QStringLiteral("auditGrid"), this);
    layout->addWidget(m_grid, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_printButton = new QPushButton(QStringLiteral("Print..."), this);
    m_printButton->setObjectName(QStringLiteral("printButton"));
    m_printButton->setAutoDefault(false); // Enter in the text filter does not print
    connect(m_printButton, &QPushButton::clicked, this, &TAuditTrailFm::PrintButtonClick);
    buttons->addWidget(m_printButton);
    m_excelButton = new QPushButton(QStringLiteral("E&xcel export"), this);
    m_excelButton->setObjectName(QStringLiteral("excelButton"));
    m_excelButton->setAutoDefault(false);
    // Exports what the grid holds, so the export follows the current filter.
    connect(m_excelButton, &QPushButton::clicked, this, [this] { ExcelTools::ExportGridToSpreadsheet(m_grid); });
    buttons->addWidget(m_excelButton);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(900, 500);
}

// Loads the record's entries, then runs the dialog modally; returns when it is closed.
void TAuditTrailFm::ShowAuditTrail(const QString &category, int recordId) {
    FormShow(category, recordId);
    exec();
}

void TAuditTrailFm::FormShow(const QString &category, int recordId) {
    // Cleared first so that filter signals cannot replace the single record's rows with a search.
    m_global = false;
    m_infoPanel->show();
    m_filterPanel->hide();
    m_excelButton->hide();
    m_grid->setColumnHidden(kItemTypeColumn, true);
    m_grid->setColumnHidden(kItemColumn, true);
    const QSqlDatabase db = m_dp.connection();
    m_model->setRows(AuditTrail::Entries(db, category, recordId));
    // Record id 42 shows "42", while -1 shows "-".
    m_idLabel->setText(recordId == -1 ? QStringLiteral("-") : QString::number(recordId));
    m_itemTypeLabel->setText(AuditTrail::ItemType(category));
    m_itemLabel->setText(AuditTrail::ItemName(db, category, recordId));
    // Kept for the printout.
    m_category = category;
    ShowRows();
}

void TAuditTrailFm::ShowGlobalAuditTrail() {
    FormShowGlobal();
    // Grows the dialog to at least 1300×650 but never shrinks a larger one.
    resize(qMax(width(), 1300), qMax(height(), 650));
    exec();
}

void TAuditTrailFm::FormShowGlobal() {
    m_global = true;
    m_category.clear();
    m_infoPanel->hide();
    m_filterPanel->show();
    m_excelButton->show();
    m_grid->setColumnHidden(kItemTypeColumn, false);
    m_grid->setColumnHidden(kItemColumn, false);
    const QSqlDatabase db = m_dp.connection();
    // Rebuilt at every opening: new people and entries since the last one.
    m_filling = true;
    // From-date: the earliest entry's day when that is before today. An empty table gives NULL, an
    // invalid date, so today is used.
    const QDate today = Services::clock().today();
    const QDate first = DbDate::DateOf(Sql::Scalar(db, QStringLiteral("SELECT MIN(Datum) FROM audit_trail")));
    m_fromEdit->setDate(first.isValid() && first < today ? first : today);
    m_toEdit->setDate(today);
    m_personCombo->clear();
    // "(all)" carries an empty string as data, which the Filter does not narrow by.
    m_personCombo->addItem(QStringLiteral("(all)"), QString());
    for (const QString &person : AuditTrail::Persons(db))
        m_personCombo->addItem(person, person);
    m_itemTypeCombo->clear();
    m_itemTypeCombo->addItem(QStringLiteral("(all)"), QString());
    // The visible text is the item type, while the data is the category letter the Filter
    // compares.
    for (const QString &letter : AuditTrail::Categories())
        m_itemTypeCombo->addItem(AuditTrail::ItemType(letter), letter);
    m_textEdit->clear();
    // Refill done; one search now covers all the changes made above.
    m_filling = false;
    ApplyFilter();
}

void TAuditTrailFm::ApplyFilter() {
    if (m_filling || !m_global)
        return;
    AuditTrail::Filter filter;
    filter.from = m_fromEdit->date();
    filter.to = m_toEdit->date();
    // An empty string when "(all)" is selected.
    filter.person = m_personCombo->currentData().toString();
    filter.category = m_itemTypeCombo->currentData().toString();
    filter.text = m_textEdit->text();
    m_model->setRows(AuditTrail::Search(m_dp.connection(), filter));
    ShowRows();
}

void TAuditTrailFm::ShowRows() {
    // Rows come oldest first, so the last row is the newest entry.
    if (m_model->rowCount() > 0)
        m_grid->selectRow(m_model->rowCount() - 1);
    GridColumns::FitToContents(m_grid);
    // Printing and export need at least one row; the Excel button is hidden anyway in the
    // single-record mode.
    m_printButton->setEnabled(m_model->rowCount() > 0);
    m_excelButton->setEnabled(m_model->rowCount() > 0);
}

// Date range always, then person and item type only when not "(all)" (index 0), then the trimmed
// text in quotes, joined by ", ". Example: a range, person "AB", no item type and text " abc "
// give "<from> - <to>, AB, \"abc\"".
QString TAuditTrailFm::FilterDescription() const {
    QStringList parts;
    parts << QLocale().toString(m_fromEdit->date(), QLocale::ShortFormat) + QStringLiteral(" - ") +
                 QLocale().toString(m_toEdit->date(), QLocale::ShortFormat);
    if (m_personCombo->currentIndex() > 0)
        parts << m_personCombo->currentText();
    if (m_itemTypeCombo->currentIndex() > 0)
        parts << m_itemTypeCombo->currentText();
    if (!m_textEdit->text().trimmed().isEmpty())
        parts << QStringLiteral("\"%1\"").arg(m_textEdit->text().trimmed());
    return parts.join(QStringLiteral(", "));
}

// The report gets the rows exactly as shown. In the mode for every record the item line describes
// the filter instead of one item.
void TAuditTrailFm::PrintButtonClick() {
    AuditTrailReport::Input in;
    in.entries = m_model->rows();
    in.category = m_category;
    in.itemName = m_global ? FilterDescription() : m_itemLabel->text();
    in.allItems = m_global;
    // DepartmentId is an optional callback; without it the report has no logo.
    if (DepartmentId)
        in.departmentLogo = ReportBands::DepartmentHeader(m_dp.connection(), DepartmentId()).departmentLogo;
    in.programTitle = AppGlobals().ProgramTitle;
    in.reportLanguage = m_dp.CurrentPreferences().reportLanguage;
    AuditTrailReport report(in);
    // A set ShowPreview replaces the print preview.
    if (ShowPreview)
        ShowPreview(report);
    else
        ReportPreview::Show(report, this);
}
