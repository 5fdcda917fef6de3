/*
 * Checks the conversion factor against a table of four-decimal values at 40 % humidity and against
 * worked values. The last loop recomputes it from the air and water densities by the formula given
 * in its comment.
 */
#include "check/ConversionFactor.h"

#include <QString>
#include <gtest/gtest.h>

using namespace ConversionFactor;

TEST(ConversionFactor, TableAtFortyPercentHumidity) {
    const double pressures[] = {800, 1013, 1100};
    const struct {
        double t;
        const char *factors[3];
    } rows[] = {{15.0, {"1.0017", "1.0020", "1.0021"}},
                {20.0, {"1.0026", "1.0029", "1.0029"}},
                {25.0, {"1.0038", "1.0040", "1.0041"}},
                {30.0, {"1.0052", "1.0054", "1.0055"}}};
    // Each result is printed with four decimals and compared as text, so only the rounded figure
    // must match the table. A difference that rounds away passes.
    for (const auto &row : rows)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(QString::number(CalculateConversionFactor(row.t, pressures[i], 40), 'f', 4),
                      QString::fromLatin1(row.factors[i]))
                << row.t << " degC, " << pressures[i] << " hPa";
}

TEST(ConversionFactor, WorkedValues) {
    EXPECT_NEAR(CalculateDensityOfAir(20, 1013, 50), 1.19900, 5e-6);
    EXPECT_NEAR(CalculateDensityOfWater(20), 998.2038, 5e-5);
    EXPECT_NEAR(CalculateConversionFactor(20, 1013, 50), 1.002854, 5e-7);
    // At 20 degC and 1013 hPa, humidity from 0 to 80 % moves the factor only in the sixth decimal,
    // from 1.002858 down to 1.002851.
    EXPECT_NEAR(CalculateConversionFactor(20, 1013, 0), 1.002858, 5e-7);
    EXPECT_NEAR(CalculateConversionFactor(20, 1013, 80), 1.002851, 5e-7);
    // Z = 1000 (1 - rhoA/rhoB) / (rhoW - rhoA), the same value written the other way.
    for (double t : {15.0, 22.5, 30.0}) {
        const double a = CalculateDensityOfAir(t, 950, 45);
        const double w = CalculateDensityOfWater(t);
        EXPECT_NEAR(CalculateConversionFactor(t, 950, 45), 1000 * (1 - a / 8000) / (w - a), 1e-12);
    }
}
