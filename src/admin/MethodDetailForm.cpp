/*
 * Edits one pipette checking method record in a modal dialog. The constructor only builds and
 * wires the widgets. Execute loads a record through FormShow and runs the dialog. OkButtonClick
 * gathers the widget texts into a map keyed by column name, then validates and saves it through
 * MasterDataStore. FormShow keeps the record exactly as loaded in m_loaded, so Save writes only
 * changed fields, and it decides once per load whether the record is in use, which locks the name,
 * counts, decision rule, preset button and limit fields. EnableDisableVolumeFields and
 * UpdateSignificance rerun after a load, a preset, a change of either combo or an edit of accuracy
 * or precision.
 */
#include "MethodDetailForm.h"

#include "AdminLogin.h"
#include "ControlEditable.h"
#include "Iso8655PresetForm.h"
#include "MasterData.h"
#include "MasterDataStore.h"
#include "base/MessageService.h"
#include "base/Services.h"
#include "check/DecisionRule.h"
#include "db/dpDataModule.h"
#include "widgets/DialogParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QLocale>
#include <algorithm>

// Nothing is read from the database here. Every widget shows empty or default content until
// FormShow fills it.
TMethodDetailFm::TMethodDetailFm(Tdp &dp, const AdminLogin &login, QWidget *parent)
    : QDialog(parent), m_dp(dp), m_login(login) {
    setObjectName(QStringLiteral("methodDetailForm"));
    setWindowTitle(QStringLiteral("Pipette checking method"));
    auto *layout = new QVBoxLayout(this);
    DialogParts::AddHeading(layout, QStringLiteral("Pipette checking method"), this, 1.3);
    auto *form = new QFormLayout;
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    m_nameEdit->setMaxLength(255);
    form->addRow(QStringLiteral("Method name: *"), m_nameEdit);
    m_measurementsCombo = new QComboBox(this);
    m_measurementsCombo->setObjectName(QStringLiteral("measurementsCombo"));
    // The items are the texts "3" to "20", so index 0 means 3. FormShow and ApplyPreset select by
    // text, so a stored or preset count outside this range leaves no item selected.
    for (int n = 3; n <= 20; ++n)
        m_measurementsCombo->addItem(QString::number(n));
    m_measurementsCombo->setToolTip(QStringLiteral("Minimum: 3\nMaximum: 20"));
    form->addRow(QStringLiteral("No. of measurements per test volume: *"), m_measurementsCombo);
    m_volumesCombo = new QComboBox(this);
    m_volumesCombo->setObjectName(QStringLiteral("volumesCombo"));
    // The texts "1" to "4" match the four slot rows built below.
    for (int n = 1; n <= 4; ++n)
        m_volumesCombo->addItem(QString::number(n));
    m_volumesCombo->setToolTip(QStringLiteral("Minimum: 1\nMaximum: 4"));
    form->addRow(QStringLiteral("Number of test volumes: *"), m_volumesCombo);
    m_fromIso8655Button = new QPushButton(QStringLiteral("From ISO 8655..."), this);
    m_fromIso8655Button->setObjectName(QStringLiteral("fromIso8655Button"));
    m_fromIso8655Button->setAutoDefault(false);
    m_fromIso8655Button->setToolTip(QStringLiteral("Fills the test volumes, the number of measurements and the limits "
                                                   "from ISO 8655-2 for a pipette."));
    connect(m_fromIso8655Button, &QPushButton::clicked, this, &TMethodDetailFm::FromIso8655ButtonClick);
    form->addRow(QString(), m_fromIso8655Button);
    layout->addLayout(form);

    auto *slotGrid = new QGridLayout;
    // Headers go into columns 1 to 4 of row 0. Column 0 holds the "Test volume n" labels of rows 1
    // to 4.
    const char *headers[] = {"Volume [\u00b5l]", "Maximum limit for\ninaccuracy [%] +/-\n(systematic error)",
                             "Maximum limit for\nimprecision [%]\n(random error)", "Statistical significance [%]"};
    for (int c = 0; c < 4; ++c)
        slotGrid->addWidget(new QLabel(QString::fromUtf8(headers[c]), this), 0, c + 1);
    for (int s = 0; s < 4; ++s) {
        slotGrid->addWidget(new QLabel(QStringLiteral("Test volume %1: *").arg(s + 1), this), s + 1, 0);
        // Creates one line edit in slot row s+1. Its object name joins the column name and the
        // 1-based slot, so "accuracy" in slot index 2 becomes "accuracy3Edit".
        auto edit = [this, slotGrid, s](const char *name, int column) {
            auto *e = new QLineEdit(this);
            e->setObjectName(QStringLiteral("%1%2Edit").arg(QLatin1String(name)).arg(s + 1));
            e->setMaximumWidth(110);
            slotGrid->addWidget(e, s + 1, column);
            return e;
        };
        m_volume[s] = edit("volume", 1);
        m_accuracy[s] = edit("accuracy", 2);
        m_precision[s] = edit("precision", 3);
        // Significance is computed and shown, never entered, so OkButtonClick does not put it into
        // the saved values.
        m_significance[s] = new QLabel(QStringLiteral("-"), this);
        m_significance[s]->setObjectName(QStringLiteral("significance%1Label").arg(s + 1));
        slotGrid->addWidget(m_significance[s], s + 1, 4);
        // Any edit of a slot's limits recomputes all four labels, not just this slot's label.
        connect(m_accuracy[s], &QLineEdit::textChanged, this, &TMethodDetailFm::UpdateSignificance);
        connect(m_precision[s], &QLineEdit::textChanged, this, &TMethodDetailFm::UpdateSignificance);
    }
    layout->addLayout(slotGrid);
    // The number of measurements enters every slot's significance.
    connect(m_measurementsCombo, &QComboBox::currentIndexChanged, this, &TMethodDetailFm::UpdateSignificance);
    // A new number of test volumes enables, disables and empties slots at once.
    connect(m_volumesCombo, &QComboBox::currentIndexChanged, this, &TMethodDetailFm::EnableDisableVolumeFields);

    auto *bottom = new QFormLayout;
    m_decisionRuleCombo = new QComboBox(this);
    m_decisionRuleCombo->setObjectName(QStringLiteral("decisionRuleCombo"));
    // The item data holds the enum as an int, and OkButtonClick saves that data. FormShow selects
    // by index int(DecisionRule::FromValue(...)), so the item order here has to follow the enum's
    // integer values.
    m_decisionRuleCombo->addItem(DecisionRule::Name(DecisionRule::SimpleAcceptance),
                                 int(DecisionRule::SimpleAcceptance));
    m_decisionRuleCombo->addItem(DecisionRule::Name(DecisionRule::GuardBanded), int(DecisionRule::GuardBanded));
    bottom->addRow(QStringLiteral("Decision rule: *"), m_decisionRuleCombo);
    // The pipettes the method is made for; their limits depend on it. Empty: not stated.
    m_channelsCombo = new QComboBox(this);
    m_channelsCombo->setObjectName(QStringLiteral("channelsCombo"));
    // OkButtonClick saves the current text, so this first item is sent as an empty text.
    m_channelsCombo->addItem(QString(), QVariant());
    for (int channels : {1, 8, 12})
        m_channelsCombo->addItem(QString::number(channels), channels);
    bottom->addRow(QStringLiteral("Number of channels:"), m_channelsCombo);
    m_activeCheckBox = new QCheckBox(QStringLiteral("Active"), this);
    m_activeCheckBox->setObjectName(QStringLiteral("activeCheckBox"));
    bottom->addRow(QStringLiteral("Status:"), m_activeCheckBox);
    m_commentEdit = new QLineEdit(this);
    m_commentEdit->setObjectName(QStringLiteral("commentEdit"));
    m_commentEdit->setMaxLength(255);
    bottom->addRow(QStringLiteral("Audit trail comment:"), m_commentEdit);
    layout->addLayout(bottom);
    auto *note = new QLabel(MasterData::Methods().fixedNote, this);
    note->setWordWrap(true);
    layout->addWidget(note);
    DialogParts::AddButtons(layout, this, QStringLiteral("OK"), "okButton", &TMethodDetailFm::OkButtonClick);
}

