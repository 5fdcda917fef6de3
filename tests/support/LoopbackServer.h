// A server on 127.0.0.1 at a free port, in a thread of its own, so that it keeps answering while
// the test's thread waits. It accepts one connection at a time, reads the request head and hands
// both to the subclass; the connection is closed afterwards unless the subclass wants it kept open.
#pragma once

#include <QByteArray>
#include <QMutex>
#include <QThread>

class QTcpSocket;

class LoopbackServer : public QThread {
public:
    quint16 port() const;

protected:
    // Starts the thread and returns once it listens.
    void Launch();
    // Ends the thread; every subclass calls it in its destructor, before its own members go.
    void Stop();
    bool stopping() const;

    // Runs on the server's thread; true keeps the connection open, unanswered, until the end.
    virtual bool Serve(QTcpSocket &socket, const QByteArray &request) = 0;

private:
    void run() override;

    mutable QMutex m_loopMutex;
    quint16 m_port = 0;
    bool m_stop = false;
};
