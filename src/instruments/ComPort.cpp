#include "ComPort.h"

TComPort::TComPort(QObject *parent) : QObject(parent), m_port(new QSerialPort(this)) {
    m_modemTimer.setInterval(100);
    connect(&m_modemTimer, &QTimer::timeout, this, &TComPort::PollModemLines);
    connect(m_port, &QSerialPort::readyRead, this, &TComPort::ReceiveData);
    connect(m_port, &QSerialPort::errorOccurred, this, &TComPort::PortError);
}

TComPort::~TComPort() {
    ReceiveCallBack = nullptr;
    OnPortClose = nullptr;
    Close();
}

QString TComPort::Terminator() const {
    QString text;
    for (const char c : m_terminator)
        text += '#' + QString::number(uchar(c));
    return text;
}

void TComPort::SetTerminator(const QString &text) {
    QByteArray bytes;
    const QStringList pieces = text.mid(1).split('#');
    for (const QString &piece : pieces) {
        if (piece.isEmpty() && pieces.size() == 1)
            break;
        bool ok = false;
        const int code = piece.toInt(&ok);
        if (!ok) {
            m_terminator = QByteArray("\r\n");
            throw EComError(QStringLiteral("Illegal terminator string.\nformat : #<asciicode>#<asciicode>#<...>\n"
                                           "example: #13#10"));
        }
        bytes.append(char(code));
    }
    if (bytes.isEmpty())
        throw EComError(QStringLiteral("Terminator string cannot be empty!"));
    m_terminator = bytes;
}

void TComPort::Open() {
    if (m_open)
        return;
    m_port->setPortName(Port);
    if (!m_port->open(QIODevice::ReadWrite)) {
        const QString reason = m_port->errorString();
        m_port->clearError();
        throw EComError(QStringLiteral("TCOMPORT : cannot open ") + Port + '\n' + reason);
    }
    // Settings the driver refuses do not stop the opening: the port runs with what it accepted.
    m_port->setBaudRate(Baud);
    m_port->setDataBits(QSerialPort::DataBits(std::clamp<int>(DataBits, 5, 8)));
    static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                   QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                   QSerialPort::SpaceParity};
    m_port->setParity(parities[Parity]);
    static const QSerialPort::StopBits stops[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                  QSerialPort::TwoStop};
    m_port->setStopBits(stops[StopBits]);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    m_port->clear();
    // DTR and RTS start dropped; the owner raises them. Refusals are not errors.
    m_port->setDataTerminalReady(false);
    m_port->setRequestToSend(false);
    m_port->clearError();
    m_open = true;
    m_lastLines = m_port->pinoutSignals();
    m_modemLinesReadable = m_port->error() == QSerialPort::NoError;
    m_port->clearError();
    if (m_modemLinesReadable)
        m_modemTimer.start();
    if (OnPortOpen)
        OnPortOpen();
}

void TComPort::Close() {
    if (!m_open)
        return;
    m_open = false;
    m_modemTimer.stop();
    m_port->close();
    if (OnPortClose)
        OnPortClose();
}

void TComPort::SetRTS(bool on) {
    if (!m_open)
        return;
    m_port->setRequestToSend(on);
    m_port->clearError();
}

void TComPort::SetDTR(bool on) {
    if (!m_open)
        return;
    m_port->setDataTerminalReady(on);
    m_port->clearError();
}

void TComPort::SendText(const QString &text) {
    if (!m_open)
        return;
    m_port->write(text.toLatin1());
}

void TComPort::ReceiveData() {
    const QByteArray bytes = m_port->readAll();
    if (!m_open || !ReceiveCallBack)
        return;
    if (ReceiveMode == rmRAW) {
        ReceiveCallBack(BytesToText(bytes));
        return;
    }
    m_buffer.append(bytes);
    // One message per port event: a second complete message waits for the next one.
    const qsizetype end = m_buffer.indexOf(m_terminator);
    if (end < 0)
        return;
    const QByteArray message = m_buffer.left(end + m_terminator.size());
    m_buffer.remove(0, message.size());
    ReceiveCallBack(BytesToText(message));
}

void TComPort::PollModemLines() {
    if (!m_open)
        return;
    const QSerialPort::PinoutSignals lines = m_port->pinoutSignals();
    if (m_port->error() != QSerialPort::NoError) {
        m_port->clearError();
        return;
    }
    const QSerialPort::PinoutSignals changed = lines ^ m_lastLines;
    m_lastLines = lines;
    const struct {
        QSerialPort::PinoutSignal line;
        std::function<void(bool)> TComPort::*handler;
    } order[] = {{QSerialPort::ClearToSendSignal, &TComPort::OnCTSChanged},
                 {QSerialPort::DataSetReadySignal, &TComPort::OnDSRChanged},
                 {QSerialPort::DataCarrierDetectSignal, &TComPort::OnRLSDChanged},
                 {QSerialPort::RingIndicatorSignal, &TComPort::OnRingChanged}};
    for (const auto &o : order) {
        if ((changed & o.line) && (this->*o.handler) && m_open)
            (this->*o.handler)(bool(lines & o.line));
    }
}

void TComPort::PortError(QSerialPort::SerialPortError error) {
    // Line and device errors while the port is open; refused modem-line calls are no errors.
    if (!m_open ||
        (error != QSerialPort::ReadError && error != QSerialPort::ResourceError && error != QSerialPort::WriteError))
        return;
    if (OnError)
        OnError();
}
