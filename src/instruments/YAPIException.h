// A failure of the sensor layer: "YoctoApi error : " and the error text.
#pragma once

#include "base/VolumetraError.h"

class YAPI_Exception : public VolumetraError {
public:
    YAPI_Exception(int errorType, const QString &errorText)
        : VolumetraError(QStringLiteral("YoctoApi error : ") + errorText, "YAPI_Exception"), m_errorType(errorType) {}
    int errorType() const { return m_errorType; }

private:
    int m_errorType;
};
