#include "DecisionRule.h"

#include "ChannelStatistics.h"

#include <cmath>

namespace DecisionRule {

namespace {
// Sums of errors that print equal to the limit must not fail through a rounding in the last bit.
constexpr double kTolerance = 1e-9;
} // namespace

Rule FromValue(int value) { return value == GuardBanded ? GuardBanded : SimpleAcceptance; }

double AccuracyMargin(Rule rule, double accuracyLimit, double expandedUncertainty, double testVolume) {
    if (rule != GuardBanded)
        return accuracyLimit;
    if (expandedUncertainty < 0 || testVolume <= 0)
        return -1;
    return accuracyLimit - expandedUncertainty / testVolume * 100.0 + kTolerance;
}

bool Passes(Rule rule, const ChannelStatistics &statistics, double expandedUncertainty, double testVolume,
            double accuracyLimit) {
    if (!statistics.passed || rule != GuardBanded)
        return statistics.passed;
    const double margin = AccuracyMargin(rule, accuracyLimit, expandedUncertainty, testVolume);
    return margin >= 0 && std::fabs(statistics.accuracy) <= margin;
}

QString Name(Rule rule, int language) {
    const bool german = language == 2;
    if (rule == GuardBanded)
        return german ? QStringLiteral("Mit Schutzband (Abweichung plus Messunsicherheit innerhalb des Limits, "
                                       "ILAC-G8)")
                      : QStringLiteral("Guard-banded (error plus measurement uncertainty within the limit, ILAC-G8)");
    return german ? QStringLiteral("Einfache Akzeptanz (gemessene Abweichung innerhalb des Limits)")
                  : QStringLiteral("Simple acceptance (measured error within the limit)");
}

} // namespace DecisionRule
