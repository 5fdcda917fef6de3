// The base of the sensor layer's function objects: a function found by name on the hub, its
// device, its last error and the expiry of its loaded attributes.
#pragma once

#include <QString>

class YoctoApi;
class TYDevice;
struct YJsonNode;

class TYFunction {
public:
    TYFunction(YoctoApi &api, QString className, QString functionName);
    virtual ~TYFunction() = default;

    const QString &className() const { return m_className; }
    const QString &functionName() const { return m_functionName; }
    int lastErrorType() const { return m_lastErrorType; }
    const QString &lastErrorMsg() const { return m_lastErrorMsg; }
    qint64 cacheExpiration() const { return m_cacheExpiration; }

    // Finds the function's device; a YAPI code.
    int ResolveDevice(TYDevice *&device, QString &error);
    // Reads the function's attributes from its device's document, valid for the given time.
    // Raises YAPI_Exception on failure.
    void Load(int validityMs);

protected:
    // Decodes one member of the function's struct; members that are no attribute are ignored.
    virtual void ParseAttribute(const YJsonNode &member) = 0;

    YoctoApi &m_api;

private:
    [[noreturn]] void Fail(int errorType, const QString &error);

    QString m_className;
    QString m_functionName;
    int m_lastErrorType = 0;
    QString m_lastErrorMsg;
    qint64 m_cacheExpiration = 0;
    int m_functionDescriptor = -1;
};