// Returns the saved record's id after OK. After a cancel it returns the id passed in, which is -1
// for a new record that was never stored.
int TMethodDetailFm::Execute(int id) {
    FormShow(id);
    exec();
    return m_id;
}

void TMethodDetailFm::FormShow(int id) {
    m_id = id;
    const QSqlDatabase db = m_dp.connection();
    const MasterDataDefinition def = MasterData::Methods();
    QVariantMap values = MasterDataStore::Load(db, def, id);
    // m_loaded is copied before the new-record defaults below are added, so it holds exactly what
    // Load returned.
    m_loaded = values;
    if (id < 0) {
        values.insert(QStringLiteral("no_of_volumes"), 1);
        values.insert(QStringLiteral("no_of_measurements"), 4);
    }
    // Computed once per load. EnableDisableVolumeFields reads m_inUse later, including when the
    // volumes combo changes.
    m_inUse = def.inUse(db, id);
    QLocale locale;
    // Without group separators, a stored 1000 is shown as 1000 rather than with a thousands mark.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // A new record's slots hold empty texts, which are no number: they stay empty rather than "0".
    auto text = [&locale](const QVariant &v) {
        const QVariant number = MasterDataStore::Number(v, false);
        // With 'g' and 15 significant digits, a stored 2.5 shows as 2.5 in the locale's decimal
        // notation, without padding zeros.
        return number.isValid() ? locale.toString(number.toDouble(), 'g', 15) : QString();
    };
    m_nameEdit->setText(values.value(QStringLiteral("Methodnam")).toString());
    // A stored 4 finds the text "4" at index 1. A value not in the list gives -1, which clears the
    // selection.
    m_measurementsCombo->setCurrentIndex(
        m_measurementsCombo->findText(values.value(QStringLiteral("no_of_measurements")).toString()));
    m_volumesCombo->setCurrentIndex(m_volumesCombo->findText(values.value(QStringLiteral("no_of_volumes")).toString()));
    for (int s = 0; s < 4; ++s) {
        m_volume[s]->setText(text(values.value(QStringLiteral("volume_%1").arg(s + 1))));
        m_accuracy[s]->setText(text(values.value(QStringLiteral("accuracy_%1").arg(s + 1))));
        m_precision[s]->setText(text(values.value(QStringLiteral("precision_%1").arg(s + 1))));
    }
    m_decisionRuleCombo->setCurrentIndex(
        int(DecisionRule::FromValue(values.value(QStringLiteral("decision_rule")).toInt())));
    const QVariant channels = values.value(QStringLiteral("channels"));
    // A null value selects the empty item. A stored number not offered (say 4) makes findText
    // return -1, which std::max turns into 0, so it also shows as empty.
    m_channelsCombo->setCurrentIndex(
        std::max(0, channels.isNull() ? 0 : m_channelsCombo->findText(QString::number(channels.toInt()))));
    m_activeCheckBox->setChecked(values.value(QStringLiteral("Active")).toBool());
    m_commentEdit->clear();
    // Only the name, the counts and the decision rule are locked here. Channels, status and
    // comment stay editable, and the limit fields are handled by EnableDisableVolumeFields through
    // m_inUse.
    SetControlEditable(!m_inUse, m_nameEdit);
    SetControlEditable(!m_inUse, m_measurementsCombo);
    SetControlEditable(!m_inUse, m_volumesCombo);
    SetControlEditable(!m_inUse, m_decisionRuleCombo);
    m_fromIso8655Button->setEnabled(!m_inUse);
    // Runs after the texts are set, because it empties slots beyond the number of volumes.
    // UpdateSignificance then runs on the final texts.
    EnableDisableVolumeFields();
    UpdateSignificance();
    if (!m_inUse) {
        m_nameEdit->setFocus();
        m_nameEdit->selectAll();
    }
}

