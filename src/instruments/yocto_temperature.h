// The temperature function of a climate sensor.
#pragma once

#include "YSensor.h"

class TYTemperature : public TYSensor {
public:
    TYTemperature(YoctoApi &api, const QString &functionName)
        : TYSensor(api, QStringLiteral("Temperature"), functionName) {}

    int sensorType = -1;

protected:
    void ParseAttribute(const YJsonNode &member) override;
};
