/*
 * Dialog that gathers a nominal volume, a fixed or variable kind, an optional lower volume limit
 * and a channel count, then builds a preset through Iso8655Limits::BuildPreset. OkButtonClick
 * checks the inputs in order and stops at the first problem with a message, leaving the dialog
 * open. Only a successful build stores m_preset and accepts.
 */
#include "Iso8655PresetForm.h"
#include "base/NumberText.h"

#include "base/MessageService.h"
#include "base/Services.h"
#include "base/Util.h"
#include "base/VolumetraError.h"
#include "widgets/DialogParts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>

TIso8655PresetFm::TIso8655PresetFm(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("iso8655PresetForm"));
    setWindowTitle(QStringLiteral("From ISO 8655"));
    auto *layout = new QVBoxLayout(this);
    DialogParts::AddHeading(layout, QStringLiteral("Method from ISO 8655-2"), this, 1.2);
    auto *form = new QFormLayout;
    m_nominalVolumeEdit = new QLineEdit(this);
    m_nominalVolumeEdit->setObjectName(QStringLiteral("nominalVolumeEdit"));
    form->addRow(QStringLiteral("Nominal volume [\u00b5l]:"), m_nominalVolumeEdit);
    m_kindCombo = new QComboBox(this);
    m_kindCombo->setObjectName(QStringLiteral("kindCombo"));
    m_kindCombo->addItems({QStringLiteral("Fixed volume"), QStringLiteral("Variable volume")});
    form->addRow(QStringLiteral("Kind:"), m_kindCombo);
    m_lowerLimitEdit = new QLineEdit(this);
    m_lowerLimitEdit->setObjectName(QStringLiteral("lowerLimitEdit"));
    form->addRow(QStringLiteral("Lower volume limit [\u00b5l]:"), m_lowerLimitEdit);
    m_channelsCombo = new QComboBox(this);
    m_channelsCombo->setObjectName(QStringLiteral("channelsCombo"));
    // The channel count handed to BuildPreset is this text converted to a number: 1, 8 or 12.
    m_channelsCombo->addItems({QStringLiteral("1"), QStringLiteral("8"), QStringLiteral("12")});
    form->addRow(QStringLiteral("Number of channels:"), m_channelsCombo);
    layout->addLayout(form);
    auto *note = new QLabel(
        QStringLiteral("Maximum permissible errors of ISO 8655-2:2002, twice the single-channel values for "
                       "multichannel pipettes. Variable volume: test volumes at the lower limit of the useful volume "
                       "range or 10 % of the nominal volume, whichever is greater (ISO 8655-6), and at 50 % and "
                       "100 % of the nominal volume, each with the limits in \u00b5l of the nominal volume. A nominal "
                       "volume between two "
                       "rows of the standard's table takes the limits in % of the next larger row. "
                       "10 measurements per test volume."),
        this);
    note->setWordWrap(true);
    layout->addWidget(note);
    DialogParts::AddButtons(layout, this, QStringLiteral("OK"), "okButton", &TIso8655PresetFm::OkButtonClick);
}

void TIso8655PresetFm::OkButtonClick() {
    MessageService &messages = Services::messages();
    const QString text = Util::Trim(m_nominalVolumeEdit->text());
    if (text.isEmpty()) {
        messages.ShowMessage(QStringLiteral("Please enter the nominal volume."));
        return;
    }
    bool ok = false;
    const double nominal = NumberText::ParseEditable(text, &ok);
    if (!ok) {
        messages.ShowMessage(QStringLiteral("Nominal volume: Not a decimal number."));
        return;
    }
    // Index 1 is "Variable volume", the second entry added to the kind combo.
    const bool variable = m_kindCombo->currentIndex() == 1;
    double lowerLimit = 0;
    const QString lowerText = Util::Trim(m_lowerLimitEdit->text());
    // The lower limit is read only for a variable volume and only when filled in; otherwise 0 is
    // passed on.
    if (variable && !lowerText.isEmpty()) {
        lowerLimit = QLocale().toDouble(lowerText, &ok);
        if (!ok) {
            messages.ShowMessage(QStringLiteral("Lower volume limit: Not a decimal number."));
            return;
        }
        // Example: with a nominal volume of 100, a limit of 10 or 99.5 is accepted, while 0, 100
        // or 150 is refused.
        if (lowerLimit <= 0 || lowerLimit >= nominal) {
            messages.ShowMessage(QStringLiteral("The lower volume limit must be greater than 0 and less than the "
                                                "nominal volume."));
            return;
        }
    }
    // BuildPreset can refuse the inputs by throwing VolumetraError; its message is shown and the
    // dialog stays open.
    try {
        m_preset = Iso8655Limits::BuildPreset(nominal, variable, m_channelsCombo->currentText().toInt(), lowerLimit);
    } catch (const VolumetraError &error) {
        messages.ShowMessage(error.message());
        return;
    }
    accept();
}
