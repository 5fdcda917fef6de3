/*
 * Edits one pipette record in a modal dialog. Its lookup rows are combos kept in m_lookups under
 * their foreign-key column, some with an "Inactive" label in m_inactive and a quick-create button
 * in m_newButtons. FormShow loads the record into m_loaded, fills every lookup for the current
 * department and locks the fields that become fixed once the pipette is in use. OkButtonClick
 * starts from m_loaded, overwrites it with the widget values, validates, asks when the chosen
 * method does not suit the pipette, and saves only what differs from m_loaded. A quick-create
 * button calls the callback registered for its column with setQuickCreate.
 */
#include "PipetteDetailForm.h"

#include "AdminLogin.h"
#include "ControlEditable.h"
#include "MasterData.h"
#include "MasterDataStore.h"
#include "base/Clock.h"
#include "base/MessageService.h"
#include "base/Services.h"
#include "db/dpDataModule.h"
#include "widgets/ComboParts.h"
#include "widgets/DialogParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>

namespace {
// FormShow fills each of these columns and OkButtonClick reads each of them, through m_lookups.
// Each name must therefore match a column that lookupRow registered.
const char *const kLookups[] = {"fk_manufacturer", "fk_pipette_type", "fk_method", "fk_operator", "fk_lab", "fk_sop"};
}

TPipetteDetailFm::TPipetteDetailFm(Tdp &dp, const AdminLogin &login, std::function<int()> currentDepartment,
                                   QWidget *parent)
    : QDialog(parent), m_dp(dp), m_login(login), m_currentDepartment(std::move(currentDepartment)) {
    setObjectName(QStringLiteral("pipetteDetailForm"));
    setWindowTitle(QStringLiteral("Pipette"));
    auto *layout = new QVBoxLayout(this);
    DialogParts::AddHeading(layout, QStringLiteral("Pipette"), this, 1.3);
    auto *form = new QFormLayout;
    m_activeCheckBox = new QCheckBox(QStringLiteral("Active"), this);
    m_activeCheckBox->setObjectName(QStringLiteral("activeCheckBox"));
    form->addRow(QStringLiteral("Status:"), m_activeCheckBox);
    // The combo's object name is the column name itself. With warning set, the red label is
    // refreshed only on activated, that is, when the user picks an item. A null newText gives no
    // button, as for the type.
    auto lookupRow = [this, form](const char *label, const char *column, const char *newText, bool warning) {
        auto *row = new QHBoxLayout;
        auto *combo = new QComboBox(this);
        combo->setObjectName(QLatin1String(column));
        combo->setMinimumWidth(260);
        combo->setMaxVisibleItems(15);
        row->addWidget(combo, 1);
        m_lookups.insert(QLatin1String(column), combo);
        if (warning) {
            auto *inactive = new QLabel(QStringLiteral("Inactive"), this);
            inactive->setObjectName(QLatin1String(column) + QStringLiteral("Inactive"));
            inactive->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
            row->addWidget(inactive);
            m_inactive.insert(QLatin1String(column), inactive);
            connect(combo, &QComboBox::activated, this, &TPipetteDetailFm::UpdateInactiveWarningLabels);
        }
        if (newText) {
            auto *button = new QPushButton(QString::fromUtf8(newText), this);
            button->setObjectName(QLatin1String(column) + QStringLiteral("New"));
            button->setAutoDefault(false);
            const QString name = QLatin1String(column);
            // The column name is captured by value because the lambda outlives this call.
            connect(button, &QPushButton::clicked, this, [this, name] { QuickCreate(name); });
            row->addWidget(button);
            m_newButtons.insert(QLatin1String(column), button);
        }
        form->addRow(QString::fromUtf8(label), row);
    };
    auto text = [this, form](const char *label, const char *name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setMaxLength(255);
        form->addRow(QString::fromUtf8(label), edit);
        return edit;
    };
    lookupRow("Manufacturer: *", "fk_manufacturer", "New pipette manufacturer", false);
    m_nameEdit = text("Name / serial number: *", "nameEdit");
    m_inventoryEdit = text("Inventory number:", "inventoryEdit");
    m_volumeEdit = text("Maximum volume: *", "volumeEdit");
    // A variable pipette's useful range starts here; its lowest test volume follows from it.
    m_lowerVolumeEdit = text("Lower volume limit: *", "lowerVolumeEdit");
    m_lowerVolumeEdit->setToolTip(QStringLiteral("Variable volume: the lower limit of the useful volume range "
                                                 "[\u00b5l]. Empty for a fixed-volume pipette."));
    m_channelsCombo = new QComboBox(this);
    m_channelsCombo->setObjectName(QStringLiteral("channelsCombo"));
    // There is no empty item here. A new record's null channels finds no text, which leaves the
    // combo without a selection, and OkButtonClick then sends an empty text.
    m_channelsCombo->addItems({QStringLiteral("1"), QStringLiteral("8"), QStringLiteral("12")});
    form->addRow(QStringLiteral("Number of channels: *"), m_channelsCombo);
    lookupRow("Type: *", "fk_pipette_type", nullptr, false);
    m_purchaseDateEdit = new QDateEdit(this);
    m_purchaseDateEdit->setObjectName(QStringLiteral("purchaseDateEdit"));
    m_purchaseDateEdit->setCalendarPopup(true);
    // Lowers the widget's minimum so that an early stored date is shown as it is, not raised to
    // the default minimum.
    m_purchaseDateEdit->setMinimumDate(QDate(100, 1, 1));
    form->addRow(QStringLiteral("Purchase date: *"), m_purchaseDateEdit);
    lookupRow("Checking method:", "fk_method", "New pipette checking method", true);
    lookupRow("Operator:", "fk_operator", "New operator", true);
    lookupRow("Laboratory:", "fk_lab", "New laboratory", true);
    lookupRow("Default SOP:", "fk_sop", "New SOP", true);
    m_intervalEdit = text("Checking interval [days]:", "intervalEdit");
    m_notesEdit = new QPlainTextEdit(this);
    m_notesEdit->setObjectName(QStringLiteral("notesEdit"));
    m_notesEdit->setMaximumHeight(80);
    form->addRow(QStringLiteral("Notes:"), m_notesEdit);
    m_commentEdit = text("Audit trail comment:", "commentEdit");
    layout->addLayout(form);
    // Built with empty functions, only to read the fixed-fields note.
    auto *note = new QLabel(MasterData::Pipettes({}, {}).fixedNote, this);
    note->setWordWrap(true);
    layout->addWidget(note);
    DialogParts::AddButtons(layout, this, QStringLiteral("OK"), "okButton", &TPipetteDetailFm::OkButtonClick);
}