void TMethodDetailFm::EnableDisableVolumeFields() {
    // With no selection, one test volume is assumed. Example: "2" gives k = 2, so slots 0 and 1
    // stay editable and slots 2 and 3 are disabled and cleared. Slot 0 is editable whenever the
    // record is not in use.
    const int k = m_volumesCombo->currentIndex() < 0 ? 1 : m_volumesCombo->currentText().toInt();
    for (int s = 0; s < 4; ++s) {
        const bool enabled = !m_inUse && (s == 0 || k >= s + 1);
        for (QLineEdit *e : {m_volume[s], m_accuracy[s], m_precision[s]}) {
            SetControlEditable(enabled, e);
            // Lowering the number of test volumes discards the values of the dropped slotGrid.
            if (s + 1 > k)
                e->clear();
        }
    }
}

// For each slot, MasterData::Significance combines the number of measurements with the slot's
// accuracy, precision and volume texts. When it gives no value the label shows "-". A value is
// shown with three decimals.
void TMethodDetailFm::UpdateSignificance() {
    for (int s = 0; s < 4; ++s) {
        const auto significance = MasterData::Significance(m_measurementsCombo->currentText(), m_accuracy[s]->text(),
                                                           m_precision[s]->text(), m_volume[s]->text());
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        m_significance[s]->setText(significance ? locale.toString(*significance, 'f', 3) : QStringLiteral("-"));
    }
}

