#include "LocalHttpServer.h"

#include <QTcpServer>
#include <QTcpSocket>

LocalHttpServer::LocalHttpServer() { Launch(); }

LocalHttpServer::~LocalHttpServer() { Stop(); }

QString LocalHttpServer::url(const QString &path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

QString LocalHttpServer::UnusedUrl(const QString &path) {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
}

void LocalHttpServer::setResponse(const QString &path, const Response &response) {
    QMutexLocker lock(&m_mutex);
    m_responses.insert(path, response);
}

int LocalHttpServer::requests(const QString &path) const {
    QMutexLocker lock(&m_mutex);
    return m_requests.value(path);
}

void LocalHttpServer::release() {
    QMutexLocker lock(&m_mutex);
    m_released = true;
}

qint64 LocalHttpServer::bytesSent() const {
    QMutexLocker lock(&m_mutex);
    return m_bytesSent;
}

bool LocalHttpServer::Serve(QTcpSocket &socket, const QByteArray &request) {
    const QList<QByteArray> firstLine = request.left(request.indexOf("\r\n")).split(' ');
    const QString path = firstLine.size() > 1 ? QString::fromLatin1(firstLine[1]) : QString();
    Response response;
    {
        QMutexLocker lock(&m_mutex);
        ++m_requests[path];
        response = m_responses.value(path, Response{404, "not found"});
    }
    if (response.silent)
        return true;
    const qint64 size = response.generatedSize >= 0 ? response.generatedSize : response.body.size();
    socket.write(QStringLiteral("HTTP/1.1 %1 %2\r\nContent-Type: application/octet-stream\r\n"
                                "Content-Length: %3\r\nConnection: close\r\n\r\n")
                     .arg(response.status)
                     .arg(response.status == 200 ? QStringLiteral("OK") : QStringLiteral("Error"))
                     .arg(size)
                     .toLatin1());
    qint64 sent = 0;
    while (sent < size && socket.state() == QAbstractSocket::ConnectedState && !stopping()) {
        if (response.holdAfter >= 0 && sent >= response.holdAfter) {
            QMutexLocker lock(&m_mutex);
            if (!m_released) {
                lock.unlock();
                QThread::msleep(10);
                continue;
            }
        }
        qint64 piece = std::min<qint64>(64 * 1024, size - sent);
        if (response.holdAfter > sent)
            piece = std::min(piece, response.holdAfter - sent);
        QByteArray data;
        if (response.generatedSize >= 0) {
            data.resize(piece);
            for (qint64 i = 0; i < piece; ++i)
                data[i] = GeneratedByte(sent + i);
        } else {
            data = response.body.mid(sent, piece);
        }
        socket.write(data);
        while (socket.bytesToWrite() > 0 && socket.state() == QAbstractSocket::ConnectedState && !stopping())
            socket.waitForBytesWritten(50);
        sent += piece;
        QMutexLocker lock(&m_mutex);
        m_bytesSent += piece;
    }
    return false;
}
