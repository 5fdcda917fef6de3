#include "YSensor.h"

#include "yjson.h"

#include <QVector>
#include <cfloat>
#include <cmath>

double TYSensor::DecodeValue(qint64 v) { return std::nearbyint(double(v) / 6553.6) / 10.0; }

double TYSensor::DecodeResolution(qint64 v) { return v == 0 ? InvalidReal : 1.0 / std::nearbyint(65536.0 / double(v)); }

double TYSensor::Decimal16(int v) {
    if (v == 0)
        return 0;
    const bool negative = v >= 32768;
    const int magnitude = negative ? 65536 - v : v;
    const int mantissa = magnitude & 0x7FF;
    const int exponent = magnitude >> 11;
    const double result = mantissa * std::pow(10.0, exponent - 6);
    return negative ? -result : result;
}

void TYSensor::ParseAttribute(const YJsonNode &m) {
    const QString &n = m.name;
    if (n == QLatin1String("logicalName"))
        logicalName = m.svalue;
    else if (n == QLatin1String("advertisedValue"))
        advertisedValue = m.svalue;
    else if (n == QLatin1String("unit"))
        unit = m.svalue;
    else if (n == QLatin1String("currentValue"))
        currentValue = DecodeValue(m.ivalue);
    else if (n == QLatin1String("lowestValue"))
        lowestValue = DecodeValue(m.ivalue);
    else if (n == QLatin1String("highestValue"))
        highestValue = DecodeValue(m.ivalue);
    else if (n == QLatin1String("currentRawValue"))
        currentRawValue = double(m.ivalue) / 65536.0;
    else if (n == QLatin1String("resolution"))
        resolution = DecodeResolution(m.ivalue);
    else if (n == QLatin1String("calibrationParam"))
        calibrationParam = m.svalue;
}

double TYSensor::LinearCalibration(double value, int type, const QVector<double> &raw, const QVector<double> &ref) {
    int n = type % 10;
    n = std::min<int>(n, int(raw.size()));
    n = std::min<int>(n, int(ref.size()));
    if (n <= 0)
        return value;
    int i = 0;
    double x = raw[0];
    double c = ref[0] - raw[0];
    while (value > raw[i] && i + 1 < n) {
        ++i;
        const double xPrev = x;
        const double cPrev = c;
        x = raw[i];
        c = ref[i] - raw[i];
        if (value < x && x > xPrev)
            c = cPrev + (c - cPrev) * (value - xPrev) / (x - xPrev);
    }
    return value + c;
}

double TYSensor::CalibratedValue() const {
    if (currentRawValue == -DBL_MAX || resolution == -DBL_MAX || std::isinf(currentRawValue))
        return InvalidReal;
    const qsizetype comma = calibrationParam.indexOf(',');
    if (calibrationParam.isEmpty() || calibrationParam == InvalidText || comma < 0)
        return currentRawValue;
    bool ok = false;
    const int type = calibrationParam.left(comma).toInt(&ok);
    if (!ok || type < 1 || type > 20)
        return InvalidReal;
    const int count = type < 20 ? (type % 10) * 2 : 99;
    const QStringList pieces = calibrationParam.mid(comma + 1).split(',');
    QVector<double> raw, ref;
    for (int i = 0; i < pieces.size() && i < count; ++i) {
        const int v = pieces[i].trimmed().toInt();
        const double converted = type > 10 ? Decimal16(v) : (calibrationOffset + v) * resolution;
        (i % 2 == 0 ? raw : ref).append(converted);
    }
    return LinearCalibration(currentRawValue, type, raw, ref);
}
