/*
 * Tests the WeighingText functions that turn a line printed by a balance into a mass:
 * ParseBalanceValue reads a number out of loose text, ReadBalanceLine sorts makers' print formats
 * into a state, value, unit and format name, and RefusalMessage, IsReceivedWeighing and
 * ReceivedTextRefusal decide whether a received line is taken. One test round-trips the lines that
 * WeighingFormat builds through ReadBalanceLine and RefusalMessage. Others check the reading of
 * each maker's lines and the wording of each refusal. Tests that change the default QLocale set it
 * back, because later code reads that global setting.
 */
#include "WeighingFormat.h"
#include "base/VolumetraError.h"
#include "base/WeighingText.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace WeighingText;

// The table shows that a comma is read as the decimal point, and that a leading sign or status
// letters may stand apart from the number. It also shows that the trailing minus in "5-" is
// ignored and yields 5.
TEST(WeighingText, ParseBalanceValue) {
    const struct {
        const char *text;
        double value;
    } cases[] = {
        {"+     100.34 mg", 100.34},
        {"   0.25 g", 0.25},
        {"-     0.52 mg", -0.52},
        {"1,5", 1.5},
        {"-0.5", -0.5},
        {"S S    -12.5 mg", -12.5},
        {"N     -    0.031 g", -0.031},
        {"5-", 5},
        {"1E3", 1000},
        {"S S     100.34 mg", 100.34},
        {"\t42\r\n", 42},
        {".5", 0.5},
    };
    // The user's decimal separator plays no part.
    for (const QLocale &locale : {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::English)}) {
        // QLocale::setDefault is process-wide, so each case runs once with German rules (comma as
        // decimal separator) and once with English, and must give the same value both times.
        QLocale::setDefault(locale);
        for (const auto &c : cases)
            EXPECT_DOUBLE_EQ(ParseBalanceValue(QString::fromUtf8(c.text)), c.value) << c.text;
    }
    // Sets a fixed default locale so that the remaining tests and test cases do not run under the
    // German one left by the loop.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // Each message quotes the text as it was handed to the number conversion. "1.234,5" appears as
    // '1.234.5', with the comma turned into a point. "OK" appears as '', with nothing numeric
    // left.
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
        // An EConvertError is expected; a line that parses is reported through ADD_FAILURE, and
        // any other exception type escapes and fails the test.
        try {
            ParseBalanceValue(QString::fromUtf8(f.text));
            ADD_FAILURE() << f.text << " parsed";
        } catch (const EConvertError &error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(f.message));
        }
    }
}

// ExtractMassUnit lowercases the unit it finds ("MG" gives "mg") and gives an empty string when
// there is none. UnitFactor gives milligrams per unit and is case-sensitive.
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

    // The flag starts true, so the later EXPECT_FALSE proves that UnitFactor cleared it for the
    // unknown "MG", which also yields factor 0.
    bool known = true;
    EXPECT_EQ(UnitFactor("kg"), 1000000);
    EXPECT_EQ(UnitFactor("g"), 1000);
    EXPECT_EQ(UnitFactor("mg"), 1);
    EXPECT_EQ(UnitFactor("MG", &known), 0);
    EXPECT_FALSE(known);
}

