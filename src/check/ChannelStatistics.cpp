/*
 * Computes one channel's mean, sample standard deviation, signed inaccuracy and imprecision in
 * percent. It passes the result only when both values fall within their limits through
 * DecisionRule::WithinLimit.
 */
#include "ChannelStatistics.h"

#include "DecisionRule.h"

#include <cmath>

ChannelStatistics ChannelStatistics::Evaluate(const QVector<double> &volumes, double testVolume, double accuracyLimit,
                                              double precisionLimit) {
    ChannelStatistics s;
    const int n = int(volumes.size());
    // No volumes: all values stay 0 and passed stays false.
    if (n == 0)
        return s;
    double sum = 0;
    for (double v : volumes)
        sum += v;
    s.mean = sum / n;
    s.accuracy = testVolume != 0 ? (s.mean - testVolume) / testVolume * 100.0 : 0.0;
    double squares = 0;
    for (double v : volumes)
        squares += (v - s.mean) * (v - s.mean);
    // n-1 divisor. For example, 9.9 and 10.1 against 10 give mean 10, sd 0.1414, precision 1.414%.
    // A single volume gives sd 0.
    s.sd = n > 1 ? std::sqrt(squares / (n - 1)) : 0.0;
    s.precision = (s.sd == 0 || s.mean == 0) ? 0.0 : s.sd / s.mean * 100.0;
    s.passed =
        DecisionRule::WithinLimit(s.accuracy, accuracyLimit) && DecisionRule::WithinLimit(s.precision, precisionLimit);
    return s;
}
