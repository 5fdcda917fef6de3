#include "PipetteCheckForm.h"
#include "base/NumberText.h"

#include "CheckClaim.h"
#include "CheckGrids.h"
#include "CheckRun.h"
#include "PipetteCheckLoginForm.h"
#include "base/FailureText.h"
#include "base/MessageService.h"
#include "base/Services.h"
#include "base/Util.h"
#include "base/WeighingText.h"
#include "db/dpDataModule.h"
#include "instruments/ComPort.h"
#include "widgets/RecordSetModel.h"
#include "widgets/VolumetraApplication.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Text with one or four decimals of a field of the set-up window, as the check window shows it.
QString Reformat(const QString &text, int decimals) {
    bool ok = false;
    const double value = NumberText::ParseEditable(text, &ok);
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return ok ? locale.toString(value, 'f', decimals) : QString();
}
} // namespace

TPipetteCheckFm::TPipetteCheckFm(Tdp &dp, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_dp(dp), m_port(new TComPort(this)),
      m_grids(new CheckGrids(this)) {
    setObjectName(QStringLiteral("pipetteCheckForm"));
    setWindowTitle(QStringLiteral("Pipette check"));
    // The check window's own defaults; a balance's settings replace what they name.
    m_port->Port = QStringLiteral("COM1");
    m_port->Baud = 9600;
    m_port->DataBits = 7;
    m_port->Parity = ptEVEN;
    m_port->StopBits = sbONE;
    m_port->ReceiveMode = rmTERM;
    m_port->SetTerminator(QStringLiteral("#13#10"));
    m_environmentTimer.setInterval(1000);
    connect(&m_environmentTimer, &QTimer::timeout, this, &TPipetteCheckFm::environmentTimerTimer);
    m_claimTimer.setInterval(CheckClaim::RenewSeconds * 1000);
    connect(&m_claimTimer, &QTimer::timeout, this, &TPipetteCheckFm::claimTimerTimer);
    BuildWindow();
}

TPipetteCheckFm::~TPipetteCheckFm() = default;

void TPipetteCheckFm::BuildWindow() {
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto label = [this](QFormLayout *form, const char *text, const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        // Stored names are shown as typed, never read as markup.
        l->setTextFormat(Qt::PlainText);
        form->addRow(QString::fromUtf8(text), l);
        return l;
    };
    auto *pipetteInfo = new QFormLayout;
    m_volumeLabel = label(pipetteInfo, "Maximum volume:", "volumeLabel");
    m_inventoryLabel = label(pipetteInfo, "Inventory number:", "inventoryLabel");
    m_nameLabel = label(pipetteInfo, "Name / serial number:", "nameLabel");
    m_manufacturerLabel = label(pipetteInfo, "Manufacturer:", "manufacturerLabel");
    m_methodLabel = label(pipetteInfo, "Checking method:", "methodLabel");
    m_numberLabel = label(pipetteInfo, "Check number:", "numberLabel");
    m_startLabel = label(pipetteInfo, "Check start:", "startLabel");
    m_sopLabel = label(pipetteInfo, "Standard Operating Procedure:", "sopLabel");
    m_modeLabel = label(pipetteInfo, "Balance mode:", "modeLabel");
    top->addLayout(pipetteInfo, 1);
    auto *environment = new QFormLayout;
    m_temperatureLabel = label(environment, "Room temperature: [\u00b0C]", "temperatureLabel");
    m_pressureLabel = label(environment, "Atmospheric pressure: [hPa]", "pressureLabel");
    m_humidityLabel = label(environment, "Relative humidity: [%]", "humidityLabel");
    m_factorLabel = label(environment, "Conversion factor: [\u00b5l/mg]", "factorLabel");
    m_sensorLabel = label(environment, "Environment sensor:", "sensorLabel");
    auto *status = new QHBoxLayout;
    m_lampLabel = new QLabel(this);
    m_lampLabel->setFixedSize(14, 14);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    status->addWidget(m_lampLabel);
    status->addWidget(m_statusLabel, 1);
    environment->addRow(QStringLiteral("Sensor connection status:"), status);
    top->addLayout(environment, 1);
    layout->addLayout(top);

    auto *banner =
        new QLabel(QStringLiteral("Important: Only use de-ionized or distilled water at room temperature."), this);
    banner->setStyleSheet(QStringLiteral("background: rgb(255, 255, 153); padding: 4px; font-weight: bold;"));
    layout->addWidget(banner);

    auto *progress = new QGridLayout;
    const char *titles[3] = {"Current test volume:", "Current channel:", "Current measurement:"};
    const int counts[3] = {4, 12, 20};
    for (int row = 0; row < 3; ++row) {
        progress->addWidget(new QLabel(QString::fromUtf8(titles[row]), this), row, 0);
        for (int i = 0; i < counts[row]; ++i) {
            auto *cell = new QLabel(row == 0 ? QString() : QString::number(i + 1), this);
            cell->setObjectName(QStringLiteral("cell%1_%2").arg(row).arg(i));
            cell->setAlignment(Qt::AlignCenter);
            cell->setMinimumWidth(row == 0 ? 90 : 30);
            if (row == 0)
                progress->addWidget(cell, row, 1 + i * 5, 1, 5);
            else
                progress->addWidget(cell, row, 1 + i);
            m_cells[row].append(cell);
        }
    }
    progress->setColumnStretch(21, 1);
    layout->addLayout(progress);

    auto *entry = new QHBoxLayout;
    entry->addWidget(new QLabel(QStringLiteral("Weighing value:"), this));
    m_measurementEdit = new QLineEdit(this);
    m_measurementEdit->setObjectName(QStringLiteral("measurementEdit"));
    m_measurementEdit->setMaximumWidth(200);
    m_measurementEdit->installEventFilter(this);
    entry->addWidget(m_measurementEdit);
    m_unitLabel = new QLabel(this);
    entry->addWidget(m_unitLabel);
    m_saveButton = new QPushButton(QStringLiteral("Save value"), this);
    m_saveButton->setObjectName(QStringLiteral("saveValueButton"));
    m_saveButton->setDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, &TPipetteCheckFm::SaveValueButtonClick);
    connect(m_measurementEdit, &QLineEdit::textChanged, this, [this] {
        m_saveButton->setEnabled(!Util::IsBlank(m_measurementEdit->text()) && m_measurementEdit->isEnabled());
    });
    entry->addWidget(m_saveButton);
    entry->addWidget(new QLabel(QStringLiteral("Instructions:"), this));
    m_instructionsLabel = new QLabel(this);
    m_instructionsLabel->setObjectName(QStringLiteral("instructionsLabel"));
    m_instructionsLabel->setWordWrap(true);
    entry->addWidget(m_instructionsLabel, 1);
    layout->addLayout(entry);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_grids->resultGrid());
    splitter->addWidget(m_grids->rawGrid());
    layout->addWidget(splitter, 1);

    auto *result = new QFormLayout;
    m_resultLabel = new QLabel(this);
    m_resultLabel->setObjectName(QStringLiteral("resultLabel"));
    m_resultLabel->setWordWrap(true);
    QFont bold = m_resultLabel->font();
    bold.setBold(true);
    m_resultLabel->setFont(bold);
    result->addRow(QStringLiteral("Result:"), m_resultLabel);
    // Where the uncertainty takes too much of the permissible error: shown beside the result, which
    // it does not change.
    m_uncertaintyNoteLabel = new QLabel(this);
    m_uncertaintyNoteLabel->setObjectName(QStringLiteral("uncertaintyNoteLabel"));
    m_uncertaintyNoteLabel->setWordWrap(true);
    m_uncertaintyNoteLabel->setStyleSheet(QStringLiteral("color: #b05a00;"));
    m_uncertaintyNoteLabel->hide();
    result->addRow(QString(), m_uncertaintyNoteLabel);
    m_commentEdit = new QLineEdit(this);
    m_commentEdit->setObjectName(QStringLiteral("commentEdit"));
    m_commentEdit->setMaxLength(255);
    result->addRow(QStringLiteral("Comment:"), m_commentEdit);
    layout->addLayout(result);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_finishButton = new QPushButton(QStringLiteral("Ok, show check report"), this);
    m_finishButton->setObjectName(QStringLiteral("finishButton"));
    m_finishButton->setAutoDefault(false);
    connect(m_finishButton, &QPushButton::clicked, this, &TPipetteCheckFm::FinishButtonClick);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel this check"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelCheckButton"));
    m_cancelButton->setAutoDefault(false);
    connect(m_cancelButton, &QPushButton::clicked, this, &TPipetteCheckFm::CancelCheckButtonClick);
    m_continueButton = new QPushButton(QStringLiteral("Continue this check later"), this);
    m_continueButton->setObjectName(QStringLiteral("continueLaterButton"));
    m_continueButton->setAutoDefault(false);
    connect(m_continueButton, &QPushButton::clicked, this, &TPipetteCheckFm::ContinueLaterButtonClick);
    buttons->addWidget(m_finishButton);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_continueButton);
    layout->addLayout(buttons);
    resize(1100, 800);
}