// A later call for the same column replaces the earlier callback. The callback returns the new
// record's id, or a negative number when nothing was created.
void TPipetteDetailFm::setQuickCreate(const QString &column, std::function<int()> create) {
    m_create.insert(column, std::move(create));
}

int TPipetteDetailFm::Execute(int id) {
    FormShow(id);
    exec();
    return m_id;
}

// The list depends on the record id and the current department. selected is the id to show, or -1
// for none.
void TPipetteDetailFm::FillLookup(const QString &column, int selected) {
    ComboParts::Fill(m_lookups.value(column),
                     MasterData::PipetteLookup(m_dp.connection(), column, m_id, m_currentDepartment()), selected);
}

void TPipetteDetailFm::FormShow(int id) {
    m_id = id;
    const QSqlDatabase db = m_dp.connection();
    const MasterDataDefinition def = MasterData::Pipettes(m_currentDepartment, [] { return false; });
    m_loaded = MasterDataStore::Load(db, def, id);
    // These defaults go into m_loaded itself, which OkButtonClick starts from. A new pipette
    // therefore shows today's date and no channel.
    if (id < 0) {
        m_loaded.insert(QStringLiteral("purchase_date"), Services::clock().today());
        m_loaded.insert(QStringLiteral("channels"), QVariant());
    }
    // A null key selects nothing (-1) rather than id 0.
    for (const char *column : kLookups)
        FillLookup(QLatin1String(column),
                   m_loaded.value(QLatin1String(column)).isNull() ? -1 : m_loaded.value(QLatin1String(column)).toInt());
    m_activeCheckBox->setChecked(m_loaded.value(QStringLiteral("active")).toBool());
    m_nameEdit->setText(m_loaded.value(QStringLiteral("name_serial_no")).toString());
    m_inventoryEdit->setText(m_loaded.value(QStringLiteral("inventory_no")).toString());
    const QVariant volume = m_loaded.value(QStringLiteral("end_volume"));
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // A null or empty volume shows as empty. Any other value uses 'g' with 15 digits, so a stored
    // 1000 shows as 1000.
    m_volumeEdit->setText(volume.isNull() || volume.toString().isEmpty() ? QString()
                                                                         : locale.toString(volume.toDouble(), 'g', 15));
    const QVariant lower = m_loaded.value(QStringLiteral("start_volume"));
    m_lowerVolumeEdit->setText(
        lower.isNull() || lower.toString().isEmpty() ? QString() : locale.toString(lower.toDouble(), 'g', 15));
    // A stored 8 finds "8" at index 1. A value not offered clears the selection.
    m_channelsCombo->setCurrentIndex(m_channelsCombo->findText(m_loaded.value(QStringLiteral("channels")).toString()));
    // An invalid or missing date shows today instead.
    m_purchaseDateEdit->setDate(m_loaded.value(QStringLiteral("purchase_date")).toDate().isValid()
                                    ? m_loaded.value(QStringLiteral("purchase_date")).toDate()
                                    : Services::clock().today());
    const QVariant interval = m_loaded.value(QStringLiteral("check_interval_days"));
    m_intervalEdit->setText(interval.isNull() || interval.toString().isEmpty() ? QString()
                                                                               : QString::number(interval.toInt()));
    m_notesEdit->setPlainText(m_loaded.value(QStringLiteral("notes")).toString());
    m_commentEdit->clear();
    // These are the fields that become fixed once the pipette is in use. The manufacturer's
    // quick-create button is disabled with them.
    const bool inUse = def.inUse(db, id);
    for (QWidget *w : std::initializer_list<QWidget *>{
             m_lookups.value(QStringLiteral("fk_manufacturer")), m_nameEdit, m_volumeEdit, m_lowerVolumeEdit,
             m_channelsCombo, m_lookups.value(QStringLiteral("fk_pipette_type")), m_purchaseDateEdit})
        SetControlEditable(!inUse, w);
    m_newButtons.value(QStringLiteral("fk_manufacturer"))->setEnabled(!inUse);
    // Runs after all lookups are filled, so each label matches the selection just made.
    UpdateInactiveWarningLabels();
    m_activeCheckBox->setFocus();
}

