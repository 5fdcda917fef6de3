#include "Iso8655Limits.h"

#include "base/VolumetraError.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace Iso8655Limits {

namespace {

struct Row {
    double nominal;    // ul
    double systematic; // ul
    double random;     // ul
};

// ISO 8655-2:2002 (first edition), table 1: maximum permissible errors of single-channel
// air-displacement pipettes. For multichannel pipettes the same edition allows twice these values.
const Row kTable[] = {
    {1, 0.05, 0.05},   {2, 0.08, 0.04},    {5, 0.125, 0.075},   {10, 0.12, 0.08}, {20, 0.2, 0.1},
    {50, 0.5, 0.2},    {100, 0.8, 0.3},    {200, 1.6, 0.6},     {500, 4.0, 1.5},  {1000, 8.0, 3.0},
    {2000, 16.0, 6.0}, {5000, 40.0, 15.0}, {10000, 60.0, 30.0},
};
constexpr double kMultichannelFactor = 2.0;

// Percent limits keep two decimals (as the method screen shows them) and are rounded down, so
// that a preset is never looser than the standard.
double PercentLimit(double microlitres, double testVolume) {
    return std::floor(microlitres / testVolume * 100.0 * 100.0 + 1e-6) / 100.0;
}

} // namespace

Limits ForNominalVolume(double nominal, bool multichannel) {
    const Row &smallest = kTable[0];
    const Row &largest = kTable[std::size(kTable) - 1];
    if (!(nominal >= smallest.nominal && nominal <= largest.nominal))
        throw VolumetraError(QStringLiteral("ISO 8655-2 gives limits for nominal volumes from %1 to %2 \u00b5l.")
                                 .arg(QLocale().toString(smallest.nominal))
                                 .arg(QLocale().toString(largest.nominal)));
    // A nominal volume between two rows takes the relative limits (percent of the nominal volume)
    // of the next larger row of the table.
    const Row *row = &largest;
    for (const Row &r : kTable) {
        if (r.nominal >= nominal) {
            row = &r;
            break;
        }
    }
    const double scale = nominal / row->nominal * (multichannel ? kMultichannelFactor : 1.0);
    return {row->systematic * scale, row->random * scale};
}

MethodPreset BuildPreset(double nominal, bool variableVolume, int channels, double lowerLimit) {
    const bool multichannel = channels > 1;
    const Limits limits = ForNominalVolume(nominal, multichannel);
    MethodPreset preset;
    preset.channels = channels;
    preset.measurements = kWeighings;
    if (variableVolume) {
        const double lowest = std::max(lowerLimit, 0.1 * nominal);
        for (double volume : {lowest, 0.5 * nominal, nominal}) {
            // A range that starts at half the nominal volume or above has no separate middle volume.
            if (preset.volumes > 0 && volume <= preset.volume[preset.volumes - 1])
                continue;
            preset.volume[preset.volumes++] = volume;
        }
    } else {
        preset.volumes = 1;
        preset.volume[0] = nominal;
    }
    for (int i = 0; i < preset.volumes; ++i) {
        preset.accuracy[i] = PercentLimit(limits.systematic, preset.volume[i]);
        preset.precision[i] = PercentLimit(limits.random, preset.volume[i]);
    }
    preset.name = QStringLiteral("ISO 8655, %1 \u00b5l, %2, %3")
                      .arg(QString::number(nominal, 'g', 10),
                           variableVolume ? QStringLiteral("variable") : QStringLiteral("fixed"),
                           multichannel ? QStringLiteral("%1 channels").arg(channels) : QStringLiteral("1 channel"));
    return preset;
}

double RequiredReadability(double testVolume) {
    // ISO 8655-6, the balance by test volume: readability 0.001 mg up to 10 ul, 0.01 mg up to
    // 100 ul, 0.1 mg up to 10 ml, 1 mg up to 200 ml.
    if (testVolume <= 10)
        return 0.001;
    if (testVolume <= 100)
        return 0.01;
    if (testVolume <= 10000)
        return 0.1;
    return 1.0;
}

} // namespace Iso8655Limits