QLabel *TPipetteCheckFm::progressCell(int row, int index) const { return m_cells[row].value(index); }
QTableView *TPipetteCheckFm::channelResultGrid() const { return m_grids->resultGrid(); }
QTableView *TPipetteCheckFm::rawGrid() const { return m_grids->rawGrid(); }
RecordSetModel *TPipetteCheckFm::channelResultModel() const { return m_grids->resultModel(); }
RecordSetModel *TPipetteCheckFm::rawModel() const { return m_grids->rawModel(); }

void TPipetteCheckFm::Execute(TPipetteCheckLoginFm &setupForm) {
    // The port closes however the window ends, also when preparing it failed.
    try {
        if (FormShow(setupForm))
            exec();
    } catch (...) {
        FormClose();
        throw;
    }
    FormClose();
}

bool TPipetteCheckFm::FormShow(TPipetteCheckLoginFm &setupForm) {
    m_setupForm = &setupForm;
    const CheckSetup &setup = *setupForm.setup();
    const CheckSession &session = setup.session;
    m_measurementEdit->clear();
    m_commentEdit->clear();
    m_saveButton->setVisible(!session.BalanceConnected);
    m_saveButton->setEnabled(false); // enabled while the field holds a value
    m_run = std::make_unique<CheckRun>(m_dp.connection(), session);
    m_run->promptInWindow = session.BalanceConnected;

    m_volumeLabel->setText(setup.pipette.endVolume.isNull() ? QString()
                                                            : NumberText::General(setup.pipette.endVolume.toDouble()));
    m_inventoryLabel->setText(setup.pipette.inventoryNo);
    m_nameLabel->setText(setup.pipette.nameSerialNo);
    m_manufacturerLabel->setText(setup.pipette.manufacturer);
    m_methodLabel->setText(setup.pipette.methodName);
    m_unitLabel->setText('[' + session.BalanceUnits + ']');

    m_automatic = session.BalanceConnected;
    if (m_automatic) {
        m_modeLabel->setText(QStringLiteral("Automatic (connected on ") + session.Port + ')');
        m_measurementEdit->setEnabled(false);
        m_measurementEdit->setStyleSheet(QStringLiteral("background: rgb(238, 238, 238);"));
        m_port->Port = session.Port;
        m_port->Baud = session.Baud;
        m_port->DataBits = quint8(session.Databits);
        // Texts that match none of the known ones leave the setting as it was.
        const QStringList parities = {"NONE", "ODD", "EVEN", "MARK", "SPACE"};
        if (parities.contains(session.Parity))
            m_port->Parity = TParity(parities.indexOf(session.Parity));
        const QStringList stops = {"1", "1.5", "2"};
        if (stops.contains(session.Stopbit))
            m_port->StopBits = TStopBit(stops.indexOf(session.Stopbit));
        if (session.Receive == QLatin1String("RAW"))
            m_port->ReceiveMode = rmRAW;
        else if (session.Receive == QLatin1String("TERM"))
            m_port->ReceiveMode = rmTERM;
        try {
            m_port->Open();
            m_port->SetRTS(true);
            m_port->SetDTR(true);
        } catch (const VolumetraError &error) {
            Services::messages().ShowMessage(FailureText::Explain(QString::fromLatin1(error.className()) +
                                                                  QStringLiteral(": ") + error.message()));
            return false;
        }
        m_port->ReceiveCallBack = [this](const QString &data) { ComPort1ReceiveCallBack(data); };
    } else {
        m_modeLabel->setText(QStringLiteral("Manual (not connected)"));
        m_measurementEdit->setEnabled(true);
        m_measurementEdit->setStyleSheet(QStringLiteral("background: white;"));
    }
    m_run->Start();
    m_numberLabel->setText(QString::number(m_run->checkNumber));
    m_startLabel->setText(QLocale().toString(m_run->checkStart, QLocale::ShortFormat));
    m_sopLabel->setText(m_run->sopText);
    environmentTimerTimer();
    m_environmentTimer.start();
    m_claimTimer.start();
    UpdateCurrentMeasurementIndication();
    UpdateEntry();
    m_grids->Load(*m_run);
    UpdateResultSection();
    if (!m_automatic)
        m_measurementEdit->setFocus();
    return true;
}

