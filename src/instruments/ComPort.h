// The serial link to a balance: opens a port exclusively in raw 8-bit mode without flow control
// and hands received text to its owner, whole ("rmRAW") or cut at a terminator ("rmTERM"). Modem
// line changes and the driver's line-error counts are polled while the port is open. Everything is
// delivered on the main thread, one notification at a time; an error raised by an owner's handler
// goes to the application's error handler and never into Qt's signal machinery, so the port keeps
// delivering.
#pragma once

#include "LineErrorCounter.h"
#include "base/VolumetraError.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QTimer>
#include <functional>
#include <memory>

enum TParity { ptNONE, ptODD, ptEVEN, ptMARK, ptSPACE };
enum TStopBit { sbONE, sbONE5, snTWO };
enum TReceiveMode { rmRAW, rmTERM };

class EComError : public VolumetraError {
public:
    explicit EComError(const QString &message) : VolumetraError(message, "EComError") {}
};

class TComPort : public QObject {
    Q_OBJECT
public:
    explicit TComPort(QObject *parent = nullptr);
    ~TComPort() override;

    QString Port = QStringLiteral("COM1");
    int Baud = 9600;
    quint8 DataBits = 8;
    TParity Parity = ptNONE;
    TStopBit StopBits = sbONE;
    int WinQSizeIn = 8192;
    int WinQSizeOut = 8192;
    TReceiveMode ReceiveMode = rmTERM;

    QString Terminator() const;
    // The form "#13#10": a '#' before the decimal code of each byte. Raises EComError for a piece
    // that is no number (the terminator then falls back to CR LF) or when no byte results.
    void SetTerminator(const QString &text);

    std::function<void()> OnPortOpen;
    std::function<void()> OnPortClose;
    std::function<void(const QString &data)> ReceiveCallBack;
    std::function<void(bool status)> OnCTSChanged;
    std::function<void(bool status)> OnDSRChanged;
    std::function<void(bool status)> OnRingChanged;
    std::function<void(bool status)> OnRLSDChanged;
    std::function<void()> OnError;

    // Opening an open port and closing a closed one do nothing.
    void Open();
    void Close();
    bool IsOpen() const { return m_open; }
    // Raise or drop a modem line; a device that refuses (pseudo-terminals, some USB adapters) is
    // not an error. Nothing happens while the port is closed.
    void SetRTS(bool on);
    void SetDTR(bool on);
    void SendText(const QString &text);

    // Where line errors are counted; the platform's driver unless a test gives its own.
    void SetLineErrorCounter(std::unique_ptr<LineErrorCounter> counter) { m_lineErrors = std::move(counter); }

    // When the message being delivered arrived (the chunk that completed it), and whether it
    // arrived while an owner's handler was still running (a message box or question open from
    // it): valid inside ReceiveCallBack.
    struct Arrival {
        QDateTime at;
        bool whileHandling = false;
    };
    const Arrival &LastArrival() const { return m_arrival; }

    // The text of received bytes: one character per byte.
    static QString BytesToText(const QByteArray &bytes) { return QString::fromLatin1(bytes); }

private:
    void ReceiveData();
    void DeliverReceived();
    // Reads what the port has collected into a chunk of its own.
    void TakeReceived(bool whileHandling);
    // Runs an owner's handler at the boundary: whatever it raises is reported, not passed on.
    template <typename Handler> void Notify(Handler &&handler);
    void PollModemLines();
    void PollLineErrors();
    void PortError(QSerialPort::SerialPortError error);

    QSerialPort *m_port;
    QTimer m_modemTimer;
    bool m_open = false;
    bool m_modemLinesReadable = false;
    std::unique_ptr<LineErrorCounter> m_lineErrors = LineErrorCounter::Native();
    bool m_lineErrorsReadable = false;
    quint64 m_lineErrorCount = 0;
    QSerialPort::PinoutSignals m_lastLines;
    QByteArray m_terminator = QByteArray("\r\n");
    QByteArray m_buffer;
    // Read but not yet delivered, each chunk with its arrival.
    struct Chunk {
        QByteArray bytes;
        Arrival arrival;
    };
    QList<Chunk> m_chunks;
    Arrival m_bufferArrival;
    Arrival m_arrival;
    bool m_delivering = false;
};
