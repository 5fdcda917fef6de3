// A module (a whole device). The program only asks whether it answers.
#pragma once

#include "YFunction.h"

class TYModule : public TYFunction {
public:
    TYModule(YoctoApi &api, const QString &functionName) : TYFunction(api, QStringLiteral("Module"), functionName) {}

    QString productName;
    QString serialNumber;
    QString logicalName;
    int productId = -1;

protected:
    void ParseAttribute(const YJsonNode &member) override;
};