TEST(WeighingText, SimulatorLinesReadBackAsTheCheckReadsThem) {
    using WeighingFormat::Condition;
    using WeighingFormat::Format;
    EXPECT_EQ(WeighingFormat::Line(100.34, Format::Plain), "+     100.34 mg\r\n");
    EXPECT_EQ(WeighingFormat::Line(100.34, Format::Sics), "S S     100.34 mg\r\n");
    EXPECT_EQ(WeighingFormat::Line(100.34, Format::Grams), "+    0.10034 g\r\n");
    // Every format name must parse back to a Format, so a format added to Names() is covered here
    // without editing the test.
    for (const QString &name : WeighingFormat::Names()) {
        Format f;
        ASSERT_TRUE(WeighingFormat::Parse(name, &f));
        // Grams lines print grams and every other format prints milligrams, so passing the
        // matching unit keeps RefusalMessage from reporting a unit mismatch.
        const QString units = f == Format::Grams ? "g" : "mg";
        for (double mass : {98.76, -0.52}) {
            // A stable line is a weighing of its mass, with its sign.
            const QString line = QString::fromLatin1(WeighingFormat::Line(mass, f));
            const BalanceReading reading = ReadBalanceLine(line);
            EXPECT_TRUE(RefusalMessage(reading, line, units).isEmpty()) << line.toStdString();
            // A plain line reads as Unknown and carries no value, so the whole line goes through
            // ParseBalanceValue. For example, a Grams line of 98.76 mg reads as 0.09876, and
            // 0.09876 × UnitFactor("g") of 1000 gives 98.76.
            const double value =
                reading.state == BalanceReading::State::Stable ? reading.value : ParseBalanceValue(line);
            EXPECT_NEAR(value * UnitFactor(units), mass, 1e-9) << line.toStdString();
            // Every other line the format has is refused.
            for (Condition c : {Condition::Unstable, Condition::Overload, Condition::Underload, Condition::Error}) {
                const QString other = QString::fromLatin1(WeighingFormat::Line(mass, f, c));
                // Line returns an empty string for a condition the format cannot express, and that
                // condition is skipped.
                if (!other.isEmpty()) {
                    // These lines must pass IsReceivedWeighing so that RefusalMessage can say what
                    // the balance reported, rather than the line being dropped.
                    EXPECT_TRUE(IsReceivedWeighing(other)) << other.toStdString();
                    EXPECT_FALSE(RefusalMessage(ReadBalanceLine(other), other, units).isEmpty()) << other.toStdString();
                }
            }
        }
    }
}

namespace {
// The expected reading of one line. value and unit are compared only when state is Stable or
// Unstable.
struct LineCase {
    const char *line;
    BalanceReading::State state;
    double value;
    const char *unit;
};

// maker labels the failure output and is also the expected format name of every line whose state
// is not Unknown.
void ExpectReadings(const char *maker, std::initializer_list<LineCase> cases) {
    for (const LineCase &c : cases) {
        const BalanceReading reading = ReadBalanceLine(QString::fromLatin1(c.line));
        // The states are compared as ints so that gtest prints readable numbers when they differ.
        EXPECT_EQ(int(reading.state), int(c.state)) << maker << ": '" << c.line << "'";
        if (c.state == BalanceReading::State::Stable || c.state == BalanceReading::State::Unstable) {
            EXPECT_DOUBLE_EQ(reading.value, c.value) << maker << ": '" << c.line << "'";
            EXPECT_EQ(reading.unit, QString::fromLatin1(c.unit)) << maker << ": '" << c.line << "'";
        }
        if (c.state != BalanceReading::State::Unknown) {
            EXPECT_EQ(reading.format, QString::fromLatin1(maker)) << c.line;
        }
    }
}
using S = BalanceReading::State;
} // namespace

