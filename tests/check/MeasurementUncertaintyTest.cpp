#include "check/MeasurementUncertainty.h"
#include "check/ChannelStatistics.h"
#include "check/ConversionFactor.h"
#include "check/DecisionRule.h"
#include "check/StudentT.h"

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
    // Five weighings: nu_eff = 4 x (0.167246 / 0.141421)^4 = 7.82, truncated to 7; t(95.45 %, 7) = 2.4288.
    EXPECT_EQ(u.effectiveDegreesOfFreedom, 7);
    EXPECT_NEAR(u.coverageFactor, 2.42880908, 1e-8);
    EXPECT_NEAR(u.expanded, 2.42880908 * combined, 5e-6);
    EXPECT_NEAR(u.expanded, 0.406208, 1e-5);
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

TEST(StudentT, QuantilesForTheCoverageFactor) {
    // Two-sided 95.45 %: closed forms for 1, 2 and 4 degrees of freedom (tan(pi p / 2);
    // p sqrt(2 / (1 - p^2)); the root of (3x - x^3) / 2 = p with x = t / sqrt(t^2 + 4)), the other
    // values from the regularized incomplete beta function in 30-digit arithmetic; they round to
    // the GUM's table G.2 (13.97, 4.53, 3.31, 2.87, 2.52, 2.37, 2.32, 2.28, 2.13, 2.05, 2.03).
    const double p = 0.9545;
    const struct {
        double nu, t;
    } cases[] = {{1, std::tan(M_PI * p / 2)},
                 {2, p * std::sqrt(2 / (1 - p * p))},
                 {3, 3.30682992072},
                 {4, 2.8693151697},
                 {6, 2.51652834812},
                 {8, 2.36641949974},
                 {9, 2.31980944102},
                 {10, 2.2836816133},
                 {20, 2.13302836189},
                 {50, 2.05125078185}, {100, 2.02531165276}, {1000, 2.002505517219}, {2.5, 3.73199748106}};
    for (const auto &c : cases) {
        EXPECT_NEAR(StudentT::TwoSidedQuantile(p, c.nu), c.t, 1e-9 * c.t) << c.nu;
        EXPECT_NEAR(StudentT::TwoSidedProbability(c.t, c.nu), p, 1e-12) << c.nu;
    }
    const double x = 2.8693151697 / std::sqrt(2.8693151697 * 2.8693151697 + 4);
    EXPECT_NEAR((3 * x - x * x * x) / 2, p, 1e-10);
    // Other probabilities: the familiar 95 % values, towards the normal 1.959964.
    EXPECT_NEAR(StudentT::TwoSidedQuantile(0.95, 10), 2.228138851986, 1e-10);
    EXPECT_NEAR(StudentT::TwoSidedQuantile(0.95, 10000), 1.960201239891, 1e-9);
    EXPECT_TRUE(std::isnan(StudentT::TwoSidedQuantile(1.0, 3)));
    EXPECT_TRUE(std::isnan(StudentT::TwoSidedQuantile(0.9545, 0)));
}

TEST(MeasurementUncertainty, CoverageFactorFromTheEffectiveDegreesOfFreedom) {
    // Factor 1 and no environment: the volumes' scatter and the balance alone, worked out by hand.
    // nu_eff = (n - 1) (u_c^2 / u_rep^2)^2, truncated; k = t(95.45 %, nu_eff), 2 above 100.
    const double rep3 = 0.1 / std::sqrt(3.0); // n = 3: s = 0.1 ul
    const double rep4 = 0.2 / std::sqrt(6.0); // n = 4: s^2 = 0.08 / 3, s / 2
    const double rep10 = 0.1 / 3.0;           // n = 10: s^2 = 0.1 / 9, s / sqrt(10)
    const QVector<double> three = {19.9, 20.0, 20.1}, four = {99.8, 100.0, 100.2, 100.0},
                          ten = {100.1, 99.9, 100.1, 99.9, 100.1, 99.9, 100.1, 99.9, 100.1, 99.9};
    const struct {
        const char *what;
        QVector<double> volumes;
        double readability, calibration;
        double repeatability, combined, nu, k;
    } cases[] = {
        // Only the repeatability: nu_eff = n - 1.
        {"n 3 alone", three, 0, 0, rep3, rep3, 2, 4.52655076008},
        {"n 4 alone", four, 0, 0, rep4, rep4, 3, 3.30682992072},
        {"n 10 alone", ten, 0, 0, rep10, rep10, 9, 2.31980944102},
        // Readability 0.2 mg: 0.2 / sqrt(6) = u_rep of n = 4; u_c^2 = 2 u_rep^2, nu_eff = 3 x 4 = 12.
        {"n 4 readability", four, 0.2, 0, rep4, rep4 * std::sqrt(2.0), 12, 2.23135131708},
        // Calibration u_rep / sqrt(2): u_c^2 = 1.5 u_rep^2, nu_eff = 3 x 2.25 = 6.75, truncated to 6.
        {"n 4 truncated", four, 0, rep4 / std::sqrt(2.0), rep4, rep4 * std::sqrt(1.5), 6, 2.51652834812},
        // n = 3 with calibration u_rep: nu_eff = 2 x 4 = 8.
        {"n 3 calibration", three, 0, rep3, rep3, rep3 * std::sqrt(2.0), 8, 2.36641949974},
        // n = 10 with calibration sqrt(7/3) u_rep: u_c^2 / u_rep^2 = 10/3, nu_eff = 9 x 100/9 = 100: still t.
        {"n 10 at 100", ten, 0, rep10 * std::sqrt(7.0 / 3.0), rep10, rep10 * std::sqrt(10.0 / 3.0), 100, 2.02531165276},
        // Calibration 2 u_rep: nu_eff = 9 x 25 = 225 > 100, k = 2.
        {"n 10 large", ten, 0, 2 * rep10, rep10, rep10 * std::sqrt(5.0), 225, 2.0},
    };
    for (const auto &c : cases) {
        UncertaintyInputs in;
        in.volumes = c.volumes;
        in.conversionFactor = 1.0;
        in.meanMass = 100;
        in.readability = c.readability;
        in.calibration = c.calibration;
        in.temperatureHalfWidth = in.pressureHalfWidth = in.humidityHalfWidth = 0;
        const MeasurementUncertainty u = MeasurementUncertainty::Evaluate(in);
        ASSERT_TRUE(u.valid) << c.what;
        EXPECT_NEAR(u.repeatability, c.repeatability, 1e-12) << c.what;
        EXPECT_NEAR(u.combined, c.combined, 1e-12) << c.what;
        EXPECT_EQ(u.effectiveDegreesOfFreedom, c.nu) << c.what;
        EXPECT_NEAR(u.coverageFactor, c.k, 1e-9) << c.what;
        EXPECT_NEAR(u.expanded, c.k * c.combined, 1e-9) << c.what;
    }
    // Weighings that do not scatter: infinitely many degrees of freedom, k = 2.
    UncertaintyInputs in;
    in.volumes = {50, 50, 50};
    in.conversionFactor = 1.0;
    in.meanMass = 50;
    in.calibration = 0.01;
    const MeasurementUncertainty u = MeasurementUncertainty::Evaluate(in);
    EXPECT_TRUE(std::isinf(u.effectiveDegreesOfFreedom));
    EXPECT_EQ(u.coverageFactor, 2.0);
}