void TPipetteDetailFm::UpdateInactiveWarningLabels() {
    for (auto it = m_inactive.constBegin(); it != m_inactive.constEnd(); ++it) {
        QComboBox *combo = m_lookups.value(it.key());
        const int id = ComboParts::SelectedId(combo);
        // A combo with no selection passes whatever SelectedId gives for it to the inactivity
        // check.
        it.value()->setVisible(MasterData::IsLookupInactive(m_dp.connection(), it.key(), id));
    }
}

// Without a callback, or when it creates nothing, the combo only gets the focus. After a creation,
// only this column's list is refilled, with the new id selected, and every warning is recomputed.
void TPipetteDetailFm::QuickCreate(const QString &column) {
    QComboBox *combo = m_lookups.value(column);
    const std::function<int()> create = m_create.value(column);
    if (create) {
        const int id = create();
        if (id >= 0) {
            FillLookup(column, id);
            UpdateInactiveWarningLabels();
        }
    }
    combo->setFocus();
}

void TPipetteDetailFm::OkButtonClick() {
    // Starting from m_loaded keeps loaded values that have no widget here. Because they equal
    // m_loaded, Save does not write them.
    QVariantMap values = m_loaded;
    for (const char *column : kLookups) {
        QComboBox *combo = m_lookups.value(QLatin1String(column));
        values.insert(QLatin1String(column), ComboParts::SelectedId(combo));
    }
    values.insert(QStringLiteral("active"), m_activeCheckBox->isChecked());
    values.insert(QStringLiteral("name_serial_no"), m_nameEdit->text());
    values.insert(QStringLiteral("inventory_no"), m_inventoryEdit->text());
    values.insert(QStringLiteral("end_volume"), m_volumeEdit->text());
    values.insert(QStringLiteral("start_volume"), m_lowerVolumeEdit->text());
    values.insert(QStringLiteral("channels"), m_channelsCombo->currentText());
    values.insert(QStringLiteral("purchase_date"), m_purchaseDateEdit->date());
    values.insert(QStringLiteral("check_interval_days"), m_intervalEdit->text());
    values.insert(QStringLiteral("notes"), m_notesEdit->toPlainText());
    // A new pipette is due at once; the due date of an existing one changes only by checks.
    if (m_id < 0)
        values.insert(QStringLiteral("next_check_date"), m_purchaseDateEdit->date());
    const QSqlDatabase db = m_dp.connection();
    const MasterDataDefinition def = MasterData::Pipettes(m_currentDepartment, [] { return false; });
    if (const auto refusal = MasterDataStore::Validate(db, def, m_id, values, m_commentEdit->text())) {
        DialogParts::ShowRefusal(*refusal, m_commentEdit);
        return;
    }
    // A method that does not suit the pipette is allowed (a laboratory may have its reasons), but
    // not without a word.
    const QString problem = MasterData::MethodFitProblem(db, values.value(QStringLiteral("fk_method")).toInt(),
                                                         m_channelsCombo->currentText().toInt(),
                                                         m_lowerVolumeEdit->text(), m_volumeEdit->text());
    if (!problem.isEmpty() &&
        !Services::messages().AskYesCancel(QStringLiteral("The checking method does not suit this pipette:\n") +
                                           problem + QStringLiteral("\n\nSave the pipette with this method?")))
        return;
    const int saved =
        MasterDataStore::Save(db, def, m_id, values, m_commentEdit->text(), m_login.session(), {}, m_loaded);
    // On a conflict the stored values are shown again, and the entries made here are lost.
    if (saved < 0) {
        FormShow(m_id);
        return;
    }
    m_id = saved;
    accept();
}