// Lines as the makers' interface manuals show them, with CR LF where the balance sends it.
TEST(WeighingText, MakersPrintLines) {
    // MT-SICS puts the state in the second field: S for stable, D for dynamic. "S +" and "S -" are
    // overload and underload, and "S I" and "EL" are errors.
    ExpectReadings("MT-SICS", {{"S S     100.34 mg\r\n", S::Stable, 100.34, "mg"},
                               {"SI S    -0.0012 g", S::Stable, -0.0012, "g"},
                               {"S D     100.31 mg", S::Unstable, 100.31, "mg"},
                               {"SI D      0.1003 g", S::Unstable, 0.1003, "g"},
                               {"S +", S::Overload, 0, ""},
                               {"S -", S::Underload, 0, ""},
                               {"S I", S::Error, 0, ""},
                               {"EL", S::Error, 0, ""}});
    // The A&D header gives the state (ST, US, QT, OL, EC). The sign after OL separates overload
    // from underload, and units are lowercased ("PC" gives "pc"). "ST,GS    12.3 g" reads here
    // even though ParseBalanceValue refuses it.
    ExpectReadings("A&D", {{"ST,+00100.34  mg", S::Stable, 100.34, "mg"},
                           {"ST,-0000.102   g", S::Stable, -0.102, "g"},
                           {"US,+0000.103   g", S::Unstable, 0.103, "g"},
                           {"ST,GS,+0001.234 kg", S::Stable, 1.234, "kg"},
                           {"ST,GS    12.3 g", S::Stable, 12.3, "g"},
                           {"QT,+00001234  PC", S::Stable, 1234, "pc"},
                           {"OL,+9999999E+19", S::Overload, 0, ""},
                           {"OL,-9999999E+19", S::Underload, 0, ""},
                           {"OL,GS,+    .  kg", S::Overload, 0, ""},
                           {"EC,E11", S::Error, 0, ""}});
    // A Sartorius line without a unit counts as unstable. Without the "N" identifier, "+    100.34
    // mg" fits no maker's form and is Unknown.
    ExpectReadings("Sartorius", {{"N     +    100.34 mg", S::Stable, 100.34, "mg"},
                                 {"N     -     0.031 g", S::Stable, -0.031, "g"},
                                 {"N     +     0.031", S::Unstable, 0.031, ""},
                                 {"Stat     H", S::Overload, 0, ""},
                                 {"         L", S::Underload, 0, ""},
                                 {"Stat     Err 54", S::Error, 0, ""},
                                 {"+    100.34 mg", S::Unknown, 0, ""}});
    // Only the trailing "?" marks an Ohaus line; a stable Ohaus line looks plain and is Unknown.
    ExpectReadings("Ohaus", {{"     12.73 g    ?", S::Unstable, 12.73, "g"},
                             {"    -0.0101 g  ?", S::Unstable, -0.0101, "g"},
                             {"     12.72 g", S::Unknown, 0, ""}});
    ExpectReadings("Kern", {{"Error", S::Error, 0, ""}, {"o-Err", S::Overload, 0, ""}, {"u-Err", S::Underload, 0, ""}});
    // Kern's other printers follow the A&D header and the Radwag marker.
    ExpectReadings("A&D", {{"ST,GS 1.000KG", S::Stable, 1.0, "kg"}, {"US,GS 1.342KG", S::Unstable, 1.342, "kg"}});
    // Radwag marks an unstable reading with "?", an overload with "^" and an underload with "v",
    // placed before the sign.
    ExpectReadings("Radwag", {{"?  -     0.512 g", S::Unstable, -0.512, "g"},
                              {"SI ?      0.512 g", S::Unstable, 0.512, "g"},
                              {"^        99.999 g", S::Overload, 0, ""},
                              {"v  -    0.001 g", S::Underload, 0, ""}});
    // Shimadzu starts with S or U, puts the sign straight after that letter, and joins the unit to
    // the number. "U- oL" is the underload.
    ExpectReadings("Shimadzu", {{"S-    186.65g", S::Stable, -186.65, "g"},
                                {"S     100.34mg", S::Stable, 100.34, "mg"},
                                {"U     186.61g", S::Unstable, 186.61, "g"},
                                {"S  oL", S::Overload, 0, ""},
                                {"U- oL", S::Underload, 0, ""}});
    // The plain line of the balance link and typed values fit no maker's form.
    ExpectReadings("plain",
                   {{"+     100.34 mg", S::Unknown, 0, ""}, {"99.71", S::Unknown, 0, ""}, {"OK", S::Unknown, 0, ""}});
    // A maker's form with a number too long for a double is no reading; the plain rule refuses it.
    const QString endless = "ST,+" + QString(400, '9') + "  mg";
    // 400 nines overflow a double, so the A&D-looking line gives no reading, and the plain parse
    // below throws instead of returning infinity.
    ExpectReadings("too long", {{endless.toLatin1().constData(), S::Unknown, 0, ""}});
    EXPECT_THROW(ParseBalanceValue(endless), EConvertError);
}

