#include "check/ChannelStatistics.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(ChannelStatistics, AgainstHandComputedValues) {
    // mean 100.5, deviations -1.5 -0.5 0.5 1.5: sum of squares 5, sd sqrt(5/3).
    const ChannelStatistics s = ChannelStatistics::Evaluate({99, 100, 101, 102}, 100, 1, 2);
    EXPECT_DOUBLE_EQ(s.mean, 100.5);
    EXPECT_DOUBLE_EQ(s.sd, std::sqrt(5.0 / 3.0));
    EXPECT_DOUBLE_EQ(s.accuracy, 0.5);
    EXPECT_DOUBLE_EQ(s.precision, std::sqrt(5.0 / 3.0) / 100.5 * 100);
    EXPECT_TRUE(s.passed);
}

TEST(ChannelStatistics, LimitsAndSigns) {
    const struct {
        QVector<double> volumes;
        double accuracyLimit, precisionLimit;
        double accuracy;
        bool passed;
        double testVolume = 100;
    } cases[] = {
        {{98, 98, 98}, 2.0, 1.0, -2.0, true}, // exactly at the limit passes; too little is negative
        {{98, 98, 98}, 1.99, 1.0, -2.0, false},
        {{102, 102, 102}, 2.0, 0.0, 2.0, true},  // no spread: precision 0
        {{99, 101, 100}, 5.0, 0.99, 0.0, false}, // precision 1.0 over its limit
        // CV 0.1 / 20 x 100 comes out 0.50000000000000711: equal to its limit on paper, so it passes.
        {{19.9, 20.0, 20.1}, 1.0, 0.5, 0.0, true, 20},
        {{19.9, 20.0, 20.1}, 1.0, 0.4999, 0.0, false, 20},
        // 1.5625 % of 64 ul, as doubles give it.
        {{65, 65, 65}, 1.5625, 1.0, 1.5625, true, 64},
    };
    for (const auto &c : cases) {
        const ChannelStatistics s =
            ChannelStatistics::Evaluate(c.volumes, c.testVolume, c.accuracyLimit, c.precisionLimit);
        EXPECT_NEAR(s.accuracy, c.accuracy, 1e-12);
        EXPECT_EQ(s.passed, c.passed);
    }
}
