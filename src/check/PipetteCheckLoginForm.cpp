/*
 * The set-up window of a pipette check. FormShow builds a fresh CheckSetup, shows the pipette,
 * method and check number, and preselects the record's operator, tips, SOP, lot and balance. Each
 * balance choice refreshes the environment ranges and the service notice, and points a SensorPoll
 * at that balance's sensor; the poll's signals fill the environment fields and the status lamp.
 * The start button hands the choices and password to CheckSetup::StartOrContinueCheck, and on
 * success the check window runs against this window. Every way out passes through done, which
 * stops the poll.
 */
#include "PipetteCheckLoginForm.h"
#include "base/NumberText.h"

#include "PipetteCheckForm.h"
#include "base/Globals.h"
#include "base/MessageService.h"
#include "base/Services.h"
#include "db/dpDataModule.h"
#include "instruments/SensorPoll.h"
#include "widgets/ComboParts.h"
#include "widgets/PasswordEdit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Builds a yellow notice label that starts hidden. FormShow sets the visibility of the in-progress
// and inactive-method notices; fk_balanceComboBoxClick sets the service notice.
QLabel *Note(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("background: rgb(255, 255, 153); padding: 3px;"));
    label->hide();
    return label;
}

// Style for an environment field: white when the operator may type in it, grey when the poll's
// state makes it read-only.
QString Editable(bool editable) {
    return editable ? QStringLiteral("background: white;") : QStringLiteral("background: rgb(238, 238, 238);");
}
} // namespace

// m_poll is parented to this window, so it is destroyed with it. m_setup stays null until
// FormShow, and the slots connected here check for that.
TPipetteCheckLoginFm::TPipetteCheckLoginFm(Tdp &dp, Globals &globals, YoctoApi *sensors, TPipetteCheckFm *checkForm,
                                           QWidget *parent)
    : QDialog(parent), m_dp(dp), m_globals(globals), m_checkForm(checkForm), m_poll(new SensorPoll(sensors, this)) {
    setObjectName(QStringLiteral("pipetteCheckLoginForm"));
    setWindowTitle(QStringLiteral("Pipette check"));
    BuildWindow();
    connect(m_poll, &SensorPoll::changed, this, &TPipetteCheckLoginFm::UpdateSensorState);
    connect(m_poll, &SensorPoll::fieldsChanged, this, &TPipetteCheckLoginFm::UpdateSensorFields);
}

TPipetteCheckLoginFm::~TPipetteCheckLoginFm() = default;

