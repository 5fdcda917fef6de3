// A small HTTP server on 127.0.0.1 at a free port, for the program's web requests in tests. It can
// hold a body half sent, or never answer at all.
#pragma once

#include "LoopbackServer.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

class LocalHttpServer : public LoopbackServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        // A body of this many bytes made by GeneratedByte, sent piece by piece instead of body.
        qint64 generatedSize = -1;
        // Sending stops after this many body bytes until release().
        qint64 holdAfter = -1;
        // The request is read and never answered; the connection stays open.
        bool silent = false;
    };

    LocalHttpServer();
    ~LocalHttpServer() override;

    // "http://127.0.0.1:<port>" + path.
    QString url(const QString &path) const;
    // A port where nothing listens (found free, then closed again).
    static QString UnusedUrl(const QString &path);

    void setResponse(const QString &path, const Response &response);
    int requests(const QString &path) const;
    // Lets a body held at holdAfter go on.
    void release();
    // Body bytes written so far on all connections.
    qint64 bytesSent() const;

    static char GeneratedByte(qint64 index) { return char(index % 251); }

protected:
    bool Serve(QTcpSocket &socket, const QByteArray &request) override;

private:
    mutable QMutex m_mutex;
    QHash<QString, Response> m_responses;
    QHash<QString, int> m_requests;
    bool m_released = false;
    qint64 m_bytesSent = 0;
};
