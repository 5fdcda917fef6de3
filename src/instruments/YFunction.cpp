#include "YFunction.h"

#include "YAPIException.h"
#include "YDevice.h"
#include "YHubBackend.h"
#include "yocto_api.h"

TYFunction::TYFunction(YoctoApi &api, QString className, QString functionName)
    : m_api(api), m_className(std::move(className)), m_functionName(std::move(functionName)) {}

int TYFunction::ResolveDevice(TYDevice *&device, QString &error) {
    YHubBackend &backend = m_api.backend();
    int descriptor = backend.GetFunction(m_className, m_functionName, error);
    if (descriptor < 0) {
        const int update = backend.UpdateDeviceList(true, error);
        if (update < 0)
            return update;
        descriptor = backend.GetFunction(m_className, m_functionName, error);
        if (descriptor < 0)
            return descriptor;
    }
    m_functionDescriptor = descriptor;
    YFunctionInfo info;
    const int result = backend.GetFunctionInfo(descriptor, info, error);
    if (result < 0)
        return result;
    device = &m_api.Device(info.deviceDescriptor);
    return YAPI::SUCCESS;
}

void TYFunction::Fail(int errorType, const QString &error) {
    m_lastErrorType = errorType;
    m_lastErrorMsg = error;
    throw YAPI_Exception(errorType, error);
}

void TYFunction::Load(int validityMs) {
    QString error;
    TYDevice *device = nullptr;
    int result = ResolveDevice(device, error);
    if (result < 0)
        Fail(result, error);
    const YJsonNode *root = nullptr;
    result = device->RequestAPI(root, error);
    if (result < 0)
        Fail(result, error);
    YHubBackend &backend = m_api.backend();
    const int descriptor = backend.GetFunction(m_className, m_functionName, error);
    if (descriptor < 0)
        Fail(descriptor, error);
    YFunctionInfo info;
    result = backend.GetFunctionInfo(descriptor, info, error);
    if (result < 0)
        Fail(result, error);
    const YJsonNode *node = nullptr;
    if (root->type == JSON_STRUCT)
        node = root->GetChildNode(info.functionId);
    if (!node)
        Fail(YAPI::IO_ERROR, QStringLiteral("unexpected JSON structure: missing function ") + info.functionId);
    if (node->type == JSON_STRUCT)
        for (const YJsonNode &member : node->items)
            ParseAttribute(member);
    m_lastErrorType = YAPI::SUCCESS;
    m_lastErrorMsg.clear();
    m_cacheExpiration = backend.GetTickCount() + validityMs;
}
