#include "MeasurementUncertainty.h"

#include "ConversionFactor.h"
#include "StudentT.h"

#include <cmath>
#include <limits>

namespace {
// Central differences of the conversion factor; the steps are small against the environment's
// ranges and large against rounding.
constexpr double kTemperatureStep = 0.01, kPressureStep = 0.1, kHumidityStep = 0.1;
// A ratio of sums that is an integer on paper may come out a rounding below it.
constexpr double kTolerance = 1e-9;

double Rectangular(double halfWidth) { return halfWidth / std::sqrt(3.0); }
} // namespace

double MeasurementUncertainty::CoverageFactor(double degreesOfFreedom) {
    if (!(degreesOfFreedom > 0))
        return std::numeric_limits<double>::quiet_NaN();
    if (degreesOfFreedom > kLargeDegreesOfFreedom)
        return kFixedCoverageFactor;
    return StudentT::TwoSidedQuantile(kCoverageProbability, degreesOfFreedom);
}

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
    u.temperatureSensitivity = in.meanMass * dZdT;
    u.pressureSensitivity = in.meanMass * dZdP;
    u.humiditySensitivity = in.meanMass * dZdH;
    u.temperature = std::fabs(u.temperatureSensitivity) * Rectangular(in.temperatureHalfWidth);
    u.pressure = std::fabs(u.pressureSensitivity) * Rectangular(in.pressureHalfWidth);
    u.humidity = std::fabs(u.humiditySensitivity) * Rectangular(in.humidityHalfWidth);

    const double components[] = {u.repeatability, u.readability, u.calibration, u.temperature,
                                 u.pressure,      u.humidity,    u.evaporation};
    double variance = 0;
    for (double c : components)
        variance += c * c;
    u.combined = std::sqrt(variance);

    // Only the repeatability has finitely many degrees of freedom, so the Welch-Satterthwaite sum
    // has one term: nu_eff = (n - 1) x (u_c / u_rep)^4, the variances taken as summed above.
    if (u.repeatability > 0) {
        const double repeatabilityVariance = u.repeatability * u.repeatability;
        const double ratio = variance / repeatabilityVariance;
        const double nu = (n - 1) * ratio * ratio;
        u.effectiveDegreesOfFreedom = std::floor(nu * (1 + kTolerance));
    } else {
        u.effectiveDegreesOfFreedom = std::numeric_limits<double>::infinity();
    }
    u.coverageFactor = CoverageFactor(u.effectiveDegreesOfFreedom);
    u.expanded = u.coverageFactor * u.combined;
    u.valid = std::isfinite(u.expanded);
    return u;
}
