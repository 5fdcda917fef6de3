#include "YHttpHubClient.h"

#include "yjson.h"

#include <QTcpSocket>
#include <QUrl>

namespace {
// The device list is read again when older than this, so plugging and unplugging show up.
constexpr qint64 kListValidityMs = 500;
// Modules (whole devices) get descriptors of their own range, beside those of functions.
constexpr int kModuleBase = 1 << 24;

QString Text(const YJsonNode *node) { return node ? node->svalue : QString(); }

// Undoes "Transfer-Encoding: chunked" so the parser sees one body.
QByteArray Dechunk(const QByteArray &reply) {
    const qsizetype headerEnd = reply.indexOf("\r\n\r\n");
    if (headerEnd < 0 || !reply.left(headerEnd).toLower().contains("transfer-encoding: chunked"))
        return reply;
    QByteArray out = reply.left(headerEnd + 4);
    qsizetype pos = headerEnd + 4;
    while (pos < reply.size()) {
        const qsizetype lineEnd = reply.indexOf("\r\n", pos);
        if (lineEnd < 0)
            break;
        bool ok = false;
        const int size = reply.mid(pos, lineEnd - pos).split(';').first().trimmed().toInt(&ok, 16);
        if (!ok || size == 0)
            break;
        out += reply.mid(lineEnd + 2, size);
        pos = lineEnd + 2 + size + 2;
    }
    return out;
}
} // namespace

YHttpHubClient::YHttpHubClient(QString usbHubAddress, int timeoutMs)
    : m_usbHub(std::move(usbHubAddress)), m_timeoutMs(timeoutMs) {
    m_clock.start();
}

int YHttpHubClient::InitAPI(QString &) { return YAPI::SUCCESS; }

int YHttpHubClient::RegisterHub(const QString &url, QString &error) {
    QString address = url == QLatin1String("usb") ? m_usbHub : url;
    if (address.startsWith(QLatin1String("http://")))
        address = address.mid(7);
    while (address.endsWith('/'))
        address.chop(1);
    const QUrl check(QStringLiteral("http://") + address);
    if (!check.isValid() || check.host().isEmpty()) {
        error = QStringLiteral("Invalid hub address: ") + url;
        return YAPI::INVALID_ARGUMENT;
    }
    // An unreachable hub is no error: its devices simply never come online.
    m_hub = check.host() + ':' + QString::number(check.port(4444));
    m_lastUpdate = -1;
    return YAPI::SUCCESS;
}

int YHttpHubClient::Fetch(const QString &path, QByteArray &reply, QString &error) {
    QByteArray request = "GET " + path.toLatin1() + " \r\n\r\n";
    return HTTPRequestSync(m_hub, request, reply, error);
}

int YHttpHubClient::DeviceDescriptor(const QString &serial) {
    for (int i = 0; i < m_devices.size(); ++i)
        if (m_devices[i].serial == serial)
            return i;
    m_devices.append({serial, QString(), QString(), false});
    return int(m_devices.size() - 1);
}

