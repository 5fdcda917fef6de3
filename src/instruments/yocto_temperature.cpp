#include "yocto_temperature.h"

#include "yjson.h"

void TYTemperature::ParseAttribute(const YJsonNode &member) {
    if (member.name == QLatin1String("sensorType"))
        sensorType = int(member.ivalue);
    else
        TYSensor::ParseAttribute(member);
}
