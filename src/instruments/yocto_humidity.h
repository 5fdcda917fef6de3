// The humidity function of a climate sensor.
#pragma once

#include "YSensor.h"

class TYHumidity : public TYSensor {
public:
    TYHumidity(YoctoApi &api, const QString &functionName) : TYSensor(api, QStringLiteral("Humidity"), functionName) {}
};