void TMethodDetailFm::OkButtonClick() {
    const QSqlDatabase db = m_dp.connection();
    const MasterDataDefinition def = MasterData::Methods();
    // Texts go in as typed. Parsing and trimming are left to Validate and Save, and slots beyond
    // the chosen count are already empty because EnableDisableVolumeFields cleared them.
    QVariantMap values;
    values.insert(QStringLiteral("Methodnam"), m_nameEdit->text());
    values.insert(QStringLiteral("no_of_measurements"), m_measurementsCombo->currentText());
    values.insert(QStringLiteral("no_of_volumes"), m_volumesCombo->currentText());
    for (int s = 0; s < 4; ++s) {
        values.insert(QStringLiteral("volume_%1").arg(s + 1), m_volume[s]->text());
        values.insert(QStringLiteral("accuracy_%1").arg(s + 1), m_accuracy[s]->text());
        values.insert(QStringLiteral("precision_%1").arg(s + 1), m_precision[s]->text());
    }
    values.insert(QStringLiteral("decision_rule"), m_decisionRuleCombo->currentData().toInt());
    values.insert(QStringLiteral("Active"), m_activeCheckBox->isChecked());
    values.insert(QStringLiteral("channels"), m_channelsCombo->currentText());
    // On a refusal the dialog stays open with all entries kept.
    if (const auto refusal = MasterDataStore::Validate(db, def, m_id, values, m_commentEdit->text())) {
        DialogParts::ShowRefusal(*refusal, m_commentEdit);
        return;
    }
    const int saved =
        MasterDataStore::Save(db, def, m_id, values, m_commentEdit->text(), m_login.session(), {}, m_loaded);
    // A negative id means the record changed in the database since it was loaded. FormShow then
    // reloads the stored values, and the entries made here are lost.
    if (saved < 0) {
        FormShow(m_id);
        return;
    }
    // A new record's id replaces -1, so Execute and recordId report it.
    m_id = saved;
    accept();
}

// A cancelled preset dialog leaves every field unchanged.
void TMethodDetailFm::FromIso8655ButtonClick() {
    TIso8655PresetFm presetForm(this);
    if (presetForm.exec() == QDialog::Accepted)
        ApplyPreset(presetForm.preset());
}

void TMethodDetailFm::ApplyPreset(const Iso8655Limits::MethodPreset &preset) {
    // An existing name stays: the administrator may have chosen it already.
    if (m_nameEdit->text().trimmed().isEmpty())
        m_nameEdit->setText(preset.name);
    // On a non-editable combo, setCurrentText selects the matching item if there is one. A count
    // not offered leaves the selection as it was.
    m_measurementsCombo->setCurrentText(QString::number(preset.measurements));
    // If the index changes, the signal runs EnableDisableVolumeFields before the loop below fills
    // the slots.
    m_volumesCombo->setCurrentText(QString::number(preset.volumes));
    m_channelsCombo->setCurrentText(QString::number(preset.channels));
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // preset.volumes must not exceed the four slots. Only that many slots are filled.
    for (int s = 0; s < preset.volumes; ++s) {
        m_volume[s]->setText(locale.toString(preset.volume[s], 'g', 15));
        m_accuracy[s]->setText(locale.toString(preset.accuracy[s], 'g', 15));
        m_precision[s]->setText(locale.toString(preset.precision[s], 'g', 15));
    }
    // Needed even when the volumes combo did not change index. It clears slots beyond the preset's
    // count that still hold older texts.
    EnableDisableVolumeFields();
    UpdateSignificance();
}
