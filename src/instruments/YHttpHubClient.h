// The sensor layer's way to the devices: the documented HTTP interface of the sensor vendor's
// network hubs and USB gateway. The hub lists its devices ("white pages") and their functions
// ("yellow pages"); each device answers "api.json" below its own path on the hub. HTTP is Qt
// Network's; every request has a short time-out. Calls wait for their answer, so the polling
// window runs them on a thread of their own.
#pragma once

#include "YHubBackend.h"

#include <QElapsedTimer>
#include <QHash>
#include <memory>

class QNetworkAccessManager;
class QThread;

class YHttpHubClient : public YHubBackend {
public:
    // The hub that "usb" designates: normally the USB gateway on 127.0.0.1 port 4444.
    explicit YHttpHubClient(QString usbHubAddress = QStringLiteral("127.0.0.1:4444"), int timeoutMs = 800);
    ~YHttpHubClient() override;

    int InitAPI(QString &error) override;
    int RegisterHub(const QString &url, QString &error) override;
    int UpdateDeviceList(bool force, QString &error) override;
    int GetFunctionsByClass(const QString &className, QVector<int> &descriptors, QString &error) override;
    int GetFunctionInfo(int functionDescriptor, YFunctionInfo &info, QString &error) override;
    int GetFunction(const QString &className, const QString &name, QString &error) override;
    int GetDevicePath(int deviceDescriptor, QString &rootDevice, QString &subPath, QString &error) override;
    int HTTPRequestSync(const QString &rootDevice, const QByteArray &request, QByteArray &reply,
                        QString &error) override;
    qint64 GetTickCount() override { return m_clock.elapsed(); }

    QString hubAddress() const { return m_hub; }

private:
    struct Device {
        QString serial;
        QString logicalName;
        QString subPath;
        bool present = false;
    };
    struct Function {
        QString className;
        int device = -1;
        QString functionId;
        QString logicalName;
        QString advertisedValue;
        bool present = false;
    };
    int Fetch(const QString &path, QByteArray &reply, QString &error);
    int DeviceDescriptor(const QString &serial);

    QString m_usbHub;
    QString m_hub;
    int m_timeoutMs;
    QElapsedTimer m_clock;
    qint64 m_lastUpdate = -1;
    QVector<Device> m_devices;     // descriptor = index
    QVector<Function> m_functions; // descriptor = index + 1
    std::unique_ptr<QNetworkAccessManager> m_network;
    QThread *m_networkThread = nullptr;
};
