// The maximum permissible errors of ISO 8655-2 for air-displacement piston pipettes, and the
// checking method they give a pipette: test volumes, weighings and limits in percent.
#pragma once

#include <QString>

namespace Iso8655Limits {

// Maximum permissible errors at one nominal volume, in microlitres.
struct Limits {
    double systematic = 0; // +/- of the mean volume
    double random = 0;     // repeatability standard deviation
};

// The limits for a pipette of this nominal volume [ul]; multichannel pipettes get the standard's
// multichannel limits. Throws VolumetraError outside the standard's range (1 ul to 10 ml).
Limits ForNominalVolume(double nominal, bool multichannel);

// A checking method as the method screen edits it.
struct MethodPreset {
    QString name;
    int channels = 1;
    int measurements = 0;
    int volumes = 0;
    double volume[4] = {0, 0, 0, 0};    // ul
    double accuracy[4] = {0, 0, 0, 0};  // inaccuracy limit, +/- %
    double precision[4] = {0, 0, 0, 0}; // imprecision limit (coefficient of variation), %
};

// Fixed volume: the nominal volume alone. Variable volume: the lower limit of the useful volume
// range or 10 % of the nominal volume, whichever is greater, then 50 % and 100 % of it, each with
// the limits in microlitres of the nominal volume turned into percent of that test volume.
// lowerLimit is 0 when not known; a lower limit at or above 50 % of the nominal volume leaves two
// test volumes.
MethodPreset BuildPreset(double nominal, bool variableVolume, int channels, double lowerLimit = 0);

// The coarsest balance readability [mg] that ISO 8655-6 allows for weighing this test volume [ul].
double RequiredReadability(double testVolume);

// The standard's number of weighings per test volume.
constexpr int kWeighings = 10;

} // namespace Iso8655Limits
