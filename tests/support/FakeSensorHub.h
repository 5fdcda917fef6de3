// A climate-sensor hub on loopback for tests: lists one Yocto-Meteo and serves its document. It
// runs in a thread of its own, since the client waits for answers on the test's thread.
#pragma once

#include "LoopbackServer.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

class FakeSensorHub : public LoopbackServer {
public:
    FakeSensorHub();
    ~FakeSensorHub() override;

    // "127.0.0.1:port", once listening.
    QString address() const;

    // What the hub answers; changed at any time.
    void setPlugged(bool plugged);
    void setChunked(bool chunked); // bodies sent with "Transfer-Encoding: chunked"
    void setSilent(bool silent);   // requests are taken and never answered
    void setValues(double temperature, double pressure, double humidity);
    void setDeviceDocument(const QByteArray &json); // replaces the generated document
    int requests() const;

    static constexpr const char *Serial = "METEOMK1-0A1B2";

protected:
    bool Serve(QTcpSocket &socket, const QByteArray &request) override;

private:
    QByteArray Answer(const QByteArray &request);
    QByteArray GeneratedDocument() const;

    mutable QMutex m_mutex;
    bool m_plugged = true;
    bool m_chunked = false;
    bool m_silent = false;
    double m_values[3] = {21.3, 965.2, 44.8};
    QByteArray m_document;
    int m_requests = 0;
};
