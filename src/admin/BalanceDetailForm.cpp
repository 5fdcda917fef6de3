/*
 * Edits one balance record. FormShow loads it through MasterDataStore into line edits, which
 * edit() finds by the object name column + "Edit", plus a date, combos and checkboxes. It keeps
 * the loaded map in m_loaded and Protocol, which has no control, in m_protocol. OkButtonClick
 * rebuilds a map with the same column keys, has MasterDataStore::Validate check it with the
 * comment, and saves it against m_loaded. The serial fields are read-only and change only through
 * TSerialPortTestFm in DetermineSettingsButtonClick. Execute returns m_id after the dialog closes.
 */
#include "BalanceDetailForm.h"

#include "AdminLogin.h"
#include "ControlEditable.h"
#include "MasterData.h"
#include "MasterDataStore.h"
#include "base/MessageService.h"
#include "base/Services.h"
#include "check/MeasurementUncertainty.h"
#include "db/Sql.h"
#include "db/dpDataModule.h"
#include "instruments/SerialPortTestForm.h"
#include "widgets/ComboParts.h"
#include "widgets/DialogParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>

namespace {
// The balance's inputs to the uncertainty budget, as decimal numbers (empty: the budget's defaults).
const char *const kUncertaintyColumns[] = {"readability_mg",
                                           "calibration_uncertainty_mg",
                                           "evaporation_mg",
                                           "thermometer_uncertainty_c",
                                           "barometer_uncertainty_hpa",
                                           "hygrometer_uncertainty_rh"};
// In the same order as the labels array in the constructor; index i pairs a label with its column.
const char *const kSerial[] = {"Port", "Baud", "Databits", "Parity", "Stopbit", "Receive"};
}

