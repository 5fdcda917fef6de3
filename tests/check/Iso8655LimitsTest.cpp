#include "base/VolumetraError.h"
#include "check/Iso8655Limits.h"

#include <QVector>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using Iso8655Limits::BuildPreset;

TEST(Iso8655Limits, PresetsAcrossNominalVolumesKindsAndChannels) {
    // Limits in ul of ISO 8655-2:2002 (10 ul: 0.12 / 0.08; 100 ul: 0.8 / 0.3; 1000 ul: 8 / 3;
    // 5000 ul: 40 / 15), doubled for multichannel pipettes, in percent of each test volume.
    const struct {
        double nominal;
        bool variable;
        int channels;
        QVector<double> volumes, accuracy, precision;
    } cases[] = {
        {10, false, 1, {10}, {1.2}, {0.8}},     {10, true, 1, {1, 5, 10}, {12, 2.4, 1.2}, {8, 1.6, 0.8}},
        {10, false, 8, {10}, {2.4}, {1.6}},     {10, true, 12, {1, 5, 10}, {24, 4.8, 2.4}, {16, 3.2, 1.6}},
        {100, false, 1, {100}, {0.8}, {0.3}},   {100, true, 1, {10, 50, 100}, {8, 1.6, 0.8}, {3, 0.6, 0.3}},
        {100, false, 12, {100}, {1.6}, {0.6}},  {100, true, 8, {10, 50, 100}, {16, 3.2, 1.6}, {6, 1.2, 0.6}},
        {1000, false, 1, {1000}, {0.8}, {0.3}}, {1000, true, 1, {100, 500, 1000}, {8, 1.6, 0.8}, {3, 0.6, 0.3}},
        {1000, false, 8, {1000}, {1.6}, {0.6}}, {1000, true, 8, {100, 500, 1000}, {16, 3.2, 1.6}, {6, 1.2, 0.6}},
        {5000, false, 1, {5000}, {0.8}, {0.3}}, {5000, true, 1, {500, 2500, 5000}, {8, 1.6, 0.8}, {3, 0.6, 0.3}},
        {5000, false, 8, {5000}, {1.6}, {0.6}}, {5000, true, 8, {500, 2500, 5000}, {16, 3.2, 1.6}, {6, 1.2, 0.6}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.nominal << " ul, variable " << c.variable << ", " << c.channels << " ch");
        const Iso8655Limits::MethodPreset p = BuildPreset(c.nominal, c.variable, c.channels);
        EXPECT_EQ(p.measurements, 10);
        ASSERT_EQ(p.volumes, c.volumes.size());
        for (int i = 0; i < p.volumes; ++i) {
            EXPECT_DOUBLE_EQ(p.volume[i], c.volumes[i]);
            EXPECT_DOUBLE_EQ(p.accuracy[i], c.accuracy[i]);
            EXPECT_DOUBLE_EQ(p.precision[i], c.precision[i]);
        }
        for (int i = p.volumes; i < 4; ++i)
            EXPECT_EQ(p.volume[i], 0);
    }
}

TEST(Iso8655Limits, NamesTheMethodAfterThePipette) {
    EXPECT_EQ(BuildPreset(1000, true, 8).name, QStringLiteral("ISO 8655, 1000 \u00b5l, variable, 8 channels"));
    EXPECT_EQ(BuildPreset(10, false, 1).name, QStringLiteral("ISO 8655, 10 \u00b5l, fixed, 1 channel"));
}

TEST(Iso8655Limits, BetweenTwoRowsTheNextLargerRowsPercentApplies) {
    // 300 ul lies between 200 and 500 ul: 0.8 % and 0.3 % of 300 ul.
    const Iso8655Limits::Limits l = Iso8655Limits::ForNominalVolume(300, false);
    EXPECT_NEAR(l.systematic, 2.4, 1e-12);
    EXPECT_NEAR(l.random, 0.9, 1e-12);
    // 3 ul: the 5 ul row's 2.5 % and 1.5 %, doubled for a multichannel pipette.
    const Iso8655Limits::Limits m = Iso8655Limits::ForNominalVolume(3, true);
    EXPECT_NEAR(m.systematic, 0.15, 1e-12);
    EXPECT_NEAR(m.random, 0.09, 1e-12);
    // Percent limits never come out looser than the standard: 0.9 ul at 30 ul is 3 %, at 150 ul 0.6 %.
    const Iso8655Limits::MethodPreset p = BuildPreset(300, true, 1);
    EXPECT_DOUBLE_EQ(p.accuracy[0], 8.0);
    EXPECT_DOUBLE_EQ(p.precision[1], 0.6);
}

TEST(Iso8655Limits, OutsideTheTableIsRefused) {
    for (double nominal : {0.0, 0.5, 10000.5, 20000.0, -5.0})
        EXPECT_THROW(Iso8655Limits::ForNominalVolume(nominal, false), VolumetraError) << nominal;
    EXPECT_NO_THROW(Iso8655Limits::ForNominalVolume(1, false));
    EXPECT_NO_THROW(Iso8655Limits::ForNominalVolume(10000, true));
}

TEST(Iso8655Limits, AVariablePipetteIsTestedFromItsLowerVolumeLimit) {
    // The lower limit of the useful range or 10 % of nominal, whichever is greater; then 50 % and 100 %.
    const struct {
        double nominal, lowerLimit;
        std::vector<double> volumes;
    } cases[] = {
        {200, 50, {50, 100, 200}},    // a 50-200 ul pipette: 20 ul would lie below its range
        {200, 20, {20, 100, 200}},    // the limit equals 10 %
        {200, 0, {20, 100, 200}},     // no limit known: 10 %
        {1000, 50, {100, 500, 1000}}, // 10 % is the greater
        {100, 60, {60, 100}},         // a range from above half the nominal volume: no middle volume
        {100, 50, {50, 100}},
    };
    for (const auto &c : cases) {
        const Iso8655Limits::MethodPreset p = BuildPreset(c.nominal, true, 1, c.lowerLimit);
        ASSERT_EQ(p.volumes, int(c.volumes.size())) << c.nominal << " from " << c.lowerLimit;
        for (int i = 0; i < p.volumes; ++i)
            EXPECT_EQ(p.volume[i], c.volumes[size_t(i)]) << c.nominal << " from " << c.lowerLimit;
        // The limits in ul are the nominal volume's at every test volume.
        const double systematic = Iso8655Limits::ForNominalVolume(c.nominal, false).systematic;
        EXPECT_NEAR(p.accuracy[0], std::floor(systematic / c.volumes[0] * 10000 + 1e-6) / 100, 1e-12);
    }
    EXPECT_EQ(BuildPreset(200, false, 1, 50).volumes, 1) << "a fixed pipette has its nominal volume only";
    EXPECT_EQ(BuildPreset(200, true, 8, 50).channels, 8);
}

TEST(Iso8655Limits, TheBalanceEachTestVolumeNeeds) {
    const struct {
        double volume, readability;
    } cases[] = {{1, 0.001},  {10, 0.001},  {10.5, 0.01}, {100, 0.01},  {100.1, 0.1},
                 {1000, 0.1}, {10000, 0.1}, {10001, 1.0}, {200000, 1.0}};
    for (const auto &c : cases)
        EXPECT_EQ(Iso8655Limits::RequiredReadability(c.volume), c.readability) << c.volume;
}
