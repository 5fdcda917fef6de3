#include "SerialPortTestForm.h"

#include "ComPort.h"
#include "widgets/DialogParts.h"

#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSerialPortInfo>

const QStringList TSerialPortTestFm::BaudRates = {"110",   "300",   "1200",   "2400",   "4800",   "9600",  "19200",
                                                  "38400", "57600", "115200", "230400", "460800", "911600"};
const QStringList TSerialPortTestFm::DataBits = {"4", "5", "6", "7", "8"};

namespace {
const QColor kGrey(128, 128, 128);
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);
const char *const kLamps[][2] = {
    {"openLamp", "Open"},
    {"carrierLamp", "Carrier detect"},
    {"ctsLamp", "Clear To Send (CTS)"},
    {"dsrLamp", "Data Set Ready (DSR)"},
    {"ringLamp", "Ring"},
    {"errorLamp", "Error (usually this indicates an incorrect baud rate or parity setting)"}};
} // namespace

TSerialPortTestFm::TSerialPortTestFm(QWidget *parent) : QDialog(parent), m_port(new TComPort(this)) {
    setObjectName(QStringLiteral("serialPortTestForm"));
    setWindowTitle(QStringLiteral("Serial port settings"));
    m_port->Port = QStringLiteral("COM1");
    m_port->Baud = 9600;
    m_port->DataBits = 8;
    m_port->Parity = ptNONE;
    m_port->StopBits = sbONE;
    m_port->ReceiveMode = rmTERM;
    m_port->SetTerminator(QStringLiteral("#13#10"));

    auto *layout = new QVBoxLayout(this);
    auto *columns = new QHBoxLayout;
    auto *left = new QGridLayout;
    int row = 0;
    auto choice = [this, left, &row](const char *label, const char *name, const QStringList &items, const char *hint) {
        left->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        auto *combo = new QComboBox(this);
        combo->setObjectName(QLatin1String(name));
        combo->addItems(items);
        left->addWidget(combo, row, 1);
        left->addWidget(new QLabel(QString::fromUtf8(hint), this), row, 2);
        ++row;
        return combo;
    };
    // The platform's serial devices are offered; any other device can be typed.
    QStringList ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports << info.systemLocation();
    m_portCombo = choice("COM Port:", "portCombo", ports, "");
    m_portCombo->setEditable(true);
    m_portCombo->setMinimumWidth(180);
    m_baudCombo = choice("Baud rate:", "baudCombo", BaudRates, "Typically 9600");
    m_databitsCombo = choice("Data bits:", "databitsCombo", DataBits, "Typically 7 (sometimes 8)");
    m_parityCombo =
        choice("Parity:", "parityCombo", {"EVEN", "NONE", "MARK", "ODD", "SPACE"}, "Typically NONE, ODD or EVEN");
    m_stopbitCombo = choice("Stop bits:", "stopbitCombo", {"1", "1.5", "2"}, "Typically 1");
    m_receiveCombo = choice("Receive mode:", "receiveCombo", {"RAW", "TERM"}, "Start testing with RAW");
    left->addWidget(new QLabel(QStringLiteral("Port status:"), this), row++, 0);
    for (const auto &l : kLamps) {
        auto *lamp = new QLabel(this);
        lamp->setObjectName(QLatin1String(l[0]));
        lamp->setFixedSize(14, 14);
        left->addWidget(lamp, row, 0, Qt::AlignRight);
        left->addWidget(new QLabel(QString::fromUtf8(l[1]), this), row, 1, 1, 2);
        ++row;
    }
    const struct {
        const char *label, *set, *clear;
    } lines[] = {{"Request To Send (RTS):", "rtsSetButton", "rtsClearButton"},
                 {"Data Terminal Ready (DTR):", "dtrSetButton", "dtrClearButton"}};
    for (const auto &l : lines) {
        left->addWidget(new QLabel(QString::fromUtf8(l.label), this), row, 0);
        auto *buttons = new QHBoxLayout;
        auto *set = new QPushButton(QStringLiteral("Set"), this);
        set->setObjectName(QLatin1String(l.set));
        auto *clear = new QPushButton(QStringLiteral("Clear"), this);
        clear->setObjectName(QLatin1String(l.clear));
        set->setAutoDefault(false);
        clear->setAutoDefault(false);
        buttons->addWidget(set);
        buttons->addWidget(clear);
        left->addLayout(buttons, row, 1);
        ++row;
    }
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setStyleSheet(QStringLiteral("color: red;"));
    m_errorLabel->setWordWrap(true);
    left->addWidget(m_errorLabel, row++, 0, 1, 3);
    left->setRowStretch(row, 1);
    columns->addLayout(left);

    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Received data (press the print button on the balance):"), this));
    m_received = new QPlainTextEdit(this);
    m_received->setObjectName(QStringLiteral("receivedText"));
    m_received->setReadOnly(true);
    m_received->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    right->addWidget(m_received, 1);
    auto *send = new QHBoxLayout;
    m_sendEdit = new QLineEdit(this);
    m_sendEdit->setObjectName(QStringLiteral("sendEdit"));
    send->addWidget(m_sendEdit, 1);
    auto *sendButton = new QPushButton(QStringLiteral("Send"), this);
    sendButton->setObjectName(QStringLiteral("sendButton"));
    sendButton->setAutoDefault(false);
    send->addWidget(sendButton);
    right->addLayout(send);
    columns->addLayout(right, 1);
    layout->addLayout(columns);
    DialogParts::AddButtons(layout, this, QStringLiteral("OK"), "okButton", &QDialog::accept);

    connect(sendButton, &QPushButton::clicked, this, &TSerialPortTestFm::SendButtonClick);
    // Enter in the send field sends; it never closes the tester as OK.
    m_sendEdit->installEventFilter(this);
    for (QComboBox *combo : {m_baudCombo, m_databitsCombo, m_parityCombo, m_stopbitCombo, m_receiveCombo})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] {
            if (!m_filling)
                HandleSettingsChange();
        });
    connect(m_portCombo, &QComboBox::currentTextChanged, this, [this] {
        if (!m_filling)
            HandleSettingsChange();
    });
    connect(button("rtsSetButton"), &QPushButton::clicked, this, [this] {
        m_port->SetRTS(true);
        button("rtsSetButton")->setEnabled(false);
        button("rtsClearButton")->setEnabled(true);
    });
    connect(button("rtsClearButton"), &QPushButton::clicked, this, [this] {
        m_port->SetRTS(false);
        button("rtsSetButton")->setEnabled(true);
        button("rtsClearButton")->setEnabled(false);
    });
    connect(button("dtrSetButton"), &QPushButton::clicked, this, [this] {
        m_port->SetDTR(true);
        button("dtrSetButton")->setEnabled(false);
        button("dtrClearButton")->setEnabled(true);
    });
    connect(button("dtrClearButton"), &QPushButton::clicked, this, [this] {
        m_port->SetDTR(false);
        button("dtrSetButton")->setEnabled(true);
        button("dtrClearButton")->setEnabled(false);
    });

    m_port->OnPortOpen = [this] {
        SetLamp("openLamp", kGreen);
        SetLineButtons(true, true);
    };
    m_port->OnPortClose = [this] { ResetStatus(); };
    m_port->ReceiveCallBack = [this](const QString &data) { m_received->appendPlainText(data); };
    m_port->OnCTSChanged = [this](bool on) { SetLamp("ctsLamp", on ? kGreen : kGrey); };
    m_port->OnDSRChanged = [this](bool on) { SetLamp("dsrLamp", on ? kGreen : kGrey); };
    m_port->OnRingChanged = [this](bool on) { SetLamp("ringLamp", on ? kGreen : kGrey); };
    m_port->OnRLSDChanged = [this](bool on) { SetLamp("carrierLamp", on ? kGreen : kGrey); };
    m_port->OnError = [this] { SetLamp("errorLamp", kRed); };
    resize(980, 520);
}

