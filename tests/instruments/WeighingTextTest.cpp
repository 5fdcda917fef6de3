#include "instruments/WeighingText.h"
#include "WeighingFormat.h"
#include "app/VolumetraError.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace WeighingText;

TEST(WeighingText, ParseBalanceValue) {
    const struct {
        const char *text;
        double value;
    } cases[] = {
        {"+     100.34 mg", 100.34},
        {"   0.25 g", 0.25},
        {"-     0.52 mg", 0.52},
        {"1,5", 1.5},
        {"-0.5", 0.5},
        {"1E3", 1000},
        {"S S     100.34 mg", 100.34},
        {"\t42\r\n", 42},
        {".5", 0.5},
    };
    // The user's decimal separator plays no part.
    for (const QLocale &locale : {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::English)}) {
        QLocale::setDefault(locale);
        for (const auto &c : cases)
            EXPECT_DOUBLE_EQ(ParseBalanceValue(QString::fromUtf8(c.text)), c.value) << c.text;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    const struct {
        const char *text;
        const char *message;
    } failures[] = {
        {"OK", "'' is not a valid floating point value"},
        {"", "'' is not a valid floating point value"},
        {"ST,GS    12.3 g", "'.GS    12.3' is not a valid floating point value"},
        {"1.234,5", "'1.234.5' is not a valid floating point value"},
    };
    for (const auto &f : failures) {
        try {
            ParseBalanceValue(QString::fromUtf8(f.text));
            ADD_FAILURE() << f.text << " parsed";
        } catch (const EConvertError &error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(f.message));
        }
    }
}

TEST(WeighingText, UnitsAndDigits) {
    const struct {
        const char *text;
        const char *unit;
    } units[] = {{" 0.25 MG", "mg"}, {"1.2 kg", "kg"}, {"0.25 g", "g"}, {"12.5", ""}, {"S S 1 mg", "mg"}};
    for (const auto &u : units)
        EXPECT_EQ(ExtractMassUnit(QString::fromUtf8(u.text)), QString::fromUtf8(u.unit)) << u.text;
    EXPECT_TRUE(ContainsDigit("abc7"));
    EXPECT_FALSE(ContainsDigit("\r\n"));
    EXPECT_FALSE(ContainsDigit("OK"));

    bool known = true;
    EXPECT_EQ(UnitFactor("kg"), 1000000);
    EXPECT_EQ(UnitFactor("g"), 1000);
    EXPECT_EQ(UnitFactor("mg"), 1);
    EXPECT_EQ(UnitFactor("MG", &known), 0);
    EXPECT_FALSE(known);
}

TEST(WeighingText, SimulatorLinesParseBackToTheirMass) {
    using WeighingFormat::Format;
    EXPECT_EQ(WeighingFormat::Line(100.34, Format::Plain), "+     100.34 mg\r\n");
    EXPECT_EQ(WeighingFormat::Line(100.34, Format::Sics), "S S     100.34 mg\r\n");
    EXPECT_EQ(WeighingFormat::Line(100.34, Format::Grams), "+    0.10034 g\r\n");
    for (Format f : {Format::Plain, Format::Sics, Format::Grams}) {
        const QString line = QString::fromLatin1(WeighingFormat::Line(98.76, f));
        EXPECT_DOUBLE_EQ(ParseBalanceValue(line) * UnitFactor(ExtractMassUnit(line)), 98.76) << line.toStdString();
    }
}
