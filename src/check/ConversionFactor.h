// The conversion factor Z [ul/mg] from temperature [degC], air pressure [hPa] and relative
// humidity [%]: water density after Tanaka et al. (2001), air density after OIML R 111-1,
// reference weights of 8000 kg/m3. Pure functions; callers keep the inputs inside their ranges.
#pragma once

namespace ConversionFactor {
constexpr double MinTemperature = 15.0, MaxTemperature = 30.0;
constexpr double MinPressure = 800.0, MaxPressure = 1100.0;
constexpr double MinHumidity = 0.0, MaxHumidity = 80.0;

double CalculateDensityOfAir(double t, double p, double h);
double CalculateDensityOfWater(double t);
double CalculateConversionFactor(double t, double p, double h);
} // namespace ConversionFactor