void TPipetteCheckFm::FormClose() {
    StopBalance();
    m_run.reset();
}

void TPipetteCheckFm::StopBalance() {
    m_environmentTimer.stop();
    m_claimTimer.stop();
    m_port->ReceiveCallBack = nullptr;
    m_port->Close();
    try {
        // A check left in progress is free for any workstation again.
        if (m_run)
            m_run->ReleaseClaim();
    } catch (const std::exception &error) {
        // Not given free, it frees itself when its lease runs out.
        Services::messages().ShowError(VolumetraApplication::ErrorText(error));
    }
    m_run.reset();
}

void TPipetteCheckFm::done(int result) {
    // A balance that keeps printing must not raise messages over the report that follows.
    StopBalance();
    QDialog::done(result);
}

void TPipetteCheckFm::claimTimerTimer() {
    try {
        if (m_run && !m_run->RenewClaim())
            UpdateResultSection();
        m_claimFailureShown = false;
    } catch (const std::exception &error) {
        // A database server that is away stays away for a while: said once until a renewal works
        // again, and never a second box over the first one.
        if (m_claimFailureShown)
            return;
        // Never a second box over one already open (a failed weighing's, say): said at a later
        // renewal that fails with no box open.
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != this)
            return;
        m_claimFailureShown = true;
        m_claimTimer.stop();
        Services::messages().ShowError(VolumetraApplication::ErrorText(error));
        if (m_run)
            m_claimTimer.start();
    }
}