int YHttpHubClient::UpdateDeviceList(bool force, QString &error) {
    if (m_hub.isEmpty()) {
        error = QStringLiteral("No hub registered");
        return YAPI::NOT_INITIALIZED;
    }
    if (!force && m_lastUpdate >= 0 && GetTickCount() - m_lastUpdate < kListValidityMs)
        return YAPI::SUCCESS;
    QByteArray white, yellow;
    int result = Fetch(QStringLiteral("/api/services/whitePages.json"), white, error);
    if (result == YAPI::SUCCESS)
        result = Fetch(QStringLiteral("/api/services/yellowPages.json"), yellow, error);
    for (Device &d : m_devices)
        d.present = false;
    for (Function &f : m_functions)
        f.present = false;
    if (result != YAPI::SUCCESS)
        return result;
    try {
        const TJsonParser whitePages(white);
        const TJsonParser yellowPages(yellow);
        if (whitePages.httpcode != 200 || yellowPages.httpcode != 200) {
            error = QStringLiteral("The hub refused the device list (HTTP %1)").arg(whitePages.httpcode);
            return YAPI::IO_ERROR;
        }
        for (const YJsonNode &entry : whitePages.root.items) {
            const QString serial = Text(entry.GetChildNode(QStringLiteral("serialNumber")));
            if (serial.isEmpty())
                continue;
            Device &device = m_devices[DeviceDescriptor(serial)];
            device.logicalName = Text(entry.GetChildNode(QStringLiteral("logicalName")));
            QString url = Text(entry.GetChildNode(QStringLiteral("networkUrl")));
            if (url.endsWith(QLatin1String("/api")))
                url.chop(3); // "/api" (the hub itself) becomes "/"
            device.subPath = url.isEmpty() ? QStringLiteral("/bySerial/") + serial + '/' : url;
            device.present = true;
        }
        for (const YJsonNode &classNode : yellowPages.root.items) {
            for (const YJsonNode &entry : classNode.items) {
                const QString hardwareId = Text(entry.GetChildNode(QStringLiteral("hardwareId")));
                const qsizetype dot = hardwareId.indexOf('.');
                if (dot <= 0)
                    continue;
                const int device = DeviceDescriptor(hardwareId.left(dot));
                const QString functionId = hardwareId.mid(dot + 1);
                Function *function = nullptr;
                for (Function &f : m_functions)
                    if (f.device == device && f.functionId == functionId && f.className == classNode.name)
                        function = &f;
                if (!function) {
                    m_functions.append({classNode.name, device, functionId, QString(), QString(), false});
                    function = &m_functions.last();
                }
                function->logicalName = Text(entry.GetChildNode(QStringLiteral("logicalName")));
                function->advertisedValue = Text(entry.GetChildNode(QStringLiteral("advertisedValue")));
                function->present = m_devices[device].present;
            }
        }
    } catch (const YJsonError &e) {
        error = QStringLiteral("unexpected JSON structure: ") + e.message();
        return YAPI::IO_ERROR;
    }
    m_lastUpdate = GetTickCount();
    return YAPI::SUCCESS;
}

int YHttpHubClient::GetFunctionsByClass(const QString &className, QVector<int> &descriptors, QString &error) {
    descriptors.clear();
    const int result = UpdateDeviceList(false, error);
    if (result != YAPI::SUCCESS)
        return result;
    if (className == QLatin1String("Module")) {
        // Every device behind the hub is a module; the hub itself is not listed, so that with the
        // sensor unplugged no module is found, as on a plain USB connection.
        for (int d = 0; d < m_devices.size(); ++d)
            if (m_devices[d].present && m_devices[d].subPath != QLatin1String("/"))
                descriptors.append(kModuleBase + d);
        return YAPI::SUCCESS;
    }
    for (int i = 0; i < m_functions.size(); ++i)
        if (m_functions[i].present && m_functions[i].className == className)
            descriptors.append(i + 1);
    return YAPI::SUCCESS;
}

int YHttpHubClient::GetFunctionInfo(int functionDescriptor, YFunctionInfo &info, QString &error) {
    if (functionDescriptor >= kModuleBase && functionDescriptor - kModuleBase < m_devices.size()) {
        const int d = functionDescriptor - kModuleBase;
        if (!m_devices[d].present) {
            error = QStringLiteral("Device not found: ") + m_devices[d].serial;
            return YAPI::DEVICE_NOT_FOUND;
        }
        info = {d, m_devices[d].serial, QStringLiteral("module"), m_devices[d].logicalName, QString()};
        return YAPI::SUCCESS;
    }
    if (functionDescriptor < 1 || functionDescriptor > m_functions.size()) {
        error = QStringLiteral("Invalid function descriptor");
        return YAPI::INVALID_ARGUMENT;
    }
    const Function &f = m_functions[functionDescriptor - 1];
    if (!f.present) {
        error = QStringLiteral("Device not found: ") + m_devices[f.device].serial;
        return YAPI::DEVICE_NOT_FOUND;
    }
    info = {f.device, m_devices[f.device].serial, f.functionId, f.logicalName, f.advertisedValue};
    return YAPI::SUCCESS;
}