void TPipetteCheckLoginFm::BuildWindow() {
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Pipette check"), this);
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    heading->setFont(font);
    layout->addWidget(heading);

    auto *info = new QFormLayout;
    // Adds a captioned row to the info form and returns its empty value label, which FormShow
    // fills.
    auto value = [this, info](const char *label, const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        info->addRow(QString::fromUtf8(label), l);
        return l;
    };
    m_manufacturerLabel = value("Manufacturer:", "manufacturerLabel");
    m_nameLabel = value("Name / serial number:", "nameLabel");
    m_inventoryLabel = value("Inventory number:", "inventoryLabel");
    m_volumeLabel = value("Maximum volume:", "volumeLabel");
    m_methodLabel = value("Checking method:", "methodLabel");
    m_numberLabel = value("Check number:", "numberLabel");
    layout->addLayout(info);
    m_inProgressNote = Note(QStringLiteral("This check is still in progress."), this);
    m_inProgressNote->setObjectName(QStringLiteral("inProgressNote"));
    m_methodInactiveNote = Note(QStringLiteral("This method has been marked inactive."), this);
    m_methodInactiveNote->setObjectName(QStringLiteral("methodInactiveNote"));
    m_serviceNote = Note(QStringLiteral("This balance requires a calibration service."), this);
    m_serviceNote->setObjectName(QStringLiteral("serviceNote"));
    layout->addWidget(m_inProgressNote);
    layout->addWidget(m_methodInactiveNote);
    layout->addWidget(m_serviceNote);

    auto *inputs = new QFormLayout;
    // Every selection combo shares this size and this visible-row limit.
    auto combo = [this](const char *name) {
        auto *c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setMaxVisibleItems(15);
        c->setMinimumWidth(320);
        return c;
    };
    m_operatorCombo = combo("operatorCombo");
    m_operatorCombo->setToolTip(QStringLiteral("Visum login"));
    inputs->addRow(QStringLiteral("Operator performing this check:"), m_operatorCombo);
    m_passwordEdit = NewPasswordEdit(QStringLiteral("passwordEdit"), this);
    inputs->addRow(QStringLiteral("Operator password:"), m_passwordEdit);
    m_tipsCombo = combo("tipsCombo");
    inputs->addRow(QStringLiteral("Pipette tips:"), m_tipsCombo);
    m_lotEdit = new QLineEdit(this);
    m_lotEdit->setObjectName(QStringLiteral("lotEdit"));
    m_lotEdit->setMaxLength(100);
    inputs->addRow(QStringLiteral("Pipette tips lot number:"), m_lotEdit);
    m_sopCombo = combo("sopCombo");
    inputs->addRow(QStringLiteral("Standard Operating Procedure:"), m_sopCombo);
    m_balanceCombo = combo("balanceCombo");
    inputs->addRow(QStringLiteral("Balance:"), m_balanceCombo);
    layout->addLayout(inputs);
    // activated is emitted only on the operator's choice, not when FormShow fills the combo. That
    // is why FormShow calls fk_balanceComboBoxClick itself.
    connect(m_balanceCombo, &QComboBox::activated, this, &TPipetteCheckLoginFm::fk_balanceComboBoxClick);

    auto *environment = new QGroupBox(QStringLiteral("Environment parameters"), this);
    auto *grid = new QGridLayout(environment);
    // textChanged also fires on setText, so sensor readings recompute the conversion factor just
    // as typing does. The range label is handed back through the reference and filled for each
    // balance.
    auto field = [this, grid](int row, const char *label, const char *unit, const char *name, QLabel *&range) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setMaximumWidth(100);
        grid->addWidget(edit, row, 1);
        grid->addWidget(new QLabel(QString::fromUtf8(unit), this), row, 2);
        range = new QLabel(this);
        grid->addWidget(range, row, 3);
        connect(edit, &QLineEdit::textChanged, this, &TPipetteCheckLoginFm::UpdateConversionFactor);
        return edit;
    };
    m_temperatureEdit = field(0, "Room temperature:", "[\u00b0C]", "temperatureEdit", m_temperatureRange);
    m_pressureEdit = field(1, "Atmospheric pressure:", "[hPa]", "pressureEdit", m_pressureRange);
    m_humidityEdit = field(2, "Relative humidity:", "[%]", "humidityEdit", m_humidityRange);
    grid->addWidget(new QLabel(QStringLiteral("Conversion factor:"), this), 3, 0);
    m_factorLabel = new QLabel(this);
    m_factorLabel->setObjectName(QStringLiteral("factorLabel"));
    grid->addWidget(m_factorLabel, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("[\u00b5l/mg]"), this), 3, 2);
    grid->addWidget(
        new QLabel(QStringLiteral("(only valid for de-ionized or distilled water at room temperature)"), this), 3, 3);
    grid->addWidget(new QLabel(QStringLiteral("Environment sensor:"), this), 4, 0);
    m_sensorNameLabel = new QLabel(this);
    m_sensorNameLabel->setObjectName(QStringLiteral("sensorNameLabel"));
    grid->addWidget(m_sensorNameLabel, 4, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Sensor connection status:"), this), 5, 0);
    auto *statusRow = new QHBoxLayout;
    m_lampLabel = new QLabel(this);
    m_lampLabel->setObjectName(QStringLiteral("lampLabel"));
    m_lampLabel->setFixedSize(14, 14);
    statusRow->addWidget(m_lampLabel);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusRow->addWidget(m_statusLabel, 1);
    grid->addLayout(statusRow, 5, 1, 1, 3);
    layout->addWidget(environment);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_startButton = new QPushButton(QStringLiteral("Start check now"), this);
    m_startButton->setObjectName(QStringLiteral("startButton"));
    m_startButton->setDefault(true);
    connect(m_startButton, &QPushButton::clicked, this, &TPipetteCheckLoginFm::StartOrContinueCheckButtonClick);
    buttons->addWidget(m_startButton);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

// Only what identifies the check is frozen. The password and environment fields stay usable while
// continuing.
void TPipetteCheckLoginFm::SetInputsLocked(bool locked) {
    for (QWidget *w : {static_cast<QWidget *>(m_operatorCombo), static_cast<QWidget *>(m_tipsCombo),
                       static_cast<QWidget *>(m_lotEdit), static_cast<QWidget *>(m_sopCombo),
                       static_cast<QWidget *>(m_balanceCombo)})
        w->setEnabled(!locked);
}

// Returns without showing the window when the data directory cannot be written. Otherwise it
// blocks in exec until done.
void TPipetteCheckLoginFm::Execute(int pipetteId, int departmentId) {
    // Not one weighing could be stored: better said before the operator starts than at the first.
    if (m_globals.DataReadOnly) {
        Services::messages().ShowMessage(QStringLiteral("The data directory %1 cannot be written: no check can be "
                                                        "started on this workstation.")
                                             .arg(m_globals.DataDir));
        return;
    }
    FormShow(pipetteId, departmentId);
    exec();
}

// A new CheckSetup on every call, so a repeat call after startedElsewhere reloads everything for
// the other workstation's check. m_departmentId is kept for that reload.
void TPipetteCheckLoginFm::FormShow(int pipetteId, int departmentId) {
    m_departmentId = departmentId;
    m_setup = std::make_unique<CheckSetup>(m_dp.connection(), m_globals.configFile());
    m_setup->FormShow(pipetteId, departmentId);
    const CheckSetup &s = *m_setup;
    m_manufacturerLabel->setText(s.pipette.manufacturer);
    m_nameLabel->setText(s.pipette.nameSerialNo);
    m_inventoryLabel->setText(s.pipette.inventoryNo);
    // A null maximum volume shows as an empty label, not as a number.
    m_volumeLabel->setText(s.pipette.endVolume.isNull() ? QString()
                                                        : NumberText::General(s.pipette.endVolume.toDouble()));
    m_methodLabel->setText(s.pipette.methodName);
    m_numberLabel->setText(QString::number(s.record.number));
    m_methodInactiveNote->setVisible(!s.pipette.methodActive);
    // Someone else weighing this check is worth knowing before typing the password.
    m_inProgressNote->setText(s.claimedElsewhere.isEmpty() ? QStringLiteral("This check is still in progress.")
                                                           : s.claimedElsewhere);
    m_inProgressNote->setVisible(s.session.Continuing);
    m_startButton->setText(s.session.Continuing ? QStringLiteral("Continue check") : QStringLiteral("Start check now"));
    // The combos are filled with the record's stored ids preselected while m_filling is set, and
    // it is cleared right after.
    m_filling = true;
    ComboParts::Fill(m_operatorCombo, s.operators, s.record.fk_operator);
    ComboParts::Fill(m_tipsCombo, s.tips, s.record.fk_tip);
    ComboParts::Fill(m_sopCombo, s.sops, s.record.fk_sop);
    ComboParts::Fill(m_balanceCombo, s.balances, s.record.fk_balance);
    m_lotEdit->setText(s.record.tip_lot_no);
    m_filling = false;
    // A continued check is locked to its stored operator, tips, lot, SOP and balance.
    SetInputsLocked(s.session.Continuing);
    // The combo fill emits no activated, so the ranges, service notice and sensor for the
    // preselected balance are set here.
    fk_balanceComboBoxClick();
    // The factor of the environment in the fields is shown at once, not only after a field changes.
    UpdateConversionFactor();
    // The password never survives a reload; focus goes to it because the rest is usually
    // preselected.
    m_passwordEdit->clear();
    m_passwordEdit->setFocus();
}

// Returns while no setup exists, since the combo can be used before FormShow.
void TPipetteCheckLoginFm::fk_balanceComboBoxClick() {
    if (!m_setup)
        return;
    // A continued check keeps its stored balance even when it is no longer offered.
    const int balanceId = m_balanceCombo->currentIndex() >= 0 ? m_balanceCombo->currentData().toInt()
                          : m_setup->session.Continuing       ? m_setup->record.fk_balance
                                                              : -1;
    m_setup->UpdateBalanceInfo(balanceId);
    m_temperatureRange->setText(m_setup->temperatureRange);
    m_pressureRange->setText(m_setup->pressureRange);
    m_humidityRange->setText(m_setup->humidityRange);
    m_serviceNote->setVisible(m_setup->session.ServiceDue);
    // The environment starts afresh with every balance.
    m_poll->SelectSensor(m_setup->session.EnvSensorId, m_setup->sensorName);
}

// Applies the poll's field values and editability. The setText calls trigger
// UpdateConversionFactor through textChanged, so the factor follows each reading.
void TPipetteCheckLoginFm::UpdateSensorFields() {
    const SensorPoll::State &state = m_poll->state();
    for (QLineEdit *edit : {m_temperatureEdit, m_pressureEdit, m_humidityEdit}) {
        edit->setReadOnly(!state.fieldsEditable);
        edit->setStyleSheet(Editable(state.fieldsEditable));
    }
    m_temperatureEdit->setText(state.temperature);
    m_pressureEdit->setText(state.pressure);
    m_humidityEdit->setText(state.humidity);
}

// Shows the sensor name, status text and lamp colours from the poll's state; the lamp is hidden
// when the state says so.
void TPipetteCheckLoginFm::UpdateSensorState() {
    const SensorPoll::State &state = m_poll->state();
    m_sensorNameLabel->setText(state.sensorName);
    m_statusLabel->setText(state.statusText);
    m_statusLabel->setStyleSheet(QStringLiteral("color: %1;").arg(state.statusColour.name()));
    m_lampLabel->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 7px; border: 1px solid gray;").arg(state.lampColour.name()));
    m_lampLabel->setVisible(state.lampVisible);
}

// Returns while no setup exists, since the fields can change before FormShow.
void TPipetteCheckLoginFm::UpdateConversionFactor() {
    if (!m_setup)
        return;
    m_setup->UpdateConversionFactor(m_temperatureEdit->text(), m_pressureEdit->text(), m_humidityEdit->text());
    // The factor computed by CheckSetup from the three field texts, shown with 4 decimals.
    m_factorLabel->setText(NumberText::Plain(m_setup->session.ConversionFactor, 4));
}

// Needs FormShow to have created m_setup; Execute guarantees that.
void TPipetteCheckLoginFm::StartOrContinueCheckButtonClick() {
    // For a new check the combos' choices and the lot are written into the record. A continued
    // check keeps its stored values, except that an operator missing from the combo becomes -1.
    CheckSetup &s = *m_setup;
    if (!s.session.Continuing) {
        s.record.fk_operator = ComboParts::SelectedId(m_operatorCombo);
        s.record.fk_tip = ComboParts::SelectedId(m_tipsCombo);
        s.record.fk_sop = ComboParts::SelectedId(m_sopCombo);
        s.record.tip_lot_no = m_lotEdit->text();
    } else if (m_operatorCombo->currentIndex() < 0) {
        s.record.fk_operator = -1; // the stored operator is no longer offered
    }
    // On failure the window stays open with its entries. The one exception is another workstation
    // having started this pipette's check, where it reloads to show that check.
    if (!s.StartOrContinueCheck(m_passwordEdit->text())) {
        // Another workstation's check of this pipette came first: the window offers that one now.
        if (s.startedElsewhere)
            FormShow(s.session.PipetteId, m_departmentId);
        return;
    }
    // The check window runs modally against this window and returns when it closes. Only then is
    // this window's exec ended with Accepted.
    hide();
    m_checkForm->Execute(*this);
    done(QDialog::Accepted);
}

// reject, the Close button and the accepted path all end here, so the sensor poll is stopped
// whichever way the window closes.
void TPipetteCheckLoginFm::done(int result) {
    m_poll->Stop();
    QDialog::done(result);
}