TBalanceDetailFm::TBalanceDetailFm(Tdp &dp, const AdminLogin &login, QWidget *parent)
    : QDialog(parent), m_dp(dp), m_login(login), m_tester(new TSerialPortTestFm(this)) {
    setObjectName(QStringLiteral("balanceDetailForm"));
    setWindowTitle(QStringLiteral("Balance"));
    auto *layout = new QVBoxLayout(this);
    DialogParts::AddHeading(layout, QStringLiteral("Balance"), this, 1.3);
    // The fields scroll when the screen is lower than the form, so the buttons stay in reach.
    auto *fields = new QWidget(this);
    auto *form = new QFormLayout(fields);
    // The object name column + "Edit" is the key that edit() uses, so every column read in
    // FormShow or OkButtonClick must be created here. length caps what can be typed.
    auto text = [this, form](const char *label, const char *column, int length) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(column) + QStringLiteral("Edit"));
        e->setMaxLength(length);
        e->setMinimumWidth(260);
        form->addRow(QString::fromUtf8(label), e);
        return e;
    };
    text("Manufacturer / model:", "Typ", 255);
    text("Serial number: *", "SerNr", 255);
    text("Inventory number:", "inventory_no", 100);
    // With the minimum date 100-01-01 and special value text " ", the minimum shows as a blank
    // field; that minimum stands for "no purchase date".
    m_datumEdit = new QDateEdit(this);
    m_datumEdit->setObjectName(QStringLiteral("datumEdit"));
    m_datumEdit->setCalendarPopup(true);
    m_datumEdit->setMinimumDate(QDate(100, 1, 1));
    m_datumEdit->setSpecialValueText(QStringLiteral(" "));
    form->addRow(QStringLiteral("Purchase date:"), m_datumEdit);
    m_unitsCombo = new QComboBox(this);
    m_unitsCombo->setObjectName(QStringLiteral("unitsCombo"));
    // Editable, so any unit text can be entered besides the three offered.
    m_unitsCombo->setEditable(true);
    m_unitsCombo->addItems({QStringLiteral("mg"), QStringLiteral("g"), QStringLiteral("kg")});
    form->addRow(QStringLiteral("Units:"), m_unitsCombo);
    form->addRow(QString(), new QLabel(QStringLiteral("Weighing values from this balance will always be evaluated "
                                                      "according to this setting,\neven if the balance sends different "
                                                      "units together with the weighing value."),
                                       this));
    m_envSensorCombo = new QComboBox(this);
    m_envSensorCombo->setObjectName(QStringLiteral("envSensorCombo"));
    form->addRow(QStringLiteral("Environment sensor:"), m_envSensorCombo);
    form->addRow(QString(), new QLabel(QStringLiteral("Selection of an environment sensor will disable manual entry of "
                                                      "temperature, pressure and humidity."),
                                       this));
    m_activeCheckBox = new QCheckBox(QStringLiteral("Active"), this);
    m_activeCheckBox->setObjectName(QStringLiteral("activeCheckBox"));
    form->addRow(QStringLiteral("Status:"), m_activeCheckBox);
    m_connectedCheckBox = new QCheckBox(QStringLiteral("Connected via serial cable (marking this checkbox will disable "
                                                       "manual entry of weight measurements)."),
                                        this);
    m_connectedCheckBox->setObjectName(QStringLiteral("connectedCheckBox"));
    form->addRow(QStringLiteral("Operation mode:"), m_connectedCheckBox);
    const char *labels[] = {"COM port:", "Baud rate:", "Data bits:", "Parity:", "Stop bits:", "Receive mode:"};
    // labels[i] goes with kSerial[i]. The six fields are made read-only so their values come only
    // from the tester.
    for (int i = 0; i < 6; ++i) {
        QLineEdit *e = text(labels[i], kSerial[i], 255);
        SetControlEditable(false, e);
    }
    auto *determine = new QPushButton(QStringLiteral("Determine serial port settings..."), this);
    determine->setObjectName(QStringLiteral("determineButton"));
    determine->setAutoDefault(false);
    connect(determine, &QPushButton::clicked, this, &TBalanceDetailFm::DetermineSettingsButtonClick);
    form->addRow(QString(), determine);
    // The balance's part of the measurement uncertainty of every result.
    const QLocale locale;
    const struct {
        const char *label, *column;
        QString hint;
    } uncertainty[] = {
        {"Readability [mg]:", "readability_mg",
         QStringLiteral("Scale interval d. Empty: %1 mg.")
             .arg(locale.toString(MeasurementUncertainty::kDefaultReadability))},
        {"Calibration uncertainty [mg]:", "calibration_uncertainty_mg",
         QStringLiteral("Standard uncertainty (k=1) from the calibration certificate. Empty: %1 mg.")
             .arg(locale.toString(MeasurementUncertainty::kDefaultCalibration))},
        {"Evaporation per weighing [mg]:", "evaporation_mg",
         QStringLiteral("Largest loss during one weighing. Empty: not counted.")},
        // The instruments that give the environment of the checks on this balance (its sensor or
        // the laboratory's thermometer, barometer and hygrometer): how far a reading may be off.
        {"Thermometer uncertainty [\u00b0C]:", "thermometer_uncertainty_c",
         QStringLiteral("Largest error of a temperature reading (+/-, rectangular). Empty: %1 \u00b0C.")
             .arg(locale.toString(MeasurementUncertainty::kDefaultTemperatureHalfWidth))},
        {"Barometer uncertainty [hPa]:", "barometer_uncertainty_hpa",
         QStringLiteral("Largest error of a pressure reading (+/-, rectangular). Empty: %1 hPa.")
             .arg(locale.toString(MeasurementUncertainty::kDefaultPressureHalfWidth))},
        {"Hygrometer uncertainty [%RH]:", "hygrometer_uncertainty_rh",
         QStringLiteral("Largest error of a humidity reading (+/-, rectangular). Empty: %1 %RH.")
             .arg(locale.toString(MeasurementUncertainty::kDefaultHumidityHalfWidth))},
    };
    // Each uncertainty field gets its hint as a tooltip and as a label on the row below; input is
    // capped at 32 characters.
    for (const auto &u : uncertainty) {
        QLineEdit *e = text(u.label, u.column, 32);
        e->setToolTip(u.hint);
        form->addRow(QString(), new QLabel(u.hint, this));
    }
    // The comment is not part of the record's values; it goes separately to Validate and Save.
    m_commentEdit = text("Audit trail comment:", "comment", 255);
    // Set up only after every row exists, so the fields widget's size hint is complete.
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(fields);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(200);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Wide enough for the fields; as high as they need where the screen allows it.
    scroll->setMinimumWidth(fields->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width());
    layout->addWidget(scroll, 1);
    // The note comes from the balances' master data definition.
    auto *note = new QLabel(MasterData::Balances().fixedNote, this);
    note->setWordWrap(true);
    layout->addWidget(note);
    DialogParts::AddButtons(layout, this, QStringLiteral("OK"), "okButton", &TBalanceDetailFm::OkButtonClick);
}

// findChild returns null for a column that text() never created; callers use the result directly,
// so only such columns may be passed.
QLineEdit *TBalanceDetailFm::edit(const char *column) const {
    return findChild<QLineEdit *>(QLatin1String(column) + QStringLiteral("Edit"));
}

// OkButtonClick sets m_id to the saved id; when the dialog is cancelled, it stays the id passed
// in.
int TBalanceDetailFm::Execute(int id) {
    FormShow(id);
    exec();
    return m_id;
}