TSerialPortTestFm::~TSerialPortTestFm() { m_port->OnPortClose = nullptr; }

QLabel *TSerialPortTestFm::lamp(const char *name) const { return findChild<QLabel *>(QLatin1String(name)); }

QPushButton *TSerialPortTestFm::button(const char *name) const { return findChild<QPushButton *>(QLatin1String(name)); }

void TSerialPortTestFm::SetLamp(const char *name, const QColor &colour) {
    if (QLabel *l = lamp(name))
        l->setStyleSheet(QStringLiteral("background: %1; border-radius: 7px;").arg(colour.name()));
}

void TSerialPortTestFm::SetLineButtons(bool rtsOn, bool dtrOn) {
    button("rtsSetButton")->setEnabled(!rtsOn);
    button("rtsClearButton")->setEnabled(rtsOn);
    button("dtrSetButton")->setEnabled(!dtrOn);
    button("dtrClearButton")->setEnabled(dtrOn);
}

void TSerialPortTestFm::ResetStatus() {
    m_errorLabel->hide();
    m_errorLabel->clear();
    for (const auto &l : kLamps)
        SetLamp(l[0], kGrey);
    for (const char *name : {"rtsSetButton", "rtsClearButton", "dtrSetButton", "dtrClearButton"})
        button(name)->setEnabled(false);
    m_received->clear();
}

