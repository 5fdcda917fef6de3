// One device behind the hub: its path, and its last API document, kept for 5 ms.
#pragma once

#include "yjson.h"

#include <memory>

class YHubBackend;

class TYDevice {
public:
    TYDevice(YHubBackend &backend, int deviceDescriptor) : m_backend(backend), m_descriptor(deviceDescriptor) {}

    int descriptor() const { return m_descriptor; }
    // The device's API document, from the cache while it is valid. Returns a YAPI code and
    // sets the error text on failure.
    int RequestAPI(const YJsonNode *&root, QString &error);

private:
    int Request(QByteArray &reply, QString &error);

    YHubBackend &m_backend;
    int m_descriptor;
    qint64 m_cacheExpiration = 0;
    std::unique_ptr<TJsonParser> m_document;
    bool m_pathResolved = false;
    QString m_rootName;
    QString m_subPath;
};