void TBalanceDetailFm::FormShow(int id) {
    m_id = id;
    const QSqlDatabase db = m_dp.connection();
    const MasterDataDefinition def = MasterData::Balances();
    const QVariantMap v = MasterDataStore::Load(db, def, id);
    // Save compares against this copy.
    m_loaded = v;
    for (const char *column :
         {"Typ", "SerNr", "inventory_no", "Port", "Baud", "Databits", "Parity", "Stopbit", "Receive"})
        edit(column)->setText(v.value(QLatin1String(column)).toString());
    // No group separator and up to 15 significant digits. 1234.5 shows as "1234.5" rather than
    // "1,234.5", and "1234,5" in a locale with a decimal comma. An invalid result from
    // MasterDataStore::Number leaves the field empty.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    for (const char *column : kUncertaintyColumns) {
        const QVariant value = MasterDataStore::Number(v.value(QLatin1String(column)), false);
        edit(column)->setText(value.isValid() ? locale.toString(value.toDouble(), 'g', 15) : QString());
    }
    // No control shows it; it goes back to Save unchanged.
    m_protocol = v.value(QStringLiteral("Protocol")).toString();
    // A balance without a purchase date shows an empty field (the lowest date stands for it).
    m_datumEdit->setDate(v.value(QStringLiteral("Datum")).toDate().isValid() ? v.value(QStringLiteral("Datum")).toDate()
                                                                             : m_datumEdit->minimumDate());
    m_unitsCombo->setCurrentText(v.value(QStringLiteral("units")).toString());
    // Sensors sorted by name, then id; the record's fk_env_sensor is selected.
    ComboParts::Fill(m_envSensorCombo,
                     Lookup::Load(db, QStringLiteral("SELECT id, name FROM env_sensor ORDER BY name, id")),
                     v.value(QStringLiteral("fk_env_sensor")).toInt());
    m_activeCheckBox->setChecked(v.value(QStringLiteral("Active")).toBool());
    m_connectedCheckBox->setChecked(v.value(QStringLiteral("balance_connected")).toBool());
    // Cleared at every load, including the reload after a failed save.
    m_commentEdit->clear();
    // The serial number can be edited only when def.inUse is false for this id.
    SetControlEditable(!def.inUse(db, id), edit("SerNr"));
    edit("Typ")->setFocus();
}

void TBalanceDetailFm::DetermineSettingsButtonClick() {
    // The tester starts from the settings shown.
    const TSerialPortTestFm::Settings current{edit("Port")->text(),   edit("Baud")->text(),    edit("Databits")->text(),
                                              edit("Parity")->text(), edit("Stopbit")->text(), edit("Receive")->text()};
    const auto chosen = m_tester->Execute(current);
    // No result means the tester was left without a choice; the fields keep their values.
    if (!chosen)
        return;
    edit("Port")->setText(chosen->port);
    edit("Baud")->setText(chosen->baud);
    edit("Databits")->setText(chosen->databits);
    edit("Parity")->setText(chosen->parity);
    edit("Stopbit")->setText(chosen->stopbit);
    edit("Receive")->setText(chosen->receive);
}

void TBalanceDetailFm::OkButtonClick() {
    QVariantMap values;
    // Same keys as in FormShow; texts go in as typed.
    for (const char *column :
         {"Typ", "SerNr", "inventory_no", "Port", "Baud", "Databits", "Parity", "Stopbit", "Receive"})
        values.insert(QLatin1String(column), edit(column)->text());
    // Uncertainty texts go in as typed in the user's format, without conversion here.
    for (const char *column : kUncertaintyColumns)
        values.insert(QLatin1String(column), edit(column)->text());
    values.insert(QStringLiteral("Protocol"), m_protocol);
    // The blank minimum date goes back as a null QDate.
    values.insert(QStringLiteral("Datum"),
                  m_datumEdit->date() == m_datumEdit->minimumDate() ? QDate() : m_datumEdit->date());
    values.insert(QStringLiteral("units"), m_unitsCombo->currentText());
    values.insert(QStringLiteral("fk_env_sensor"), ComboParts::SelectedId(m_envSensorCombo, 0));
    values.insert(QStringLiteral("Active"), m_activeCheckBox->isChecked());
    values.insert(QStringLiteral("balance_connected"), m_connectedCheckBox->isChecked());
    const QSqlDatabase db = m_dp.connection();
    const MasterDataDefinition def = MasterData::Balances();
    // A refusal is shown through ShowRefusal together with the comment edit, and the dialog stays
    // open with the edits kept.
    if (const auto refusal = MasterDataStore::Validate(db, def, m_id, values, m_commentEdit->text())) {
        DialogParts::ShowRefusal(*refusal, m_commentEdit);
        return;
    }
    const int saved =
        MasterDataStore::Save(db, def, m_id, values, m_commentEdit->text(), m_login.session(), {}, m_loaded);
    // A negative result reloads the record from the database, discarding the edits; the dialog
    // stays open.
    if (saved < 0) {
        FormShow(m_id);
        return;
    }
    // A saved new record replaces -1 with its id, which Execute returns.
    m_id = saved;
    accept();
}
