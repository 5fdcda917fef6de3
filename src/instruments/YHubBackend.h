// What the sensor layer needs below itself: device and function enumeration, function resolution
// and synchronous requests to a device. Results follow one convention: 0 or a descriptor for
// success, a negative error code with its text otherwise.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

namespace YAPI {
constexpr int SUCCESS = 0;
constexpr int NOT_INITIALIZED = -1;
constexpr int INVALID_ARGUMENT = -2;
constexpr int DEVICE_NOT_FOUND = -4;
constexpr int TIMEOUT = -7;
constexpr int IO_ERROR = -8;
} // namespace YAPI

struct YFunctionInfo {
    int deviceDescriptor = -1;
    QString serial;
    QString functionId;
    QString functionName;  // the function's logical name
    QString functionValue; // its advertised value
};

class YHubBackend {
public:
    virtual ~YHubBackend() = default;
    virtual int InitAPI(QString &error) = 0;
    virtual int RegisterHub(const QString &url, QString &error) = 0;
    // Re-reads which devices and functions are there; force rescans now.
    virtual int UpdateDeviceList(bool force, QString &error) = 0;
    // The descriptors of every function of a class, in the order the hub lists them.
    virtual int GetFunctionsByClass(const QString &className, QVector<int> &descriptors, QString &error) = 0;
    virtual int GetFunctionInfo(int functionDescriptor, YFunctionInfo &info, QString &error) = 0;
    // A function by "serial.functionId", "logicalName.functionId", ".functionId" (the first
    // device that has it) or the function's own logical name; its descriptor.
    virtual int GetFunction(const QString &className, const QString &name, QString &error) = 0;
    virtual int GetDevicePath(int deviceDescriptor, QString &rootDevice, QString &subPath, QString &error) = 0;
    // Sends a request such as "GET /api.json \r\n\r\n" to the root device; the whole reply.
    virtual int HTTPRequestSync(const QString &rootDevice, const QByteArray &request, QByteArray &reply,
                                QString &error) = 0;
    // A monotonic millisecond counter.
    virtual qint64 GetTickCount() = 0;
};
