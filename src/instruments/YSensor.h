// The common part of the temperature, pressure and humidity functions: the measured values as
// the device reports them (16.16 fixed point) and their calibration.
#pragma once

#include "YFunction.h"

#include <limits>

class TYSensor : public TYFunction {
public:
    static constexpr double InvalidReal = -std::numeric_limits<double>::infinity();
    static inline const QString InvalidText = QStringLiteral("!INVALID!");

    using TYFunction::TYFunction;

    QString logicalName = InvalidText;
    QString advertisedValue = InvalidText;
    QString unit = InvalidText;
    double currentValue = InvalidReal;
    double lowestValue = InvalidReal;
    double highestValue = InvalidReal;
    double currentRawValue = InvalidReal;
    double resolution = InvalidReal;
    QString calibrationParam = InvalidText;
    int calibrationOffset = -32767;

    // The calibrated current value, or negative infinity when it cannot be computed.
    double CalibratedValue() const;

    // Decoding of the document's integers.
    static double DecodeValue(qint64 v); // one decimal
    static double DecodeResolution(qint64 v);
    static double Decimal16(int v); // the 16-bit decimal rule of calibration points
    // The linear calibration handler: raw and reference points, n of them used.
    static double LinearCalibration(double value, int type, const QVector<double> &raw, const QVector<double> &ref);

protected:
    void ParseAttribute(const YJsonNode &member) override;
};