TEST(MeasurementUncertainty, TheEnvironmentHalfWidthsAreInputs) {
    UncertaintyInputs in;
    in.volumes = {100.0, 100.1, 99.9};
    in.conversionFactor = ConversionFactor::CalculateConversionFactor(20, 1013, 50);
    in.meanMass = 100.0 / in.conversionFactor;
    in.temperature = 20;
    in.pressure = 1013;
    in.humidity = 50;
    const MeasurementUncertainty defaults = MeasurementUncertainty::Evaluate(in);
    in.temperatureHalfWidth = 0.1;
    in.pressureHalfWidth = 1;
    in.humidityHalfWidth = 5;
    const MeasurementUncertainty own = MeasurementUncertainty::Evaluate(in);
    // A five times better thermometer gives a fifth of the component; likewise the others.
    EXPECT_NEAR(own.temperature, defaults.temperature / 5, 1e-12);
    EXPECT_NEAR(own.pressure, defaults.pressure / 10, 1e-12);
    EXPECT_NEAR(own.humidity, defaults.humidity / 2, 1e-12);
    EXPECT_NEAR(own.temperature, own.temperatureSensitivity * 0.1 / std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(own.temperatureSensitivity, 100.0 / in.conversionFactor * 2.03827e-4, 1e-7);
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
    // What the check window reports for each: test volume 10 ul, inaccuracy limit 1.2 %, imprecision 1 %.
    using DecisionRule::Verdict;
    const struct {
        DecisionRule::Rule rule;
        double accuracy, precision, uncertainty;
        Verdict verdict;
    } verdicts[] = {
        {DecisionRule::SimpleAcceptance, -1.2, 1.0, 5.0, Verdict::Passed},      // both at their limits
        {DecisionRule::SimpleAcceptance, -1.21, 0.5, 0.0, Verdict::TooLow},
        {DecisionRule::SimpleAcceptance, 0.0, 1.01, 0.0, Verdict::TooRandom},
        {DecisionRule::GuardBanded, 0.2, 0.5, 0.1, Verdict::Passed},            // 0.2 % + 1 % = limit
        {DecisionRule::GuardBanded, 0.3, 0.5, 0.1, Verdict::TooHigh},           // U leaves room, the error is off
        {DecisionRule::GuardBanded, 0.0, 0.5, 0.121, Verdict::NotJudgeable},    // U alone beyond the limit
        {DecisionRule::GuardBanded, -2.5, 0.5, 0.13, Verdict::NotJudgeable},    // 2.5 - 1.3 = 1.2: could be in
        {DecisionRule::GuardBanded, -2.6, 0.5, 0.13, Verdict::TooLow},          // off even after U
        {DecisionRule::GuardBanded, 0.0, 0.5, -1, Verdict::NotJudgeable},       // U unknown
        {DecisionRule::GuardBanded, 0.0, 2.0, 0.5, Verdict::TooRandom},         // imprecision decides first
    };
    for (const auto &v : verdicts)
        EXPECT_EQ(DecisionRule::Judge(v.rule, v.accuracy, 1.2, v.precision, 1.0, v.uncertainty, 10), v.verdict)
            << v.rule << " " << v.accuracy << " U " << v.uncertainty;
    // U against the maximum permissible systematic error (1.2 % of 10 ul = 0.12 ul).
    EXPECT_NEAR(DecisionRule::UncertaintyRatio(0.04, 10, 1.2), 1.0 / 3.0, 1e-12);
    EXPECT_EQ(DecisionRule::UncertaintyRatio(-1, 10, 1.2), 0);

    EXPECT_EQ(DecisionRule::FromValue(1), DecisionRule::GuardBanded);
    EXPECT_EQ(DecisionRule::FromValue(0), DecisionRule::SimpleAcceptance);
    EXPECT_EQ(DecisionRule::FromValue(7), DecisionRule::SimpleAcceptance);
}
