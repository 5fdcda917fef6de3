#include "DecisionRule.h"

#include "ChannelStatistics.h"

#include <cmath>

namespace DecisionRule {

bool WithinLimit(double value, double limit) { return std::fabs(value) <= limit * (1 + kRelativeTolerance); }

Rule FromValue(int value) { return value == GuardBanded ? GuardBanded : SimpleAcceptance; }

Verdict Judge(Rule rule, double accuracy, double accuracyLimit, double precision, double precisionLimit,
              double expandedUncertainty, double testVolume) {
    if (!WithinLimit(precision, precisionLimit))
        return Verdict::TooRandom;
    const Verdict offTarget = accuracy < 0 ? Verdict::TooLow : Verdict::TooHigh;
    if (rule != GuardBanded)
        return WithinLimit(accuracy, accuracyLimit) ? Verdict::Passed : offTarget;
    if (expandedUncertainty < 0 || testVolume <= 0)
        return Verdict::NotJudgeable;
    const double uncertaintyPercent = expandedUncertainty / testVolume * 100.0;
    if (WithinLimit(std::fabs(accuracy) + uncertaintyPercent, accuracyLimit))
        return Verdict::Passed;
    // The pipette is off only when the error is beyond the limit even after the uncertainty is
    // taken off; otherwise, with no room left by the uncertainty, nothing can be said of it.
    if (!WithinLimit(uncertaintyPercent, accuracyLimit) &&
        std::fabs(accuracy) - uncertaintyPercent <= accuracyLimit * (1 + kRelativeTolerance))
        return Verdict::NotJudgeable;
    return offTarget;
}

bool Passes(Rule rule, const ChannelStatistics &statistics, double expandedUncertainty, double testVolume,
            double accuracyLimit) {
    if (!statistics.passed || rule != GuardBanded)
        return statistics.passed;
    return Judge(rule, statistics.accuracy, accuracyLimit, 0, 0, expandedUncertainty, testVolume) == Verdict::Passed;
}

double UncertaintyRatio(double expandedUncertainty, double testVolume, double accuracyLimit) {
    const double permissible = accuracyLimit / 100.0 * testVolume;
    if (!(expandedUncertainty >= 0) || !(permissible > 0))
        return 0;
    return expandedUncertainty / permissible;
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
