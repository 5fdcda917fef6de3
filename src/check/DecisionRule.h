// How a channel's result is judged against the method's limits. Simple acceptance compares the
// measured errors with the limits; the guard-banded rule (ILAC-G8) passes a channel only when its
// systematic error plus the expanded measurement uncertainty stays within the inaccuracy limit.
#pragma once

#include <QString>

struct ChannelStatistics;

namespace DecisionRule {

enum Rule { SimpleAcceptance = 0, GuardBanded = 1 };

// A stored value that is neither rule counts as simple acceptance (older methods have none).
Rule FromValue(int value);

// passed of the statistics is the simple-acceptance result. For the guard-banded rule an unknown
// uncertainty (negative) fails the channel: conformity cannot be shown without it.
bool Passes(Rule rule, const ChannelStatistics &statistics, double expandedUncertainty, double testVolume,
            double accuracyLimit);

// The inaccuracy margin [%] left for the measured error: the limit itself, or less by the
// uncertainty in percent of the test volume (negative when the uncertainty is unknown).
double AccuracyMargin(Rule rule, double accuracyLimit, double expandedUncertainty, double testVolume);

// The rule as the method screen and the printed report name it; language 2 is German.
QString Name(Rule rule, int language = 0);

} // namespace DecisionRule
