// "Serial port settings": tries serial settings live against a balance. Every change reopens the
// port; lamps show the port and its modem lines; what the balance sends appears as it arrives.
#pragma once

#include <QDialog>
#include <QStringList>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TComPort;

class TSerialPortTestFm : public QDialog {
    Q_OBJECT
public:
    struct Settings {
        QString port, baud, databits, parity, stopbit, receive;
    };
    static const QStringList BaudRates;
    static const QStringList DataBits;

    explicit TSerialPortTestFm(QWidget *parent = nullptr);
    ~TSerialPortTestFm() override;

    // Opens with the balance's settings; the settings chosen when closed with OK.
    std::optional<Settings> Execute(const Settings &settings);
    void FormShow(const Settings &settings);
    Settings CurrentSettings() const;
    void HandleSettingsChange();
    void SendButtonClick();

    TComPort *port() const { return m_port; }
    QComboBox *portCombo() const { return m_portCombo; }
    QComboBox *baudCombo() const { return m_baudCombo; }
    QComboBox *databitsCombo() const { return m_databitsCombo; }
    QComboBox *parityCombo() const { return m_parityCombo; }
    QComboBox *stopbitCombo() const { return m_stopbitCombo; }
    QComboBox *receiveCombo() const { return m_receiveCombo; }
    QPlainTextEdit *receivedText() const { return m_received; }
    QLineEdit *sendEdit() const { return m_sendEdit; }
    QLabel *errorLabel() const { return m_errorLabel; }
    QLabel *lamp(const char *name) const;
    QPushButton *button(const char *name) const;

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The settings the tester was opened with.
    Settings m_requested;
    void ResetStatus();
    void SetLamp(const char *name, const QColor &colour);
    void SetLineButtons(bool rtsOn, bool dtrOn);

    TComPort *m_port;
    bool m_filling = false;
    QComboBox *m_portCombo, *m_baudCombo, *m_databitsCombo, *m_parityCombo, *m_stopbitCombo, *m_receiveCombo;
    QPlainTextEdit *m_received;
    QLineEdit *m_sendEdit;
    QLabel *m_errorLabel;
};