std::optional<TSerialPortTestFm::Settings> TSerialPortTestFm::Execute(const Settings &settings) {
    FormShow(settings);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return CurrentSettings();
}

void TSerialPortTestFm::FormShow(const Settings &s) {
    m_filling = true;
    m_portCombo->setEditText(s.port);
    // Each list entry is selected by its text, ignoring case; none when nothing matches.
    const auto select = [](QComboBox *combo, const QString &text) {
        combo->setCurrentIndex(combo->findText(text, Qt::MatchFixedString));
    };
    m_requested = s;
    select(m_baudCombo, s.baud.toUpper());
    select(m_databitsCombo, s.databits.toUpper());
    select(m_parityCombo, s.parity.toUpper());
    select(m_stopbitCombo, s.stopbit.toUpper());
    select(m_receiveCombo, s.receive.toUpper());
    m_filling = false;
    HandleSettingsChange();
}

TSerialPortTestFm::Settings TSerialPortTestFm::CurrentSettings() const {
    return {m_portCombo->currentText(),   m_baudCombo->currentText(),    m_databitsCombo->currentText(),
            m_parityCombo->currentText(), m_stopbitCombo->currentText(), m_receiveCombo->currentText()};
}

void TSerialPortTestFm::HandleSettingsChange() {
    ResetStatus();
    const Settings s = CurrentSettings();
    m_port->Port = s.port.trimmed();
    m_port->Baud = s.baud.toInt();
    m_port->DataBits = quint8(s.databits.toInt());
    const QStringList parities = {"NONE", "ODD", "EVEN", "MARK", "SPACE"};
    const qsizetype parity = parities.indexOf(s.parity.toUpper());
    if (parity >= 0)
        m_port->Parity = TParity(parity);
    if (s.stopbit == QLatin1String("1"))
        m_port->StopBits = sbONE;
    else if (s.stopbit == QLatin1String("1.5"))
        m_port->StopBits = sbONE5;
    else if (s.stopbit == QLatin1String("2"))
        m_port->StopBits = snTWO;
    if (s.receive.compare(QLatin1String("RAW"), Qt::CaseInsensitive) == 0)
        m_port->ReceiveMode = rmRAW;
    else if (s.receive.compare(QLatin1String("TERM"), Qt::CaseInsensitive) == 0)
        m_port->ReceiveMode = rmTERM;
    if (s.port.trimmed().isEmpty())
        return;
    // A setting that is none of the list's would open the port at whatever the driver had last.
    // Named as the balance has it when the list could not show it.
    const QString baud = s.baud.isEmpty() ? m_requested.baud : s.baud;
    const QString databits = s.databits.isEmpty() ? m_requested.databits : s.databits;
    const QString refused = !BaudRates.contains(s.baud)      ? QStringLiteral("baud rate '%1'").arg(baud)
                            : !DataBits.contains(s.databits) ? QStringLiteral("data bits '%1'").arg(databits)
                                                             : QString();
    if (!refused.isEmpty()) {
        m_port->Close();
        m_errorLabel->setText(QStringLiteral("The %1 is not one of the list's, so the port stays closed. Choose the "
                                             "balance's setting from the list.")
                                  .arg(refused));
        m_errorLabel->show();
        return;
    }
    try {
        m_port->Close();
        m_port->Open();
        m_port->SetRTS(true);
        m_port->SetDTR(true);
        SetLamp("openLamp", kGreen);
    } catch (const VolumetraError &error) {
        m_port->Close();
        m_errorLabel->setText(QString::fromLatin1(error.className()) + QStringLiteral(": ") + error.message());
        m_errorLabel->show();
    }
}

bool TSerialPortTestFm::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_sendEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            SendButtonClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TSerialPortTestFm::SendButtonClick() { m_port->SendText(m_sendEdit->text() + QStringLiteral("\r\n")); }

void TSerialPortTestFm::done(int result) {
    m_port->Close();
    QDialog::done(result);
}
