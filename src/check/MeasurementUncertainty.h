// The expanded measurement uncertainty of a channel's mean volume, by the GUM method as
// ISO/TR 20461 and ISO 8655-6 apply it to the gravimetric check: V = m x Z(t, p, h), where m is
// the mean weighing and Z the conversion factor. Every contribution is a standard uncertainty of
// the mean volume in microlitres. The coverage factor comes from the effective degrees of freedom
// (Welch-Satterthwaite): the repeatability has n - 1 of them, every rectangular component
// infinitely many, and k is Student's t for 95.45 % coverage.
#pragma once

#include <QVector>

struct UncertaintyInputs {
    QVector<double> volumes;     // the channel's volumes [ul]; their scatter is the repeatability
    double meanMass = 0;         // [mg]
    double conversionFactor = 0; // mean factor of the weighings [ul/mg]
    double temperature = 20;     // mean [degC]
    double pressure = 1013.25;   // mean [hPa]
    double humidity = 50;        // mean [%]
    double readability = 0;      // balance scale interval d [mg]
    double calibration = 0;      // standard uncertainty of the balance calibration [mg]
    double evaporation = 0;      // largest evaporation loss per weighing [mg]; 0 when not known
    // Half-widths of rectangular distributions of the environment readings: one thermometer value
    // stands for water and air, and the instrument or the typed value may be off by these.
    double temperatureHalfWidth = 0.5; // degC
    double pressureHalfWidth = 10.0;   // hPa
    double humidityHalfWidth = 10.0;   // % relative humidity
};

struct MeasurementUncertainty {
    // The balance fields of a balance that has none entered.
    static constexpr double kDefaultReadability = 0.1; // mg
    static constexpr double kDefaultCalibration = 0.1; // mg
    static constexpr double kDefaultTemperatureHalfWidth = 0.5; // degC
    static constexpr double kDefaultPressureHalfWidth = 10.0;   // hPa
    static constexpr double kDefaultHumidityHalfWidth = 10.0;   // % relative humidity
    // The coverage probability of the expanded uncertainty, and the coverage factor of results
    // stored before it was worked out from their degrees of freedom.
    static constexpr double kCoverageProbability = 0.9545;
    static constexpr double kFixedCoverageFactor = 2.0;
    // Above this many effective degrees of freedom k is 2.
    static constexpr int kLargeDegreesOfFreedom = 100;

    double repeatability = 0; // s / sqrt(n)
    double readability = 0;   // Z x d / sqrt(6): tare and reading, each rectangular +/- d/2
    double calibration = 0;   // Z x u(cal)
    double temperature = 0;   // |m x dZ/dt| x a(t) / sqrt(3)
    double pressure = 0;      // |m x dZ/dp| x a(p) / sqrt(3)
    double humidity = 0;      // |m x dZ/dh| x a(h) / sqrt(3)
    double evaporation = 0;   // Z x e / sqrt(3): the loss is not corrected, so all of it counts
    double combined = 0;      // root sum of squares
    // Sensitivity coefficients of the environment components [ul per degC, hPa, %].
    double temperatureSensitivity = 0, pressureSensitivity = 0, humiditySensitivity = 0;
    // Welch-Satterthwaite, truncated to the next lower integer; infinite when the weighings do not
    // scatter at all.
    double effectiveDegreesOfFreedom = 0;
    double coverageFactor = 0;
    double expanded = 0; // coverageFactor x combined

    // False when the inputs give no finite budget (fewer than two volumes, no conversion factor).
    bool valid = false;

    static MeasurementUncertainty Evaluate(const UncertaintyInputs &in);
    // Student's t for 95.45 % and nu degrees of freedom; 2 above 100 of them (and for infinitely many).
    static double CoverageFactor(double degreesOfFreedom);
};