void TPipetteCheckFm::environmentTimerTimer() {
    if (!m_setupForm)
        return;
    m_sensorLabel->setText(m_setupForm->sensorNameLabel()->text());
    m_statusLabel->setText(m_setupForm->statusLabel()->text());
    m_statusLabel->setStyleSheet(m_setupForm->statusLabel()->styleSheet());
    m_lampLabel->setStyleSheet(m_setupForm->lampLabel()->styleSheet());
    m_lampLabel->setVisible(!m_setupForm->lampLabel()->isHidden());
    m_temperatureLabel->setText(Reformat(m_setupForm->temperatureEdit()->text(), 1));
    m_pressureLabel->setText(Reformat(m_setupForm->pressureEdit()->text(), 1));
    m_humidityLabel->setText(Reformat(m_setupForm->humidityEdit()->text(), 1));
    m_factorLabel->setText(QLocale().toString(m_setupForm->setup()->session.ConversionFactor, 'f', 4));
}

void TPipetteCheckFm::ComPort1ReceiveCallBack(const QString &data) {
    if (!m_run)
        return;
    MessageService &messages = Services::messages();
    const QString refusal = WeighingText::ReceivedTextRefusal(data);
    if (!refusal.isEmpty()) {
        messages.ShowMessage(refusal);
        return;
    }
    if (!WeighingText::IsReceivedWeighing(data))
        return;
    const TComPort::Arrival arrival = m_port->LastArrival();
    // A line printed while a message was open was printed before the operator read it: it may
    // belong to the channel before, so it is not booked.
    if (arrival.whileHandling) {
        messages.ShowMessage(QStringLiteral("The balance sent '%1' while a message was open; it was not taken. "
                                            "Print the weighing again.")
                                 .arg(Util::Trim(data)));
        return;
    }
    m_measurementEdit->setText(data);
    SaveMeasurement(arrival.at);
}

void TPipetteCheckFm::SaveValueButtonClick() { SaveMeasurement(); }

