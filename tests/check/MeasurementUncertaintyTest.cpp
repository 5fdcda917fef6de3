#include "check/MeasurementUncertainty.h"
#include "check/ChannelStatistics.h"
#include "check/ConversionFactor.h"
#include "check/DecisionRule.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(MeasurementUncertainty, WorkedBudgetForOneChannel) {
    // Five weighings of a 1000 ul channel at 20 degC, 1013 hPa, 50 %: Z = 1.00285387 ul/mg.
    UncertaintyInputs in;
    in.volumes = {1000.2, 999.8, 1000.4, 999.6, 1000.0};
    in.temperature = 20;
    in.pressure = 1013;
    in.humidity = 50;
    in.conversionFactor = ConversionFactor::CalculateConversionFactor(20, 1013, 50);
    ASSERT_NEAR(in.conversionFactor, 1.00285387, 1e-8);
    in.meanMass = 1000.0 / in.conversionFactor; // 997.15425 mg
    in.readability = 0.1;
    in.calibration = 0.05;
    in.evaporation = 0.03;
    const MeasurementUncertainty u = MeasurementUncertainty::Evaluate(in);
    ASSERT_TRUE(u.valid);

    const double z = 1.00285387, m = 997.15425;
    // Repeatability: deviations 0.2, -0.2, 0.4, -0.4, 0; s = sqrt(0.4 / 4); s / sqrt(5) = sqrt(0.02).
    const double rep = std::sqrt(0.02); // 0.141421
    // Balance: two readings (tare and gross), each rectangular +/- 0.05 mg: 0.1 / sqrt(6) mg.
    const double res = z * 0.1 / std::sqrt(6.0); // 0.040941
    const double cal = z * 0.05;                 // 0.050143
    // Environment: sensitivities of Z at 20 degC, 1013 hPa, 50 %, worked out apart from the program
    // (differences of the density formulas over +/-1e-4): dZ/dt = 2.03827e-4 /degC,
    // dZ/dp = 1.04668e-6 /hPa, dZ/dh = -9.1562e-8 /%. Half-widths 0.5 degC, 10 hPa, 10 %.
    const double temp = m * 2.03827e-4 * 0.5 / std::sqrt(3.0); // 0.058672
    const double press = m * 1.04668e-6 * 10 / std::sqrt(3.0); // 0.006026
    const double humid = m * 9.1562e-8 * 10 / std::sqrt(3.0);  // 0.000527
    const double evap = z * 0.03 / std::sqrt(3.0);             // 0.017370
    EXPECT_NEAR(u.repeatability, rep, 1e-9);
    EXPECT_NEAR(u.readability, res, 1e-7);
    EXPECT_NEAR(u.calibration, cal, 1e-7);
    EXPECT_NEAR(u.temperature, temp, 2e-6);
    EXPECT_NEAR(u.pressure, press, 2e-6);
    EXPECT_NEAR(u.humidity, humid, 2e-6);
    EXPECT_NEAR(u.evaporation, evap, 1e-7);
    const double combined = std::sqrt(rep * rep + res * res + cal * cal + temp * temp + press * press + humid * humid +
                                      evap * evap); // 0.167246
    EXPECT_NEAR(u.combined, combined, 2e-6);
    EXPECT_NEAR(u.expanded, 2 * combined, 4e-6);
    EXPECT_NEAR(u.expanded, 0.334492, 1e-5);
}

TEST(MeasurementUncertainty, NoBudgetWithoutScatterOrFactor) {
    UncertaintyInputs in;
    in.volumes = {100.0};
    in.conversionFactor = 1.0029;
    EXPECT_FALSE(MeasurementUncertainty::Evaluate(in).valid);
    in.volumes = {0, 0, 0}; // environment out of range during the check: factor 0, volumes 0
    in.conversionFactor = 0;
    EXPECT_FALSE(MeasurementUncertainty::Evaluate(in).valid);
    // Without evaporation entered the component is 0, not a default.
    in.volumes = {100, 100, 100};
    in.conversionFactor = 1.0029;
    in.meanMass = 99.7;
    const MeasurementUncertainty u = MeasurementUncertainty::Evaluate(in);
    EXPECT_TRUE(u.valid);
    EXPECT_EQ(u.evaporation, 0);
    EXPECT_EQ(u.repeatability, 0);
}

TEST(DecisionRule, AtItsBoundaries) {
    // Test volume 100 ul, inaccuracy limit 1.00 %, imprecision limit 1.00 %.
    const struct {
        QVector<double> volumes;
        DecisionRule::Rule rule;
        double uncertainty;
        bool passed;
    } cases[] = {
        {{100.5, 100.5, 100.5}, DecisionRule::SimpleAcceptance, 0.8, true}, // the Part's rule ignores U
        {{101.0, 101.0, 101.0}, DecisionRule::SimpleAcceptance, 5.0, true}, // exactly at the limit
        {{101.01, 101.01, 101.01}, DecisionRule::SimpleAcceptance, 0.0, false},
        {{100.5, 100.5, 100.5}, DecisionRule::GuardBanded, 0.5, true},   // 0.5 % + 0.5 % = limit
        {{100.5, 100.5, 100.5}, DecisionRule::GuardBanded, 0.51, false}, // just beyond
        {{99.5, 99.5, 99.5}, DecisionRule::GuardBanded, 0.5, true},      // too little counts alike
        {{99.5, 99.5, 99.5}, DecisionRule::GuardBanded, 0.500001, false},
        {{100.0, 100.0, 100.0}, DecisionRule::GuardBanded, 1.0, true},   // U alone fills the band
        {{100.0, 100.0, 100.0}, DecisionRule::GuardBanded, 1.01, false}, // U wider than the band
        {{100.0, 100.0, 100.0}, DecisionRule::GuardBanded, -1, false},   // uncertainty unknown
        {{98, 100, 102}, DecisionRule::GuardBanded, 0.0, false},         // imprecision 2 % fails first
    };
    for (const auto &c : cases) {
        const ChannelStatistics s = ChannelStatistics::Evaluate(c.volumes, 100, 1.0, 1.0);
        EXPECT_EQ(DecisionRule::Passes(c.rule, s, c.uncertainty, 100, 1.0), c.passed)
            << c.volumes[0] << " rule " << c.rule << " U " << c.uncertainty;
    }
    EXPECT_EQ(DecisionRule::FromValue(1), DecisionRule::GuardBanded);
    EXPECT_EQ(DecisionRule::FromValue(0), DecisionRule::SimpleAcceptance);
    EXPECT_EQ(DecisionRule::FromValue(7), DecisionRule::SimpleAcceptance);
}
