// A pseudo-terminal for serial-link tests: the program opens devicePath(), the test plays the
// balance on the other side.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    QString devicePath() const { return m_path; }
    // Writes bytes as the balance would send them.
    void send(const QByteArray &bytes);
    // Bytes the program wrote to the balance, waiting up to the given time for the first.
    QByteArray received(int waitMs = 1000);

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};

// Runs the event loop until the condition holds or the time is up; returns the condition.
bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 2000);
