#include "MeasurementUncertainty.h"

#include "ConversionFactor.h"

#include <cmath>

namespace {
// Central differences of the conversion factor; the steps are small against the environment's
// ranges and large against rounding.
constexpr double kTemperatureStep = 0.01, kPressureStep = 0.1, kHumidityStep = 0.1;

double Rectangular(double halfWidth) { return halfWidth / std::sqrt(3.0); }
} // namespace

MeasurementUncertainty MeasurementUncertainty::Evaluate(const UncertaintyInputs &in) {
    MeasurementUncertainty u;
    const int n = int(in.volumes.size());
    if (n < 2 || !(in.conversionFactor > 0))
        return u;
    double sum = 0;
    for (double v : in.volumes)
        sum += v;
    const double mean = sum / n;
    double squares = 0;
    for (double v : in.volumes)
        squares += (v - mean) * (v - mean);
    u.repeatability = std::sqrt(squares / (n - 1)) / std::sqrt(double(n));

    const double z = in.conversionFactor;
    u.readability = z * in.readability / std::sqrt(6.0);
    u.calibration = z * in.calibration;
    u.evaporation = z * Rectangular(in.evaporation);

    using ConversionFactor::CalculateConversionFactor;
    const double t = in.temperature, p = in.pressure, h = in.humidity;
    const double dZdT = (CalculateConversionFactor(t + kTemperatureStep, p, h) -
                         CalculateConversionFactor(t - kTemperatureStep, p, h)) /
                        (2 * kTemperatureStep);
    const double dZdP =
        (CalculateConversionFactor(t, p + kPressureStep, h) - CalculateConversionFactor(t, p - kPressureStep, h)) /
        (2 * kPressureStep);
    const double dZdH =
        (CalculateConversionFactor(t, p, h + kHumidityStep) - CalculateConversionFactor(t, p, h - kHumidityStep)) /
        (2 * kHumidityStep);
    u.temperature = std::fabs(in.meanMass * dZdT) * Rectangular(kTemperatureHalfWidth);
    u.pressure = std::fabs(in.meanMass * dZdP) * Rectangular(kPressureHalfWidth);
    u.humidity = std::fabs(in.meanMass * dZdH) * Rectangular(kHumidityHalfWidth);

    const double components[] = {u.repeatability, u.readability, u.calibration, u.temperature,
                                 u.pressure,      u.humidity,    u.evaporation};
    double variance = 0;
    for (double c : components)
        variance += c * c;
    u.combined = std::sqrt(variance);
    u.expanded = kCoverageFactor * u.combined;
    u.valid = std::isfinite(u.expanded);
    return u;
}
