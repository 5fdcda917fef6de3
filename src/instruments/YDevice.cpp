#include "YDevice.h"

#include "YHubBackend.h"

namespace {
constexpr qint64 kDocumentValidityMs = 5;
}

int TYDevice::Request(QByteArray &reply, QString &error) {
    QByteArray request = "GET /api.json \r\n\r\n";
    // The device's sub-path takes the place of the "/" before "api.json".
    if (m_subPath != QLatin1String("/"))
        request.replace(4, 1, m_subPath.toLatin1());
    return m_backend.HTTPRequestSync(m_rootName, request, reply, error);
}

int TYDevice::RequestAPI(const YJsonNode *&root, QString &error) {
    if (m_document && m_backend.GetTickCount() < m_cacheExpiration) {
        root = &m_document->root;
        return YAPI::SUCCESS;
    }
    if (!m_pathResolved) {
        const int result = m_backend.GetDevicePath(m_descriptor, m_rootName, m_subPath, error);
        if (result < 0)
            return result;
        m_pathResolved = true;
    }
    QByteArray reply;
    int result = Request(reply, error);
    if (result < 0) {
        result = m_backend.UpdateDeviceList(true, error);
        if (result < 0)
            return result;
        result = Request(reply, error);
        if (result < 0)
            return result;
    }
    try {
        m_document = std::make_unique<TJsonParser>(reply);
    } catch (const YJsonError &e) {
        error = QStringLiteral("unexpected JSON structure: ") + e.message();
        return YAPI::IO_ERROR;
    }
    m_cacheExpiration = m_backend.GetTickCount() + kDocumentValidityMs;
    root = &m_document->root;
    return YAPI::SUCCESS;
}
