// The expanded measurement uncertainty (k = 2) of a channel's mean volume, by the GUM method as
// ISO/TR 20461 and ISO 8655-6 apply it to the gravimetric check: V = m x Z(t, p, h), where m is
// the mean weighing and Z the conversion factor. Every component is a standard uncertainty of
// the mean volume in microlitres.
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
};

struct MeasurementUncertainty {
    // The balance fields of a balance that has none entered.
    static constexpr double kDefaultReadability = 0.1; // mg
    static constexpr double kDefaultCalibration = 0.1; // mg
    // Half-widths of rectangular distributions for the environment readings: one thermometer
    // value stands for water and air, and the sensor or the typed value may be off by these.
    static constexpr double kTemperatureHalfWidth = 0.5; // degC
    static constexpr double kPressureHalfWidth = 10.0;   // hPa
    static constexpr double kHumidityHalfWidth = 10.0;   // % relative humidity
    static constexpr double kCoverageFactor = 2.0;

    double repeatability = 0; // s / sqrt(n)
    double readability = 0;   // Z x d / sqrt(6): tare and reading, each rectangular +/- d/2
    double calibration = 0;   // Z x u(cal)
    double temperature = 0;   // |m x dZ/dt| x a(t) / sqrt(3)
    double pressure = 0;      // |m x dZ/dp| x a(p) / sqrt(3)
    double humidity = 0;      // |m x dZ/dh| x a(h) / sqrt(3)
    double evaporation = 0;   // Z x e / sqrt(3): the loss is not corrected, so all of it counts
    double combined = 0;      // root sum of squares
    double expanded = 0;      // k x combined

    // False when the inputs give no finite budget (fewer than two volumes, no conversion factor).
    bool valid = false;

    static MeasurementUncertainty Evaluate(const UncertaintyInputs &in);
};
