#include "ComPort.h"

#include "base/Clock.h"
#include "base/Services.h"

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
    // Nothing received before this opening may become a message of the new owner: the driver's
    // queues are emptied and so is the buffer of an unfinished message.
    m_port->clear();
    m_buffer.clear();
    m_chunks.clear();
    // DTR and RTS start dropped; the owner raises them. Refusals are not errors.
    m_port->setDataTerminalReady(false);
    m_port->setRequestToSend(false);
    m_port->clearError();
    m_open = true;
    m_lastLines = m_port->pinoutSignals();
    m_modemLinesReadable = m_port->error() == QSerialPort::NoError;
    m_port->clearError();
    // Errors counted before this opening are not this opening's.
    m_lineErrorsReadable = m_lineErrors && m_lineErrors->Read(m_port->handle(), m_lineErrorCount);
    if (m_modemLinesReadable || m_lineErrorsReadable)
        m_modemTimer.start();
    if (OnPortOpen)
        Notify(OnPortOpen);
}

void TComPort::Close() {
    if (!m_open)
        return;
    m_open = false;
    m_modemTimer.stop();
    m_port->close();
    if (OnPortClose)
        Notify(OnPortClose);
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

template <typename Handler> void TComPort::Notify(Handler &&handler) {
    try {
        handler();
    } catch (const std::exception &error) {
        Services::handleError(error);
    } catch (...) {
        Services::handleError(std::runtime_error("Unknown error in a serial port handler."));
    }
}

void TComPort::ReceiveData() {
    // Bytes are read as they come, each chunk stamped with its arrival. A handler that shows a
    // modal message runs a nested event loop, in which the port collects what arrives without
    // saying so; that is read once the handler returns, marked as arrived while it ran, and handed
    // over by the delivery already under way.
    if (m_delivering)
        return;
    TakeReceived(false);
    m_delivering = true;
    DeliverReceived();
    m_delivering = false;
}

void TComPort::TakeReceived(bool whileHandling) {
    const QByteArray bytes = m_port->readAll();
    if (!bytes.isEmpty())
        m_chunks.append({bytes, {Services::clock().now(), whileHandling}});
}

void TComPort::DeliverReceived() {
    // Every complete message is delivered, one at a time and in order, each as soon as the
    // handler of the one before has returned; none waits for the balance to send again.
    bool handled = false;
    while (m_open) {
        if (handled)
            TakeReceived(true);
        if (!ReceiveCallBack) {
            m_chunks.clear();
            return;
        }
        QByteArray message;
        if (ReceiveMode == rmRAW) {
            if (m_chunks.isEmpty())
                return;
            const Chunk chunk = m_chunks.takeFirst();
            message = chunk.bytes;
            m_arrival = chunk.arrival;
        } else {
            const qsizetype end = m_buffer.indexOf(m_terminator);
            if (end < 0) {
                if (m_chunks.isEmpty())
                    return;
                const Chunk chunk = m_chunks.takeFirst();
                m_buffer.append(chunk.bytes);
                m_bufferArrival = chunk.arrival;
                continue;
            }
            message = m_buffer.left(end + m_terminator.size());
            m_buffer.remove(0, message.size());
            m_arrival = m_bufferArrival;
        }
        // A copy: the handler may replace or clear the owner's callback while it runs.
        const std::function<void(const QString &)> callback = ReceiveCallBack;
        const QString text = BytesToText(message);
        Notify([&] { callback(text); });
        handled = true;
    }
}

void TComPort::PollLineErrors() {
    quint64 count = 0;
    if (!m_open || !m_lineErrorsReadable || !m_lineErrors->Read(m_port->handle(), count) || count == m_lineErrorCount)
        return;
    m_lineErrorCount = count;
    if (OnError)
        Notify(OnError);
}

void TComPort::PollModemLines() {
    PollLineErrors();
    if (!m_open || !m_modemLinesReadable)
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
            Notify([&] { (this->*o.handler)(bool(lines & o.line)); });
    }
}

void TComPort::PortError(QSerialPort::SerialPortError error) {
    // Line and device errors while the port is open; refused modem-line calls are no errors.
    if (!m_open ||
        (error != QSerialPort::ReadError && error != QSerialPort::ResourceError && error != QSerialPort::WriteError))
        return;
    if (OnError)
        Notify(OnError);
}