int YHttpHubClient::GetFunction(const QString &className, const QString &name, QString &error) {
    const int result = UpdateDeviceList(false, error);
    if (result != YAPI::SUCCESS)
        return result;
    const qsizetype dot = name.indexOf('.');
    const QString devicePart = dot < 0 ? QString() : name.left(dot);
    const QString functionPart = dot < 0 ? name : name.mid(dot + 1);
    if (className == QLatin1String("Module")) {
        for (int d = 0; d < m_devices.size(); ++d) {
            const Device &device = m_devices[d];
            if (device.present && functionPart == QLatin1String("module") &&
                (devicePart.isEmpty() || device.serial == devicePart || device.logicalName == devicePart))
                return kModuleBase + d;
        }
    }
    for (int i = 0; i < m_functions.size(); ++i) {
        const Function &f = m_functions[i];
        if (!f.present || f.className.compare(className, Qt::CaseInsensitive) != 0)
            continue;
        const Device &device = m_devices[f.device];
        if (dot < 0) {
            if (f.logicalName == name || f.functionId == name)
                return i + 1;
            continue;
        }
        const bool deviceMatches =
            devicePart.isEmpty() || device.serial == devicePart || device.logicalName == devicePart;
        if (deviceMatches && (f.functionId == functionPart || f.logicalName == functionPart))
            return i + 1;
    }
    error = QStringLiteral("No function %1 named %2 found").arg(className, name);
    return YAPI::DEVICE_NOT_FOUND;
}

int YHttpHubClient::GetDevicePath(int deviceDescriptor, QString &rootDevice, QString &subPath, QString &error) {
    if (deviceDescriptor < 0 || deviceDescriptor >= m_devices.size()) {
        error = QStringLiteral("Invalid device descriptor");
        return YAPI::INVALID_ARGUMENT;
    }
    rootDevice = m_hub;
    subPath = m_devices[deviceDescriptor].subPath;
    return YAPI::SUCCESS;
}

int YHttpHubClient::HTTPRequestSync(const QString &rootDevice, const QByteArray &request, QByteArray &reply,
                                    QString &error) {
    reply.clear();
    const qsizetype colon = rootDevice.lastIndexOf(':');
    const QString host = rootDevice.left(colon);
    const quint16 port = quint16(rootDevice.mid(colon + 1).toUInt());
    // "GET path \r\n\r\n" becomes a plain HTTP/1.1 request that closes the connection afterwards.
    QByteArray path = request.mid(4);
    path = path.left(path.indexOf(' '));
    const QByteArray http =
        "GET " + path + " HTTP/1.1\r\nHost: " + rootDevice.toLatin1() + "\r\nConnection: close\r\n\r\n";
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(m_timeoutMs)) {
        error = QStringLiteral("Unable to connect to hub %1: %2").arg(rootDevice, socket.errorString());
        return socket.error() == QAbstractSocket::SocketTimeoutError ? YAPI::TIMEOUT : YAPI::IO_ERROR;
    }
    socket.write(http);
    QElapsedTimer timer;
    timer.start();
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < m_timeoutMs) {
        socket.waitForReadyRead(int(m_timeoutMs - timer.elapsed()));
        reply += socket.readAll();
    }
    reply += socket.readAll();
    if (socket.state() == QAbstractSocket::ConnectedState) {
        error = QStringLiteral("Timeout waiting for hub %1").arg(rootDevice);
        return YAPI::TIMEOUT;
    }
    if (reply.isEmpty()) {
        error = QStringLiteral("No reply from hub %1").arg(rootDevice);
        return YAPI::IO_ERROR;
    }
    reply = Dechunk(reply);
    return YAPI::SUCCESS;
}
