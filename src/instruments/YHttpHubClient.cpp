#include "YHttpHubClient.h"

#include "yjson.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QUrl>

namespace {
// The device list is read again when older than this, so plugging and unplugging show up.
constexpr qint64 kListValidityMs = 500;
// Modules (whole devices) get descriptors of their own range, beside those of functions.
constexpr int kModuleBase = 1 << 24;

QString Text(const YJsonNode *node) { return node ? node->svalue : QString(); }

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

YHttpHubClient::~YHttpHubClient() = default;

int YHttpHubClient::HTTPRequestSync(const QString &rootDevice, const QByteArray &request, QByteArray &reply,
                                    QString &error) {
    reply.clear();
    // "GET path \r\n\r\n" becomes an HTTP GET; content length, chunked bodies, keep-alive and the
    // time-out are Qt Network's.
    QByteArray path = request.mid(4);
    path = path.left(path.indexOf(' '));
    const QUrl url(QStringLiteral("http://") + rootDevice + QString::fromLatin1(path));
    // The manager belongs to the thread that uses it (the sensor polling runs on its own thread).
    if (!m_network || m_networkThread != QThread::currentThread()) {
        m_network = std::make_unique<QNetworkAccessManager>();
        m_networkThread = QThread::currentThread();
    }
    QNetworkRequest httpRequest(url);
    httpRequest.setTransferTimeout(m_timeoutMs);
    std::unique_ptr<QNetworkReply> answer(m_network->get(httpRequest));
    if (!answer->isFinished()) {
        QEventLoop wait;
        QObject::connect(answer.get(), &QNetworkReply::finished, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    const int status = answer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (answer->error() != QNetworkReply::NoError && status == 0) {
        error = QStringLiteral("Unable to reach hub %1: %2").arg(rootDevice, answer->errorString());
        return answer->error() == QNetworkReply::OperationCanceledError ||
                       answer->error() == QNetworkReply::TimeoutError
                   ? YAPI::TIMEOUT
                   : YAPI::IO_ERROR;
    }
    // The document parser reads a status line, headers and the body, as the device sends them.
    reply = "HTTP/1.1 " + QByteArray::number(status) + ' ' +
            answer->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray() + "\r\n";
    for (const auto &header : answer->rawHeaderPairs())
        reply += header.first + ": " + header.second + "\r\n";
    reply += "\r\n" + answer->readAll();
    return YAPI::SUCCESS;
}
