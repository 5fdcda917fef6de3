// The pressure function of a climate sensor.
#pragma once

#include "YSensor.h"

class TYPressure : public TYSensor {
public:
    TYPressure(YoctoApi &api, const QString &functionName) : TYSensor(api, QStringLiteral("Pressure"), functionName) {}
};