// An empty message means the line is taken. The error message quotes the line without its trailing
// space, as "Stat     Err 54" shows.
TEST(WeighingText, RefusalsSayWhatTheBalanceReported) {
    const struct {
        const char *line;
        const char *units;
        const char *message;
    } cases[] = {
        {"S S     100.34 mg", "mg", ""},
        // Plain lines (and the makers' stable lines that look plain): a unit they name must be
        // the balance's; without one the balance's unit decides.
        {"+     100.34 mg", "g",
         "The balance printed its value in 'mg', but it is set up for 'g'. Set the balance to g (or "
         "correct the balance's unit in the administration) and print again."},
        {"+      0.10014 g", "mg",
         "The balance printed its value in 'g', but it is set up for 'mg'. Set the balance to mg (or "
         "correct the balance's unit in the administration) and print again."},
        {"+  0.00010026 kg", "mg",
         "The balance printed its value in 'kg', but it is set up for 'mg'. Set the balance to mg (or "
         "correct the balance's unit in the administration) and print again."},
        {"     12.73 g", "mg", // Ohaus, stable
         "The balance printed its value in 'g', but it is set up for 'mg'. Set the balance to mg (or "
         "correct the balance's unit in the administration) and print again."},
        {"   0.0120 lb  ", "g",
         "The balance printed its value in 'lb', but it is set up for 'g'. Set the balance to g (or "
         "correct the balance's unit in the administration) and print again."},
        {"+      0.10014 g", "g", ""},
        {"  100.14 MG ", "mg", ""},
        {"100.14", "kg", ""},
        {"99,71", "mg", ""},
        {"N     +     0.031", "g",
         "The balance reported an unstable reading; wait until it is stable and print again."},
        {"OL,+9999999E+19", "g",
         "The balance reported an overload; check the load on the pan, tare the balance and print again."},
        {"S -", "g",
         "The balance reported an underload; check that the pan is in place, tare the balance and print "
         "again."},
        {"Stat     Err 54 ", "g",
         "The balance reported an error ('Stat     Err 54'); clear it at the balance and print "
         "again."},
        {"ST,GS 1.000KG", "g",
         "The balance printed its value in 'kg', but it is set up for 'g'. Set the balance to g (or "
         "correct the balance's unit in the administration) and print again."},
    };
    for (const auto &c : cases) {
        const QString line = QString::fromLatin1(c.line);
        // The same line goes to both ReadBalanceLine and RefusalMessage, because for a plain line
        // the refusal reads the unit from the text itself.
        EXPECT_EQ(RefusalMessage(ReadBalanceLine(line), line, c.units), QString::fromLatin1(c.message)) << c.line;
    }
    // Status lines without a digit still reach the check, which says what the balance reported.
    EXPECT_TRUE(IsReceivedWeighing("S +\r\n"));
    // "Error" has no digit yet counts as a received weighing, while "OK" does not.
    EXPECT_TRUE(IsReceivedWeighing("Error\r\n"));
    EXPECT_FALSE(IsReceivedWeighing("OK\r\n"));
}

TEST(WeighingText, ASignIsNeverDroppedAndOnlyPlainTextIsTakenFromABalance) {
    // U+2212, the typographic minus, must be taken as a sign by both the plain parser and the
    // makers' forms.
    const QString minus = QString(QChar(0x2212));
    EXPECT_EQ(ParseBalanceValue(minus + "100.21 mg"), -100.21);
    EXPECT_EQ(ParseBalanceValue(minus + "   0.5"), -0.5);
    EXPECT_EQ(ReadBalanceLine("S S   " + minus + "0.52 mg").value, -0.52);
    EXPECT_EQ(ReadBalanceLine("N     " + minus + "    100.34 mg").value, -100.34);

    // The same minus sent by a balance as UTF-8 arrives as three bytes, one character each.
    const QString received = QString::fromLatin1("\xE2\x88\x92" "100.21 mg\r\n");
    // Each non-ASCII character is shown as an escaped \xHH byte, and the trailing CR LF is left
    // out of the quote.
    EXPECT_EQ(ReceivedTextRefusal(received),
              "The balance sent characters that are not plain text ('\\xE2\\x88\\x92100.21 mg'); the line was not "
              "taken. Check that the serial settings of the balance in Volumetra (baud rate, data bits, parity) "
              "match the balance's, and print again.");
    // Plain text gives a null QString, and so do the STX and ETX control bytes that frame a line.
    EXPECT_EQ(ReceivedTextRefusal("+     100.34 mg\r\n"), QString());
    EXPECT_EQ(ReceivedTextRefusal(QString::fromLatin1("\x02S S  1.0 mg\x03\r\n")), QString());
}
