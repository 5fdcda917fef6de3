#include "YModule.h"

#include "yjson.h"

void TYModule::ParseAttribute(const YJsonNode &member) {
    if (member.name == QLatin1String("productName"))
        productName = member.svalue;
    else if (member.name == QLatin1String("serialNumber"))
        serialNumber = member.svalue;
    else if (member.name == QLatin1String("logicalName"))
        logicalName = member.svalue;
    else if (member.name == QLatin1String("productId"))
        productId = int(member.ivalue);
}
