#include "ConversionFactor.h"

#include <cmath>

namespace ConversionFactor {

double CalculateDensityOfAir(double t, double p, double h) {
    return (0.34848 * p - 0.009 * h * std::exp(0.061 * t)) / (t + 273.15);
}

double CalculateDensityOfWater(double t) {
    const double d = t - 3.983035;
    return 999.972 * (1.0 - d * d * (t + 301.797) / ((t + 69.34881) * 522528.9));
}

double CalculateConversionFactor(double t, double p, double h) {
    const double rhoA = CalculateDensityOfAir(t, p, h);
    const double rhoW = CalculateDensityOfWater(t);
    const double quotient = (1.0 - rhoA / 8000.0) / (1.0 - rhoA / rhoW) * (1.0 / rhoW);
    return 1000.0 * quotient;
}

} // namespace ConversionFactor