bool TPipetteCheckFm::eventFilter(QObject *watched, QEvent *event) {
    // Enter in the weighing field saves once, whether or not "Save value" can take it.
    if (watched == m_measurementEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            SaveMeasurement();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TPipetteCheckFm::SaveMeasurement(const QDateTime &arrivedAt) {
    if (!m_run)
        return;
    // The window shows the saved weighing before the messages that follow it.
    if (!m_run->SaveMeasurement(m_measurementEdit->text(), [this] { AfterSave(); }, arrivedAt) && m_run &&
        m_run->claimLost)
        UpdateResultSection();
}

void TPipetteCheckFm::UpdateEntry() {
    if (m_run->finished) {
        m_measurementEdit->setEnabled(false);
        m_measurementEdit->setText(QStringLiteral("Finished"));
        m_saveButton->setEnabled(false);
    } else if (!m_automatic) {
        m_measurementEdit->clear();
        m_measurementEdit->setFocus();
    }
}

void TPipetteCheckFm::AfterSave() {
    UpdateCurrentMeasurementIndication();
    UpdateEntry();
    m_grids->ShowSaved(*m_run);
    UpdateResultSection();
}

void TPipetteCheckFm::UpdateCurrentMeasurementIndication() {
    const CheckRun &r = *m_run;
    const int current[3] = {r.v, r.k, r.m};
    const int visible[3] = {r.V, r.K, r.N};
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; i < m_cells[row].size(); ++i) {
            QLabel *cell = m_cells[row][i];
            if (row == 0 && i < 4)
                cell->setText(NumberText::Plain(r.volume[i], 0) + QStringLiteral(" \u00b5l"));
            cell->setVisible(i < visible[row]);
            cell->setStyleSheet(i == current[row] ? QStringLiteral("background: rgb(189, 211, 239);")
                                                  : QStringLiteral("background: rgb(204, 204, 204);"));
        }
    }
    m_instructionsLabel->setText(r.Instructions(m_automatic));
    // "Next channel" or "Next test volume" stands out until the next weighing is stored.
    m_instructionsLabel->setStyleSheet(r.prompt.isEmpty() ? QString()
                                                          : QStringLiteral("background: rgb(255, 255, 153); "
                                                                           "font-weight: bold; padding: 2px;"));
}

void TPipetteCheckFm::UpdateResultSection() {
    const CheckRun::Result result = m_run->ResultText();
    m_resultLabel->setText(result.text);
    m_resultLabel->setStyleSheet(QStringLiteral("color: %1;").arg(result.colour.name()));
    m_uncertaintyNoteLabel->setText(result.note);
    m_uncertaintyNoteLabel->setVisible(!result.note.isEmpty());
    m_finishButton->setEnabled(m_run->CanFinish());
    m_continueButton->setEnabled(m_run->CanContinueLater());
    m_cancelButton->setEnabled(m_run->CanCancel());
    if (m_run->finished)
        m_finishButton->setFocus();
}

void TPipetteCheckFm::FinishButtonClick() {
    if (!m_run || !m_run->finished)
        return;
    m_run->Finish(m_commentEdit->text());
    const int pipetteId = m_setupForm->setup()->session.PipetteId;
    const int checkId = m_setupForm->setup()->session.CheckId;
    accept();
    if (ShowCheckReport)
        ShowCheckReport(pipetteId, checkId);
}

void TPipetteCheckFm::ContinueLaterButtonClick() {
    if (m_run && m_run->ContinueLater())
        accept();
}

void TPipetteCheckFm::CancelCheckButtonClick() {
    if (m_run && !m_run->finished && m_run->CancelCheck(m_commentEdit->text()))
        QDialog::reject();
}

bool TPipetteCheckFm::AskHowToLeave() {
    // A finished check, or one another workstation has taken over, has nothing left to decide.
    if (!m_run || m_run->finished || m_run->claimLost)
        return true;
    // Escape and the window's close button ask; pressing Enter again keeps the work.
    const int choice = Services::messages().AskChoice(
        QStringLiteral("Continue later or cancel?\n\nContinue later keeps every weighing, to go on with this check "
                       "later. Cancel this check ends it for good (a comment is needed once something was weighed)."),
        {QStringLiteral("Continue later"), QStringLiteral("Cancel this check"), QStringLiteral("Back to the check")},
        0);
    if (choice == 0)
        ContinueLaterButtonClick();
    else if (choice == 1)
        CancelCheckButtonClick();
    return false;
}

void TPipetteCheckFm::reject() {
    if (AskHowToLeave())
        done(QDialog::Rejected);
}

void TPipetteCheckFm::closeEvent(QCloseEvent *event) {
    // The window closes through its buttons' decisions; closing it otherwise asks the same way.
    event->ignore();
    if (isVisible() && AskHowToLeave())
        done(QDialog::Rejected);
}
