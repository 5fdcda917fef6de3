// How a channel's result is judged against the method's limits. Simple acceptance compares the
// measured errors with the limits; the guard-banded rule (ILAC-G8) passes a channel only when its
// systematic error plus the expanded measurement uncertainty stays within the inaccuracy limit.
// Every comparison with a limit allows for the last bits of rounding: a value that equals its
// limit on paper passes.
#pragma once

#include <QString>

struct ChannelStatistics;

namespace DecisionRule {

enum Rule { SimpleAcceptance = 0, GuardBanded = 1 };

// The relative tolerance of every comparison with a limit.
constexpr double kRelativeTolerance = 1e-9;

// |value| <= limit, up to the relative tolerance.
bool WithinLimit(double value, double limit);

// A stored value that is neither rule counts as simple acceptance (older methods have none).
Rule FromValue(int value);

// What a channel's figures say, in the order the check window reports them.
enum class Verdict {
    Passed,
    TooRandom, // imprecision beyond its limit
    TooLow,    // the mean is below the target by more than the rule allows
    TooHigh,
    // Guard-banded only: the uncertainty alone leaves no room for any error (or is unknown), so
    // the result cannot show conformity whatever the pipette does.
    NotJudgeable,
};

// uncertainty is the expanded uncertainty [ul], negative when unknown; the limits in percent.
Verdict Judge(Rule rule, double accuracy, double accuracyLimit, double precision, double precisionLimit,
              double expandedUncertainty, double testVolume);

// passed of the statistics is the simple-acceptance result. For the guard-banded rule an unknown
// uncertainty (negative) fails the channel: conformity cannot be shown without it.
bool Passes(Rule rule, const ChannelStatistics &statistics, double expandedUncertainty, double testVolume,
            double accuracyLimit);

// The expanded uncertainty as a fraction of the maximum permissible systematic error (the
// inaccuracy limit in microlitres); 0 when either is unknown.
double UncertaintyRatio(double expandedUncertainty, double testVolume, double accuracyLimit);
// Above this fraction the uncertainty takes too much of the permissible error for a useful check.
constexpr double kMaxUncertaintyRatio = 1.0 / 3.0;

// The rule as the method screen and the printed report name it; language 2 is German.
QString Name(Rule rule, int language = 0);

} // namespace DecisionRule
