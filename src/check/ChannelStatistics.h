// The evaluation of one test volume on one channel: mean volume, sample standard deviation,
// inaccuracy and imprecision against the method's limits.
#pragma once

#include <QVector>

struct ChannelStatistics {
    double mean = 0;
    double sd = 0;
    double accuracy = 0;  // (mean - test volume) / test volume x 100, signed
    double precision = 0; // sd / mean x 100; 0 when sd or mean is 0
    bool passed = false;  // |accuracy| <= accuracy limit and |precision| <= precision limit, up to rounding

    // Needs at least two volumes for a standard deviation.
    static ChannelStatistics Evaluate(const QVector<double> &volumes, double testVolume, double accuracyLimit,
                                      double precisionLimit);
};
