#include "TcpProxy.h"

#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWaitCondition>

namespace {
QWaitCondition &Listening() {
    static QWaitCondition condition;
    return condition;
}

// The simple-query message a client sends to commit: 'Q', its length, "COMMIT" and a zero byte.
const QByteArray kCommit("Q\0\0\0\x0b"
                         "COMMIT\0",
                         12);
} // namespace

TcpProxy::TcpProxy(quint16 targetPort) : m_target(targetPort) {
    QMutexLocker locker(&m_mutex);
    start();
    while (m_port == 0)
        Listening().wait(&m_mutex);
}

TcpProxy::~TcpProxy() {
    quit();
    wait();
}

QString TcpProxy::Through(const QString &target) {
    QString through = target;
    // libpq looks a password up by host and port: the proxy's port needs lines of its own.
    QFile original(qEnvironmentVariable("PGPASSFILE"));
    if (original.open(QIODevice::ReadOnly) && m_passFile.open()) {
        static const QRegularExpression hostPort(QStringLiteral("^[^:]*:[^:]*:"));
        for (const QByteArray &line : original.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                m_passFile.write(
                    QString::fromUtf8(line).replace(hostPort, QStringLiteral("127.0.0.1:%1:").arg(port())).toUtf8() +
                    '\n');
        }
        m_passFile.flush();
        m_passFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        through += QStringLiteral(" passfile=") + m_passFile.fileName();
    }
    static const QRegularExpression port(QStringLiteral("\\bport=\\d+"));
    static const QRegularExpression host(QStringLiteral("\\bhost=\\S+"));
    through.replace(port, QStringLiteral("port=%1").arg(this->port()));
    through.replace(host, QStringLiteral("host=127.0.0.1"));
    return through;
}

quint16 TcpProxy::port() const {
    QMutexLocker locker(&m_mutex);
    return m_port;
}

void TcpProxy::run() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
        while (QTcpSocket *client = server.nextPendingConnection()) {
            if (m_refuse) {
                client->abort();
                client->deleteLater();
                continue;
            }
            auto *upstream = new QTcpSocket(client);
            const int generation = m_silenceGeneration;
            auto silent = [this, generation] { return m_silenceGeneration != generation; };
            auto dropping = std::make_shared<bool>(false);
            upstream->connectToHost(QHostAddress::LocalHost, m_target);
            // What the client sends before the server connection is up waits in the client socket.
            QObject::connect(upstream, &QTcpSocket::connected, client, [client, upstream] {
                if (client->bytesAvailable() > 0)
                    upstream->write(client->readAll());
            });
            QObject::connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream, silent, dropping] {
                if (upstream->state() != QAbstractSocket::ConnectedState)
                    return;
                const QByteArray data = client->readAll();
                if (silent())
                    return;
                if (data.contains(kCommit) && m_dropNextCommit.exchange(false))
                    *dropping = true;
                upstream->write(data);
            });
            QObject::connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream, silent, dropping] {
                const QByteArray data = upstream->readAll();
                if (silent())
                    return;
                if (*dropping) {
                    // The server has answered the commit: it is stored. The client never hears so.
                    ++m_commitRepliesDropped;
                    client->abort();
                    upstream->abort();
                    client->deleteLater();
                    return;
                }
                client->write(data);
            });
            QObject::connect(client, &QTcpSocket::disconnected, upstream,
                             [upstream] { upstream->disconnectFromHost(); });
            QObject::connect(upstream, &QTcpSocket::disconnected, client, [client, silent] {
                if (!silent())
                    client->disconnectFromHost();
            });
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            auto *cut = new QTimer(client);
            QObject::connect(cut, &QTimer::timeout, client, [this, client, silent] {
                if (silent() && m_cutSilenced)
                    client->abort();
            });
            cut->start(100);
        }
    });
    {
        QMutexLocker locker(&m_mutex);
        m_port = server.serverPort();
        Listening().wakeAll();
    }
    exec();
}
