#include "LoopbackServer.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <vector>

quint16 LoopbackServer::port() const {
    QMutexLocker lock(&m_loopMutex);
    return m_port;
}

void LoopbackServer::Launch() {
    start();
    QElapsedTimer timer;
    timer.start();
    while (port() == 0 && timer.elapsed() < 5000)
        QThread::msleep(1);
}

void LoopbackServer::Stop() {
    {
        QMutexLocker lock(&m_loopMutex);
        m_stop = true;
    }
    wait();
}

bool LoopbackServer::stopping() const {
    QMutexLocker lock(&m_loopMutex);
    return m_stop;
}

void LoopbackServer::run() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    {
        QMutexLocker lock(&m_loopMutex);
        m_port = server.serverPort();
    }
    std::vector<std::unique_ptr<QTcpSocket>> keptOpen;
    while (!stopping()) {
        if (!server.waitForNewConnection(20))
            continue;
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        QByteArray request;
        QElapsedTimer timer;
        timer.start();
        while (!request.contains("\r\n\r\n") && timer.elapsed() < 2000 && socket->waitForReadyRead(100))
            request += socket->readAll();
        if (Serve(*socket, request)) {
            keptOpen.push_back(std::move(socket));
            continue;
        }
        socket->disconnectFromHost();
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->waitForDisconnected(1000);
    }
}
