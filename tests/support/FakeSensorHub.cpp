#include "FakeSensorHub.h"

#include <QTcpSocket>
#include <cmath>

FakeSensorHub::FakeSensorHub() { Launch(); }

FakeSensorHub::~FakeSensorHub() { Stop(); }

QString FakeSensorHub::address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

void FakeSensorHub::setPlugged(bool plugged) {
    QMutexLocker lock(&m_mutex);
    m_plugged = plugged;
}

void FakeSensorHub::setChunked(bool chunked) {
    QMutexLocker lock(&m_mutex);
    m_chunked = chunked;
}

void FakeSensorHub::setSilent(bool silent) {
    QMutexLocker lock(&m_mutex);
    m_silent = silent;
}

void FakeSensorHub::setValues(double temperature, double pressure, double humidity) {
    QMutexLocker lock(&m_mutex);
    m_values[0] = temperature;
    m_values[1] = pressure;
    m_values[2] = humidity;
}

void FakeSensorHub::setDeviceDocument(const QByteArray &json) {
    QMutexLocker lock(&m_mutex);
    m_document = json;
}

int FakeSensorHub::requests() const {
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QByteArray FakeSensorHub::GeneratedDocument() const {
    // Values as the device writes them: 16.16 fixed point, no calibration.
    auto sensor = [this](const char *name, const char *unit, double value) {
        const qint64 fixed = qint64(std::llround(value * 65536.0));
        return QByteArray("\"") + name + "\":{\"logicalName\":\"\",\"advertisedValue\":\"" +
               QByteArray::number(value, 'f', 1) + "\",\"unit\":\"" + unit +
               "\",\"currentValue\":" + QByteArray::number(fixed) + ",\"lowestValue\":" + QByteArray::number(fixed) +
               ",\"highestValue\":" + QByteArray::number(fixed) + ",\"currentRawValue\":" + QByteArray::number(fixed) +
               ",\"resolution\":6554,\"calibrationParam\":\"\"}";
    };
    return "{\"module\":{\"productName\":\"Yocto-Meteo\",\"serialNumber\":\"" + QByteArray(Serial) +
           "\",\"logicalName\":\"\",\"productId\":24},\r\n" + sensor("temperature", "'C", m_values[0]) + ",\r\n" +
           sensor("pressure", "mbar", m_values[1]) + ",\r\n" + sensor("humidity", "% RH", m_values[2]) + "}";
}

QByteArray FakeSensorHub::Answer(const QByteArray &request) {
    QMutexLocker lock(&m_mutex);
    ++m_requests;
    const QByteArray path = request.split(' ').value(1);
    // One request per connection: the hub says so, and the client does not try to reuse it.
    const QByteArray headers = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n" +
                               QByteArray(m_chunked ? "Transfer-Encoding: chunked\r\n\r\n" : "\r\n");
    const QByteArray serial(Serial);
    if (path == "/api/services/whitePages.json") {
        QByteArray body = "[{\"serialNumber\":\"VIRTHUB0-1\",\"logicalName\":\"\",\"productName\":\"VirtualHub\","
                          "\"networkUrl\":\"/api\"}";
        if (m_plugged)
            body += ",{\"serialNumber\":\"" + serial +
                    "\",\"logicalName\":\"\",\"productName\":\"Yocto-Meteo\","
                    "\"networkUrl\":\"/bySerial/" +
                    serial + "/api\"}";
        return headers + body + "]";
    }
    if (path == "/api/services/yellowPages.json") {
        QByteArray body = "{\"Module\":[{\"hardwareId\":\"VIRTHUB0-1.module\",\"logicalName\":\"\"}";
        if (m_plugged)
            body += ",{\"hardwareId\":\"" + serial +
                    ".module\",\"logicalName\":\"\"}],"
                    "\"Temperature\":[{\"hardwareId\":\"" +
                    serial +
                    ".temperature\",\"logicalName\":\"\","
                    "\"advertisedValue\":\"21.3\"}],"
                    "\"Pressure\":[{\"hardwareId\":\"" +
                    serial +
                    ".pressure\",\"logicalName\":\"\","
                    "\"advertisedValue\":\"965.2\"}],"
                    "\"Humidity\":[{\"hardwareId\":\"" +
                    serial +
                    ".humidity\",\"logicalName\":\"\","
                    "\"advertisedValue\":\"44.8\"}]}";
        else
            body += "]}";
        return headers + body;
    }
    if (path == "/bySerial/" + serial + "/api.json" && m_plugged)
        return headers + (m_document.isEmpty() ? GeneratedDocument() : m_document);
    if (path == "/api.json")
        return headers + "{\"module\":{\"productName\":\"VirtualHub\",\"serialNumber\":\"VIRTHUB0-1\"}}";
    return "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n";
}

bool FakeSensorHub::Serve(QTcpSocket &socket, const QByteArray &request) {
    bool silent = false, chunked = false;
    {
        QMutexLocker lock(&m_mutex);
        silent = m_silent;
        chunked = m_chunked;
    }
    // Like a hub that hangs: the request is taken and never answered; the client gives up after
    // its time-out.
    if (silent)
        return true;
    QByteArray answer = Answer(request);
    const qsizetype bodyStart = answer.indexOf("\r\n\r\n") + 4;
    if (chunked && answer.startsWith("HTTP/1.1 200")) {
        // The body in chunks of at most 50 bytes, then the last, empty one.
        QByteArray body = answer.mid(bodyStart);
        answer.truncate(bodyStart);
        for (qsizetype i = 0; i < body.size(); i += 50) {
            const QByteArray piece = body.mid(i, 50);
            answer += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        answer += "0\r\n\r\n";
    }
    socket.write(answer);
    socket.waitForBytesWritten(1000);
    return false;
}
