#include "PseudoTerminal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal() {
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    termios raw{};
    tcgetattr(m_slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(m_slave, TCSANOW, &raw);
    m_path = QString::fromLocal8Bit(name);
}

PseudoTerminal::~PseudoTerminal() {
    close(m_slave);
    close(m_master);
}

void PseudoTerminal::send(const QByteArray &bytes) {
    if (write(m_master, bytes.constData(), size_t(bytes.size())) != bytes.size())
        throw std::runtime_error("pseudo-terminal write failed");
}

QByteArray PseudoTerminal::received(int waitMs) {
    QByteArray result;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < waitMs) {
        QCoreApplication::processEvents();
        pollfd fd{m_master, POLLIN, 0};
        if (poll(&fd, 1, 10) > 0 && (fd.revents & POLLIN)) {
            char buffer[256];
            const ssize_t n = read(m_master, buffer, sizeof buffer);
            if (n > 0)
                result.append(buffer, n);
            // Whatever else is on its way arrives within a moment.
            waitMs = int(timer.elapsed()) + 50;
        }
    }
    return result;
}

bool WaitFor(const std::function<bool()> &condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}
