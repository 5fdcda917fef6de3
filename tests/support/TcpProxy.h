// A proxy on 127.0.0.1 between the program and the PostgreSQL test server, in a thread of its own,
// that plays the network faults a laboratory meets: the reply to a COMMIT lost after the server
// received it (a restart, a cable pulled at the wrong moment), and a network that goes silent
// mid-transaction without closing anything (a switched-off switch, a sleeping laptop).
#pragma once

#include <QMutex>
#include <QTemporaryFile>
#include <QThread>
#include <atomic>

class TcpProxy : public QThread {
public:
    // Forwards every connection to the server at 127.0.0.1:targetPort; returns once it listens.
    explicit TcpProxy(quint16 targetPort);
    ~TcpProxy() override;
    quint16 port() const;

    // The next COMMIT a client sends reaches the server; the server's reply does not reach the
    // client, whose connection is then closed as a broken network closes it.
    void DropNextCommitReply() { m_dropNextCommit = true; }
    int commitRepliesDropped() const { return m_commitRepliesDropped; }
    // From now on nothing passes either way on the connections open now; they stay open. New
    // connections pass as before.
    void SilenceOpenConnections() { ++m_silenceGeneration; }
    // The network comes back: the silenced connections are closed, as the server closed its end.
    void CutSilencedConnections() { m_cutSilenced = true; }
    // New connections are closed at once, as by a server that is down.
    void RefuseConnections(bool refuse) { m_refuse = refuse; }
    // A server target of the test server, reached through this proxy (with a copy of the test
    // server's password file whose lines name the proxy's port).
    QString Through(const QString &target);

private:
    void run() override;

    const quint16 m_target;
    mutable QMutex m_mutex;
    quint16 m_port = 0;
    std::atomic<bool> m_dropNextCommit{false};
    std::atomic<int> m_commitRepliesDropped{0};
    std::atomic<int> m_silenceGeneration{0};
    std::atomic<bool> m_refuse{false};
    std::atomic<bool> m_cutSilenced{false};
    QTemporaryFile m_passFile;
};
