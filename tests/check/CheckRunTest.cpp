/*
 * Tests a pipette check run from start to finish against a fixture database. Each test sets up a
 * method, giving measurements per channel and test volumes with their accuracy and precision
 * limits, and a pipette with its channel count. It begins the check through CheckFixture, feeds
 * weighings through SaveMeasurement or Weigh, then reads back raw_data, channel_result,
 * pipette_check and pipette along with the messages TestMessageService recorded. The run's
 * position is the 0-based triple v (test volume), k (channel), m (measurement); it advances after
 * every stored weighing and stays put on refused input. Two tests run the check in a helper
 * process and kill it, to show that stored weighings survive and a later Begin resumes at the next
 * one.
 */
#include "CheckFixture.h"
#include "EngineTest.h"
#include "check/CheckClaim.h"
#include "check/MeasurementUncertainty.h"
#include "db/DbDate.h"
#include "db/RecordSet.h"
#include "db/Sql.h"

#include <QLocale>
#include <QProcess>
#include <cmath>
#include <iostream>
#include <random>

namespace {
// Every message the service shows is appended here, so a test clears the list before a step and
// compares the whole list after it; leftovers from an earlier step would break those equality
// checks.
QStringList &Texts() { return TestMessageService::instance().texts; }
// Reads the first column of the first row as an int; used for counts and equally for single values
// such as fk_check_status or passed.
int Count(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {}) {
    return Sql::Scalar(db, sql, values).toInt();
}
} // namespace

// Carries no state of its own; its parameter, the database engine, comes from the macro on the
// last line, so each TEST_P here runs once per engine.
class CheckRunDb : public EngineTest {};

// Walks a whole check of 3 measurements × 2 channels × 2 test volumes = 12 weighings, checking the
// position (v, k, m) and the message after each one.
TEST_P(CheckRunDb, WeighingOrderAndMessages) {
    CheckFixture c;
    const int method = c.f.AddMethod("N3V2", 3, {{20, 5, 5}, {100, 5, 5}});
    const int pipette = c.f.AddPipetteWithMethod("K2", method, 2);
    c.Begin(pipette);
    ASSERT_EQ(c.run->N, 3);
    ASSERT_EQ(c.run->V, 2);
    ASSERT_EQ(c.run->K, 2);
    struct Step {
        int v, k, m;
        const char *message;
    };
    // Expected position after each weighing: m counts 0..2; when it wraps, k advances with 'Next
    // channel', and when k wraps too, v advances with 'Next test volume'. The last entry, (2, 2,
    // 3), has every index at its end, the state of a finished run.
    const Step steps[] = {{0, 0, 1, nullptr}, {0, 0, 2, nullptr}, {0, 1, 0, "Next channel"},
                          {0, 1, 1, nullptr}, {0, 1, 2, nullptr}, {1, 0, 0, "Next test volume"},
                          {1, 0, 1, nullptr}, {1, 0, 2, nullptr}, {1, 1, 0, "Next channel"},
                          {1, 1, 1, nullptr}, {1, 1, 2, nullptr}, {2, 2, 3, nullptr}};
    int n = 0;
    for (const Step &s : steps) {
        Texts().clear();
        // Weighing exactly the current test volume keeps each value inside the accepted band, so
        // no confirmation question appears among the messages.
        const double target = c.run->volume[c.run->v];
        // The padding, the plus sign and the trailing CR LF are the kind of text a balance prints;
        // the value must still be read and stored.
        ASSERT_TRUE(c.run->SaveMeasurement(QString("  +  %1 mg \r\n").arg(target)));
        EXPECT_EQ(c.run->v, s.v) << "after weighing " << n + 1;
        EXPECT_EQ(c.run->k, s.k) << "after weighing " << n + 1;
        EXPECT_EQ(c.run->m, s.m) << "after weighing " << n + 1;
        EXPECT_EQ(Texts(), s.message ? QStringList{s.message} : QStringList()) << "after weighing " << n + 1;
        ++n;
    }
    EXPECT_TRUE(c.run->finished);
    const QSqlDatabase db = c.f.db();
    const int check = c.setup->session.CheckId;
    // One channel result per channel and test volume (2 × 2 = 4), and one raw row per weighing
    // (12).
    EXPECT_EQ(Count(db, "SELECT count(*) FROM channel_result WHERE fk_pipette_check = ?", {check}), 4);
    EXPECT_EQ(Count(db,
                    "SELECT count(*) FROM raw_data r JOIN channel_result c ON c.id = r.fk_channel_result "
                    "WHERE c.fk_pipette_check = ?",
                    {check}),
              12);
    // Rows in id order are the order of storage. Database numbers start at 1 while the run's
    // indices start at 0; for i = 7 the row must be volume 7/6+1 = 2, channel (7/3)%2+1 = 1,
    // measurement 7%3+1 = 2.
    const RecordSet order = RecordSet::Load(db, "SELECT c.test_volume_no, c.channel, r.measurement_no FROM raw_data r "
                                                "JOIN channel_result c ON c.id = r.fk_channel_result ORDER BY r.id");
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(order.value(i, 0).toInt(), i / 6 + 1);
        EXPECT_EQ(order.value(i, 1).toInt(), (i / 3) % 2 + 1);
        EXPECT_EQ(order.value(i, 2).toInt(), i % 3 + 1);
    }

    Texts().clear();
    // Once the run is finished, a further value is refused, reported with its trimmed text, and
    // not stored.
    EXPECT_FALSE(c.run->SaveMeasurement(" 99.1 mg "));
    EXPECT_EQ(Texts(), QStringList{"Check is finished, ignoring weighing value: '99.1 mg'"});
    EXPECT_EQ(c.run->Instructions(false), "This check is finished.");
}

// One test volume of 100 µl with accuracy limit 1.0 and precision limit 1.5, one channel, 3
// weighings, and a 90-day due interval given to the pipette.
TEST_P(CheckRunDb, StoredWeighingAndEvaluation) {
    CheckFixture c;
    const int method = c.f.AddMethod("N3", 3, {{100, 1.0, 1.5}});
    const int pipette = c.f.AddPipetteWithMethod("P1", method, 1, 90);
    c.Begin(pipette, 0); // the computed factor
    const double factor = c.setup->session.ConversionFactor;
    // The fixture's environment (20, 1013, 50, as read back below) yields this factor; the first
    // weighing, 100 / factor mg, therefore converts to exactly 100 µl.
    ASSERT_NEAR(factor, 1.002854, 1e-6);
    c.Weigh({100.0 / factor});
    const RecordSet raw = RecordSet::Load(c.f.db(), "SELECT * FROM raw_data");
    ASSERT_EQ(raw.rowCount(), 1);
    // The raw text is kept as sent, here the number with ten decimals and ' mg', next to the
    // parsed mass.
    EXPECT_EQ(raw.value(0, "mass_raw").toString(), QString::number(100.0 / factor, 'f', 10) + " mg");
    EXPECT_DOUBLE_EQ(raw.value(0, "temperature").toDouble(), 20);
    EXPECT_DOUBLE_EQ(raw.value(0, "pressure").toDouble(), 1013);
    EXPECT_DOUBLE_EQ(raw.value(0, "humidity").toDouble(), 50);
    EXPECT_DOUBLE_EQ(raw.value(0, "conversion_factor").toDouble(), factor);
    // The stored volume is the stored mass times the stored factor, so each row can be recomputed
    // from itself.
    EXPECT_DOUBLE_EQ(raw.value(0, "volume_ul").toDouble(), raw.value(0, "mass_mg").toDouble() * factor);
    EXPECT_EQ(raw.value(0, "timestamp").toString(), "2026-03-10 14:30:00.000");

    // The environment changes under the running check: each weighing takes what is current.
    c.setup->session.ConversionFactor = 1.0;
    c.setup->session.Temperature = 21;
    // With factor 1.0 these give 101 and 99 µl. Volumes 100, 101, 99 give mean 100 and deviations
    // 0, +1, -1, so sample SD sqrt(2/2) = 1, CV 1/100 × 100 = 1 % against 1.5, and systematic
    // error 0 % against 1.0.
    c.Weigh({101, 99});
    const RecordSet result = RecordSet::Load(c.f.db(), "SELECT * FROM channel_result");
    ASSERT_EQ(result.rowCount(), 1);
    EXPECT_NEAR(result.value(0, "volume_mean").toDouble(), 100.0, 1e-9);
    EXPECT_NEAR(result.value(0, "volume_sd").toDouble(), 1.0, 1e-9);
    EXPECT_NEAR(result.value(0, "precision").toDouble(), 1.0, 1e-9);
    EXPECT_EQ(result.value(0, "precision_spec").toDouble(), 1.5);
    EXPECT_NEAR(result.value(0, "accuracy").toDouble(), 0.0, 1e-9);
    EXPECT_EQ(result.value(0, "accuracy_spec").toDouble(), 1.0);
    // A passed channel is stored as -1, and the whole check gets status 3.
    EXPECT_EQ(result.value(0, "passed").toInt(), -1);
    EXPECT_EQ(Count(c.f.db(), "SELECT fk_check_status FROM pipette_check"), 3);
    // A pass sets the next due date to the check day plus the pipette's 90 days.
    EXPECT_EQ(Sql::Scalar(c.f.db(), "SELECT next_check_date FROM pipette WHERE id = ?", {pipette}).toString(),
              DbDate::ToText(QDate(2026, 3, 10).addDays(90)));
    EXPECT_EQ(c.run->ResultText().text, "Passed.");
    EXPECT_EQ(c.run->ResultText().colour, QColor(0, 128, 0));
}

// Test volume 64 µl, so 65 µl is +1/64 × 100 = +1.5625 % and 63 µl is -1.5625 %; a limit equal to
// the error passes, 1.5 fails. Status 3 is a pass, 4 a failure.
TEST_P(CheckRunDb, LimitsDecideThePassAndTheDueDate) {
    const struct {
        std::initializer_list<double> volumes;
        double accuracyLimit, precisionLimit;
        int status;
        const char *result;
    } cases[] = {
        {{65, 65, 65}, 1.5625, 1, 3, "Passed."}, // accuracy exactly at its limit
        {{65, 65, 65},
         1.5,
         1,
         4,
         "Failed accuracy (volume systematically too high). This can possibly be corrected by calibrating the "
         "pipette."},
        {{63, 63, 63},
         1.5,
         1,
         4,
         "Failed accuracy (volume systematically too low). This can possibly be corrected by calibrating the pipette."},
        {{60, 64, 68}, 10, 1, 4, "Failed precision (too much random error). The pipette requires service."},
        // Every criterion that failed is named.
        {{50, 60, 64},
         1.5,
         1,
         4,
         "Failed precision (too much random error). The pipette requires service.\nFailed accuracy (volume "
         "systematically too low). This can possibly be corrected by calibrating the pipette."},
    };
    // {60, 64, 68} has mean 64 and SD 4, so CV 6.25 % fails precision even though accuracy is 0.
    // {50, 60, 64} has mean 58 (-9.375 %) and SD sqrt(104/2) ≈ 7.21 (CV ≈ 12.4 %), so both fail:
    // precision comes first, joined to accuracy by a newline.
    for (const auto &t : cases) {
        CheckFixture c;
        const int method = c.f.AddMethod("N3", 3, {{64, t.accuracyLimit, t.precisionLimit}});
        const int pipette = c.f.AddPipetteWithMethod("P1", method, 1, 30);
        c.Begin(pipette);
        c.Weigh(t.volumes);
        EXPECT_EQ(Count(c.f.db(), "SELECT fk_check_status FROM pipette_check"), t.status);
        EXPECT_EQ(c.run->ResultText().text, t.result);
        // A pass moves the due date 30 days on; a failure makes it the check day itself.
        EXPECT_EQ(Sql::Scalar(c.f.db(), "SELECT next_check_date FROM pipette").toString(),
                  DbDate::ToText(QDate(2026, 3, 10).addDays(t.status == 3 ? 30 : 0)));
    }
}

TEST_P(CheckRunDb, AnImprecisionThatPrintsEqualToItsLimitPasses) {
    // {19.9, 20.0, 20.1}: CV = 0.1 / 20 x 100 = 0.5 %, which doubles give as 0.50000000000000711.
    CheckFixture c;
    const int method = c.f.AddMethod("N3", 3, {{20, 1.0, 0.5}});
    c.Begin(c.f.AddPipetteWithMethod("P1", method, 1, 30));
    // The check must not fail on that rounding excess: the stored flag is -1 and the status 3, as
    // for any pass.
    c.Weigh({19.9, 20.0, 20.1});
    EXPECT_EQ(Count(c.f.db(), "SELECT passed FROM channel_result"), -1);
    EXPECT_EQ(Count(c.f.db(), "SELECT fk_check_status FROM pipette_check"), 3);
    EXPECT_EQ(c.run->ResultText().text, "Passed.");
}

TEST_P(CheckRunDb, AnUncertaintyLargerThanTheLimitCannotJudgeThePipette) {
    // 10 ul under the guard-banded rule on a balance without readability or calibration entered
    // (0.1 mg each): U is about 0.2 ul, 2 % of the test volume, against a 1.2 % limit.
    CheckFixture c;
    const int method = c.f.AddMethod("G10", 3, {{10, 1.2, 1.0}});
    // Rule 1 is the guard-banded rule and 0 simple acceptance, as the cases of the last test use
    // them.
    Sql::Exec(c.f.db(), "UPDATE method SET decision_rule = 1");
    // With no readability, the 0.1 mg default named in the comment above applies.
    Sql::Exec(c.f.db(), "UPDATE balance SET readability_mg = NULL");
    TestMessageService::instance().answers = {true}; // the balance does not suit 10 ul: go on
    c.Begin(c.f.AddPipetteWithMethod("P1", method, 1, 30));
    TestMessageService::instance().clear();
    // The mean is exactly 10 µl, so only the uncertainty can lead to status 4.
    c.Weigh({10.0, 10.01, 9.99}); // exactly on target
    EXPECT_EQ(Count(c.f.db(), "SELECT fk_check_status FROM pipette_check"), 4);
    const double u = Sql::Scalar(c.f.db(), "SELECT uncertainty FROM channel_result").toDouble();
    // Guards the premise of the case: U as a percentage of the 10 µl test volume must exceed the
    // 1.2 % limit.
    ASSERT_GT(u / 10 * 100, 1.2);
    const CheckRun::Result result = c.run->ResultText();
    // U is shown with four decimals and its percentage with two, both in the current locale.
    EXPECT_EQ(result.text,
              QString("Cannot be judged with this measurement uncertainty: at 10 \u00b5l the expanded uncertainty "
                      "U = %1 \u00b5l is %2 % of the test volume, more than the inaccuracy limit of +/- 1.20 %, so the "
                      "guard-banded rule cannot show conformity whatever the pipette delivers. This says nothing about "
                      "the pipette; a balance with a finer readability, more weighings or more exact environment "
                      "readings are needed.")
                  .arg(QLocale().toString(u, 'f', 4), QLocale().toString(u / 10 * 100, 'f', 2)));
    EXPECT_EQ(result.colour, QColor(Qt::red));
    // U against the permissible systematic error of 0.12 ul.
    EXPECT_EQ(result.note, QString("Note: at 10 \u00b5l the expanded uncertainty is %1 times the maximum permissible "
                                   "systematic error (more than 1/3); the balance, the number of weighings or the "
                                   "environment readings limit what this check can show.")
                               .arg(QLocale().toString(u / 0.12, 'f', 2)));

    // A pipette that is truly off stays "too low", uncertainty or not.
    CheckFixture off;
    // Same setup again; a mean of 9.5 µl is 5 % low, far past the 1.2 % limit, so the verdict is
    // failed accuracy rather than not judgeable.
    const int offMethod = off.f.AddMethod("G10", 3, {{10, 1.2, 1.0}});
    Sql::Exec(off.f.db(), "UPDATE method SET decision_rule = 1");
    Sql::Exec(off.f.db(), "UPDATE balance SET readability_mg = NULL");
    // Begin asks the same suitability question for this balance, so it must be answered again.
    TestMessageService::instance().answers = {true};
    off.Begin(off.f.AddPipetteWithMethod("P1", offMethod, 1, 30));
    off.Weigh({9.5, 9.51, 9.49});
    EXPECT_EQ(off.run->ResultText().text, "Failed accuracy (volume systematically too low). This can possibly be "
                                          "corrected by calibrating the pipette.");
}

// Test volume 100 µl. Each case must be refused with exactly its message, with m left at 0 and no
// raw row stored.
TEST_P(CheckRunDb, RefusedValuesLeaveThePositionAlone) {
    CheckFixture c;
    const int method = c.f.AddMethod("N3", 3, {{100, 1, 1}});
    c.Begin(c.f.AddPipetteWithMethod("P1", method, 1));
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"   ", "The weighing value field is empty."},
        {"OK", "'OK' is not a weighing value Volumetra can read, so it was not stored. Enter the number the balance "
               "shows, for example 99.71 or 99,71, and save again.\n\nDetails: Failed to parse balance input 'OK'. "
               "EConvertError: '' is not a valid floating point value"},
        {" 1.234,5 mg", "'1.234,5 mg' is not a weighing value Volumetra can read, so it was not stored. Enter the "
                        "number the balance shows, for example 99.71 or 99,71, and save again.\n\nDetails: Failed "
                        "to parse balance input '1.234,5 mg'. EConvertError: '1.234.5' is not a valid floating point "
                        "value"},
        {"S D     100.34 mg", "The balance reported an unstable reading; wait until it is stable and print again."},
        {"S +", "The balance reported an overload; check the load on the pan, tare the balance and print "
                "again."},
        {"ES", "The balance reported an error ('ES'); clear it at the balance and print again."},
        {"ST,+0000.1003  g", "The balance printed its value in 'g', but it is set up for 'mg'. Set the "
                             "balance to mg (or correct the balance's unit in the administration) and print "
                             "again."},
        {"+      0.10014 g", "The balance printed its value in 'g', but it is set up for 'mg'. Set the "
                             "balance to mg (or correct the balance's unit in the administration) and print "
                             "again."},
        {"+  0.00010026 kg", "The balance printed its value in 'kg', but it is set up for 'mg'. Set the "
                             "balance to mg (or correct the balance's unit in the administration) and print "
                             "again."},
        {"99999999999999999999999999 mg", "'99999999999999999999999999 mg' cannot be a weighing of 100 \u00b5l: it "
                                          "is more than a thousand times the test volume. It was not stored; check "
                                          "the value and enter the weighing again."},
        {"1e26", "'1e26' cannot be a weighing of 100 \u00b5l: it is more than a thousand times the test volume. It "
                 "was not stored; check the value and enter the weighing again."}};
    // The cases cover blank text, text without a number, a grouping mark, the balance's unstable,
    // overload and error codes, units other than the configured mg, and values over a thousand
    // times the test volume. The '1.234,5' message shows the comma already turned into a point,
    // giving '1.234.5'.
    for (const auto &t : cases) {
        Texts().clear();
        EXPECT_FALSE(c.run->SaveMeasurement(t.text));
        EXPECT_EQ(Texts(), QStringList{t.message});
        EXPECT_EQ(c.run->m, 0);
    }
    EXPECT_EQ(Count(c.f.db(), "SELECT count(*) FROM raw_data"), 0);

    // A stable reading of a maker's format is stored with its sign, the text as printed (both far
    // from the test volume, so confirmed).
    Texts().clear();
    // Negative weighings are far from 100 µl, so each asks whether to store it; choice 0 for both
    // answers 'Store it as it is'.
    TestMessageService::instance().choices = {0, 0};
    // The CR LF is dropped from the stored raw text; the status prefix 'S S' stays, and the mass
    // is read with its minus sign.
    EXPECT_TRUE(c.run->SaveMeasurement("S S    -0.52 mg\r\n"));
    EXPECT_TRUE(c.run->SaveMeasurement("-     0.50 mg"));
    EXPECT_EQ(Texts().size(), 2);
    EXPECT_TRUE(Texts().value(0).startsWith("choice: The weighing 'S S    -0.52 mg' gives -0.52 \u00b5l"));
    const RecordSet raw = RecordSet::Load(c.f.db(), "SELECT mass_raw, mass_mg FROM raw_data ORDER BY id");
    EXPECT_EQ(raw.value(0, "mass_raw").toString(), "S S    -0.52 mg");
    EXPECT_DOUBLE_EQ(raw.value(0, "mass_mg").toDouble(), -0.52);
    EXPECT_DOUBLE_EQ(raw.value(1, "mass_mg").toDouble(), -0.5);
}

// Test volume 500 µl, so the band taken without a question runs from 250 to 750 µl.
TEST_P(CheckRunDb, AWeighingFarFromTheTestVolumeIsStoredOnlyWhenConfirmed) {
    CheckFixture c;
    const int method = c.f.AddMethod("N3", 3, {{500, 1, 1}});
    c.Begin(c.f.AddPipetteWithMethod("P1", method, 1));
    TestMessageService &messages = TestMessageService::instance();
    // Asked with "Do not store it" as the default: Enter or Escape store nothing.
    const QString question = "choice: The weighing '4983.5' gives 4983.50 \u00b5l, outside 50 % to 150 % of the test "
                             "volume of 500 \u00b5l. A typing error or a wrong setting of the pipette?\n\nStore it "
                             "only if it really is what was weighed; otherwise nothing is stored and you enter the "
                             "weighing again. [Store it as it is|Do not store it]";
    messages.clear();
    // With no choice prepared, the default applies and nothing is stored; the position stays at 0.
    EXPECT_FALSE(c.run->SaveMeasurement("4983.5"));
    EXPECT_EQ(Texts(), QStringList{question});
    EXPECT_EQ(c.run->m, 0);
    EXPECT_EQ(Count(c.f.db(), "SELECT count(*) FROM raw_data"), 0);

    // Just inside the band nothing is asked.
    messages.clear();
    // 250 and 750 are exactly the band's ends and are taken without a question, whether or not
    // 'mg' follows.
    EXPECT_TRUE(c.run->SaveMeasurement("250"));
    EXPECT_TRUE(c.run->SaveMeasurement("750 mg"));
    EXPECT_EQ(Texts(), QStringList());

    // Confirmed, the outlier is stored as typed; a Unicode minus keeps its sign.
    messages.clear();
    messages.choices = {0};
    // Choice 0 stores the value; it is the third raw row because 250 and 750 came first.
    EXPECT_TRUE(c.run->SaveMeasurement("4983.5"));
    EXPECT_EQ(Texts(), QStringList{question});
    const RecordSet raw = RecordSet::Load(c.f.db(), "SELECT mass_raw, mass_mg FROM raw_data ORDER BY id");
    EXPECT_EQ(raw.value(2, "mass_raw").toString(), "4983.5");
    EXPECT_DOUBLE_EQ(raw.value(2, "mass_mg").toDouble(), 4983.5);

    CheckFixture d;
    d.Begin(d.f.AddPipetteWithMethod("P2", d.f.AddMethod("N3", 3, {{100, 1, 1}}), 1));
    messages.clear();
    messages.choices = {0};
    // U+2212 minus sign before the number: the value reads as -100.21, far from 100, so one
    // question is asked, and the raw text keeps the character.
    const QString minus = QString(QChar(0x2212)) + "100.21 mg";
    EXPECT_TRUE(d.run->SaveMeasurement(minus));
    EXPECT_EQ(Texts().size(), 1);
    EXPECT_EQ(Sql::Scalar(d.f.db(), "SELECT mass_raw FROM raw_data").toString(), minus);
    EXPECT_DOUBLE_EQ(Sql::Scalar(d.f.db(), "SELECT mass_mg FROM raw_data").toDouble(), -100.21);

    // A line longer than a weighing keeps is refused before anything is asked or stored.
    messages.clear();
    // 8 + 250 + 3 = 261 characters. The length check comes before parsing, so no question is
    // asked, no row is stored and m stays 1.
    EXPECT_FALSE(d.run->SaveMeasurement("100.0 mg" + QString(250, ' ') + "END"));
    EXPECT_EQ(Texts(), QStringList{"The weighing text has 261 characters, more than the 255 a weighing can keep; it "
                                   "was not taken. Check the balance's print format (or the typed value) and enter "
                                   "the weighing again."});
    EXPECT_EQ(d.run->m, 1);
}

TEST_P(CheckRunDb, DecimalCommasInTheEnvironmentAsInTheWeighing) {
    CheckFixture c;
    c.Begin(c.f.AddPipetteWithMethod("P1", c.f.AddMethod("N3", 3, {{100, 1, 1}}), 1));
    // Temperature, pressure and humidity are accepted with a decimal comma and give a factor above
    // 1.
    c.setup->UpdateConversionFactor("20,5", "1013,2", "50,0");
    EXPECT_DOUBLE_EQ(c.setup->session.Temperature, 20.5);
    EXPECT_DOUBLE_EQ(c.setup->session.Pressure, 1013.2);
    EXPECT_DOUBLE_EQ(c.setup->session.Humidity, 50);
    EXPECT_GT(c.setup->session.ConversionFactor, 1.0);
    // A grouping mark is never taken: "1.013,2" is no pressure.
    c.setup->UpdateConversionFactor("20", "1.013,2", "50");
    // A refused pressure is kept as -1, and the factor drops to 0.
    EXPECT_EQ(c.setup->session.Pressure, -1);
    EXPECT_EQ(c.setup->session.ConversionFactor, 0.0);
}

TEST_P(CheckRunDb, EachWeighingKeepsItsArrivalAndAConnectedCheckPromptsInTheWindow) {
    CheckFixture c;
    const int method = c.f.AddMethod("N2V2", 2, {{100, 5, 5}, {200, 5, 5}});
    c.Begin(c.f.AddPipetteWithMethod("P1", method, 2));
    // With promptInWindow set, the step messages go to run->prompt instead of the message service.
    c.run->promptInWindow = true;
    const QDateTime arrived(QDate(2026, 3, 10), QTime(14, 29, 55, 250));
    Texts().clear();
    // The third argument is the time the weighing arrived; it is stored to the millisecond in
    // place of the fixture clock's time.
    EXPECT_TRUE(c.run->SaveMeasurement("100 mg", {}, arrived));
    EXPECT_EQ(Sql::Scalar(c.f.db(), "SELECT \"timestamp\" FROM raw_data").toString(), "2026-03-10 14:29:55.250");
    EXPECT_EQ(c.run->prompt, "");
    QString shownWithTheSavedWeighing;
    // The callback runs after the weighing is saved, when the run is already at channel 2. The
    // instructions therefore carry the 'Next channel' prompt and, with true, the print-button
    // wording.
    EXPECT_TRUE(c.run->SaveMeasurement("100 mg", [&] { shownWithTheSavedWeighing = c.run->Instructions(true); }));
    EXPECT_EQ(shownWithTheSavedWeighing, "Next channel: Pipette 100 \u00b5l with channel 2 (measurement 1). Press "
                                         "the print button on the balance to send the weighing value to Volumetra.");
    // Each save resets the prompt, so a weighing that stays in the same channel leaves it empty.
    EXPECT_TRUE(c.run->SaveMeasurement("100 mg"));
    EXPECT_EQ(c.run->prompt, "");
    EXPECT_TRUE(c.run->SaveMeasurement("100 mg"));
    EXPECT_EQ(c.run->prompt, "Next test volume");
    EXPECT_EQ(Texts(), QStringList()) << "no box for a connected balance";
    c.run->promptInWindow = false;
    // Back to message boxes: stepping to channel 2 of the second volume shows 'Next channel' as a
    // message.
    c.Weigh({200, 200});
    EXPECT_EQ(Texts(), QStringList{"Next channel"});
}

TEST_P(CheckRunDb, UnhandledUnitAndOutOfRangeEnvironmentGiveZero) {
    CheckFixture c;
    // Upper-case 'MG' is not a unit the run handles; Begin reports it, and masses come out as 0.
    Sql::Exec(c.f.db(), "UPDATE balance SET units = 'MG' WHERE id = ?", {c.f.balanceId()});
    const int method = c.f.AddMethod("N3", 3, {{100, 1, 1}});
    c.Begin(c.f.AddPipetteWithMethod("P1", method, 1), 0);
    EXPECT_TRUE(Texts().contains("Unhandled balance unit: 'MG'. Check the balance configuration."));
    c.Weigh({100});
    EXPECT_EQ(Sql::Scalar(c.f.db(), "SELECT mass_mg FROM raw_data").toDouble(), 0.0);
    Sql::Exec(c.f.db(), "UPDATE balance SET units = 'mg'");
    // The balance is read again after the unit is repaired; 31 °C then gives a factor of 0, so
    // mass 100 is stored with volume 0.
    c.setup->UpdateBalanceInfo(c.f.balanceId());
    c.setup->UpdateConversionFactor("31", "1013", "50");
    EXPECT_EQ(c.setup->session.ConversionFactor, 0.0);
    c.Weigh({100});
    const RecordSet second = RecordSet::Load(c.f.db(), "SELECT mass_mg, volume_ul FROM raw_data ORDER BY id DESC");
    EXPECT_EQ(second.value(0, 0).toDouble(), 100.0);
    EXPECT_EQ(second.value(0, 1).toDouble(), 0.0);
}

TEST_P(CheckRunDb, CountMismatchesAreReported) {
    CheckFixture c;
    const int method = c.f.AddMethod("N3V2", 3, {{100, 5, 5}, {200, 5, 5}});
    c.Begin(c.f.AddPipetteWithMethod("P1", method, 1));
    // Two weighings go into the single channel; deleting the earlier one leaves 2 raw rows when
    // the third arrives, which is reported, yet the run still moves on.
    c.Weigh({100, 100});
    Sql::Exec(c.f.db(), "DELETE FROM raw_data WHERE id = (SELECT MIN(id) FROM raw_data)");
    Texts().clear();
    c.Weigh({100});
    EXPECT_EQ(Texts(), QStringList({"Expected 3, found: 2", "Next test volume"}));
    c.Weigh({200, 200});
    // Somebody removes the first channel's results before the last weighing.
    Sql::Exec(c.f.db(), "DELETE FROM raw_data WHERE fk_channel_result = (SELECT MIN(id) FROM channel_result)");
    Sql::Exec(c.f.db(), "DELETE FROM channel_result WHERE id = (SELECT MIN(id) FROM channel_result)");
    Texts().clear();
    // The last weighing leads to counting channel results, and finds one fewer than the two test
    // volumes.
    c.Weigh({200});
    EXPECT_EQ(Texts(), QStringList{"Expected number of channel results: 2, found: 1"});
    EXPECT_TRUE(c.run->finished);
    EXPECT_EQ(Count(c.f.db(), "SELECT fk_check_status FROM pipette_check"), 1) << "the check stays in progress";
}

TEST_P(CheckRunDb, ContinueLaterAndResume) {
    CheckFixture c;
    // 8 channels, 3 measurements and 2 test volumes.
    const int method = c.f.AddMethod("N3V2", 3, {{10, 5, 5}, {100, 5, 5}});
    const int pipette = c.f.AddPipetteWithMethod("P8", method, 8);
    c.Begin(pipette);
    c.Weigh({10, 10, 10});
    // One weighing into channel 2 leaves the channel unfinished, so interrupting is refused.
    c.Weigh({10});
    Texts().clear();
    EXPECT_FALSE(c.run->CanContinueLater());
    EXPECT_FALSE(c.run->ContinueLater());
    EXPECT_EQ(Texts(), QStringList{"It is only possible to interrupt a pipette check when the current test volume and "
                                   "channel is finished"});
    // Channel 2 is now complete, so interrupting is allowed; the channel result already opened for
    // channel 3 is removed and the status stays 1.
    c.Weigh({10, 10});
    ASSERT_TRUE(c.run->ContinueLater());
    EXPECT_EQ(Count(c.f.db(), "SELECT count(*) FROM channel_result"), 2) << "the empty third row is gone";
    EXPECT_EQ(Count(c.f.db(), "SELECT fk_check_status FROM pipette_check"), 1);

    // Begin on the same pipette takes up the open check at v 0, k 2, m 0, the start of channel 3.
    c.Begin(pipette);
    EXPECT_TRUE(c.setup->session.Continuing);
    EXPECT_EQ(c.run->v, 0);
    EXPECT_EQ(c.run->k, 2);
    EXPECT_EQ(c.run->m, 0);
    for (int channel = 3; channel <= 8; ++channel)
        c.Weigh({10, 10, 10});
    EXPECT_EQ(c.run->v, 1);
    ASSERT_TRUE(c.run->ContinueLater());
    // Interrupted at the start of the second volume, the resume starts at that volume's channel 1.
    c.Begin(pipette);
    EXPECT_EQ(c.run->v, 1);
    EXPECT_EQ(c.run->k, 0);
    // Without a connected balance the instructions ask for typed entry.
    EXPECT_EQ(c.run->Instructions(false),
              "Pipette 100 \u00b5l with channel 1 (measurement 1). Enter the weighing value "
              "into the field. Then click 'Save value' or press 'Enter'.");
}

TEST_P(CheckRunDb, AnUnfinishedChannelResumesAtItsNextWeighing) {
    CheckFixture c;
    const int method = c.f.AddMethod("N3", 3, {{100, 5, 5}});
    const int pipette = c.f.AddPipetteWithMethod("P2", method, 2);
    c.Begin(pipette);
    // Channel 1 is complete with 100, 100, 100, followed by one weighing of channel 2.
    c.Weigh({100, 100, 100, 99});
    const int partial = c.run->currentResultId;
    c.run.reset(); // the program ends without closing the check
    // Its claim is given up with its lease.
    c.f.clock().set(FixtureDatabase::Now().addSecs(CheckClaim::LeaseSeconds + 1));
    // The resume lands at channel 2, measurement 2 (k 1, m 1), in the same channel result row
    // rather than a new one.
    c.Begin(pipette);
    EXPECT_EQ(c.run->k, 1);
    EXPECT_EQ(c.run->m, 1);
    EXPECT_EQ(c.run->currentResultId, partial);
    c.Weigh({101, 100});
    EXPECT_TRUE(c.run->finished);
    EXPECT_EQ(Count(c.f.db(), "SELECT fk_check_status FROM pipette_check"), 3);
    EXPECT_EQ(Count(c.f.db(), "SELECT count(*) FROM raw_data WHERE fk_channel_result = ?", {partial}), 3);
}

TEST_P(CheckRunDb, Cancelling) {
    {
        CheckFixture c; // nothing weighed: no comment needed, the check disappears
        c.Begin(c.f.AddPipetteWithMethod("P1", c.f.AddMethod("N3", 3, {{100, 5, 5}}), 1));
        // A true answer confirms the cancel question.
        TestMessageService::instance().answers = {true};
        // With nothing weighed, an empty comment is accepted, and the check and its rows are
        // deleted.
        EXPECT_TRUE(c.run->CancelCheck(""));
        EXPECT_EQ(Count(c.f.db(), "SELECT count(*) FROM pipette_check"), 0);
        EXPECT_EQ(Count(c.f.db(), "SELECT count(*) FROM channel_result"), 0);
    }
    {
        CheckFixture c; // two weighings: a comment is required, everything stays
        c.Begin(c.f.AddPipetteWithMethod("P1", c.f.AddMethod("N3", 3, {{100, 5, 5}}), 1));
        c.Weigh({100, 100});
        Texts().clear();
        // A blank comment is refused before any question is asked.
        EXPECT_FALSE(c.run->CancelCheck("  "));
        EXPECT_EQ(Texts(), QStringList{"Please enter a comment."});
        TestMessageService::instance().answers = {false};
        // A 'no' to the confirmation leaves the check open with status 1.
        EXPECT_FALSE(c.run->CancelCheck("wrong tips"));
        EXPECT_EQ(Count(c.f.db(), "SELECT fk_check_status FROM pipette_check"), 1);
        TestMessageService::instance().answers = {true};
        // Once confirmed, the status is 2, the comment is stored trimmed, and the weighings and
        // channel result are kept.
        EXPECT_TRUE(c.run->CancelCheck(" wrong tips "));
        const RecordSet check = RecordSet::Load(c.f.db(), "SELECT fk_check_status, notes FROM pipette_check");
        EXPECT_EQ(check.value(0, 0).toInt(), 2);
        EXPECT_EQ(check.value(0, 1).toString(), "wrong tips");
        EXPECT_EQ(Count(c.f.db(), "SELECT count(*) FROM raw_data"), 2);
        EXPECT_EQ(Count(c.f.db(), "SELECT count(*) FROM channel_result"), 1);
    }
}

TEST_P(CheckRunDb, GridsShowTheCurrentRowInProgress) {
    CheckFixture c;
    c.Begin(c.f.AddPipetteWithMethod("P1", c.f.AddMethod("N3", 3, {{1000, 5, 5}}), 2));
    // Three weighings complete channel 1; channel 2's row exists without values.
    c.Weigh({1000.5, 999.5, 1000});
    const RecordSet results = c.run->ChannelResultRows();
    ASSERT_EQ(results.rowCount(), 2);
    EXPECT_EQ(results.value(0, "channel_result_test_volume").toString(), "1000");
    // Grid values are formatted text: the mean has a thousands separator and six decimals, and a
    // row without weighings shows '-'.
    EXPECT_EQ(results.value(0, "channel_result_volume_mean").toString(), "1,000.000000");
    EXPECT_EQ(results.value(0, "channel_result_status_display").toString(), "Passed");
    EXPECT_EQ(results.value(1, "channel_result_volume_mean").toString(), "-");
    EXPECT_EQ(results.value(1, "channel_result_status_display").toString(), "In progress");
    const RecordSet raw = c.run->RawDataRows();
    ASSERT_EQ(raw.rowCount(), 3);
    // The raw grid shows ten decimals in the text, twelve for the factor, and the timestamp in
    // short locale form.
    EXPECT_EQ(raw.value(0, "mass_raw").toString(), "1000.5000000000 mg");
    EXPECT_EQ(raw.value(0, "conversion_factor").toString(), "1.000000000000");
    EXPECT_EQ(raw.value(0, "raw_data_timestamp").toString(), "3/10/26 14:30:00");
}

TEST_P(CheckRunDb, AKilledProgramLosesNoWeighing) {
    CheckFixture c;
    // 5 measurements and 2 channels: seven weighings mean channel 1 complete and two weighings
    // into channel 2.
    const int method = c.f.AddMethod("N5", 5, {{100, 5, 5}});
    const int pipette = c.f.AddPipetteWithMethod("P2", method, 2);
    QProcess helper;
    // The helper runs the check in its own process on the same database and writes lines to its
    // output; the 7 matches the seven raw rows expected below.
    helper.start(QStringLiteral(VOLUMETRA_BUILD_DIR "/tests/check_crash_helper"),
                 c.HelperArguments(pipette, 7) << "--at" << FixtureDatabase::Now().toString(Qt::ISODate));
    // Lines are read until 'saved'. An empty line means the helper ended without it, and its error
    // output is then shown.
    for (QString line; line != "saved";)
        ASSERT_FALSE((line = NextLine(helper)).isEmpty()) << helper.readAllStandardError().toStdString();
    helper.kill(); // no chance to close anything
    ASSERT_TRUE(helper.waitForFinished(5000));

    // Channel 1 complete and evaluated, channel 2 with two of its five weighings.
    EXPECT_EQ(Count(c.f.db(), "SELECT count(*) FROM raw_data"), 7);
    EXPECT_EQ(Count(c.f.db(), "SELECT count(*) FROM channel_result"), 2);
    // No raw row points at a missing channel result, so the kill left no half-written pair.
    EXPECT_EQ(Count(c.f.db(), "SELECT count(*) FROM raw_data WHERE fk_channel_result NOT IN "
                              "(SELECT id FROM channel_result)"),
              0);
    // The killed program's claim runs out before the check is taken up again.
    c.f.clock().set(FixtureDatabase::Now().addSecs(600));
    c.Begin(pipette);
    EXPECT_TRUE(c.setup->session.Continuing);
    // The check resumes at channel 2, measurement 3 (k 1, m 2).
    EXPECT_EQ(c.run->k, 1);
    EXPECT_EQ(c.run->m, 2);
    c.Weigh({100, 100, 100});
    EXPECT_TRUE(c.run->finished);
    EXPECT_EQ(Count(c.f.db(), "SELECT fk_check_status FROM pipette_check"), 3);
    EXPECT_EQ(Count(c.f.db(), "SELECT count(*) FROM raw_data"), 10);
    // Measurement numbers 1 to 5 in id order: the resumed weighings continue the numbering rather
    // than starting again.
    const RecordSet second = RecordSet::Load(c.f.db(), "SELECT measurement_no FROM raw_data WHERE fk_channel_result = "
                                                       "(SELECT MAX(id) FROM channel_result) ORDER BY id");
    ASSERT_EQ(second.rowCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(second.value(i, 0).toInt(), i + 1);
}

// Killed at random moments, in the middle of a save as well, run after run until the checks are
// done: every weighing the program reported stored is there, and every run starts at the
// weighing after the last stored one.
TEST(CheckRun, KilledAgainAndAgainAChecksLosesNothingAndResumesWhereItStopped) {
    CheckFixture c;
    // 24 weighings per check: 4 × 3 × 2.
    const int N = 4, K = 3, V = 2;
    const int method = c.f.AddMethod("N4V2", N, {{100, 5, 5}, {200, 5, 5}});
    // A fixed seed makes the wait times, and so the kill moments, repeat in every run of the test.
    std::mt19937 random(20261212);
    int kills = 0, lost = 0, resumed = 0, runs = 0, corrupted = 0;
    for (int checkNo = 0; checkNo < 3; ++checkNo) {
        const int pipette = c.f.AddPipetteWithMethod(QString("K%1").arg(checkNo), method, K);
        // Counts every raw row of any check of this pipette, so rows stored by a killed run are
        // counted too.
        const QString stored = QStringLiteral("SELECT count(*) FROM raw_data r JOIN channel_result c ON c.id = "
                                              "r.fk_channel_result JOIN pipette_check p ON p.id = c.fk_pipette_check "
                                              "WHERE p.fk_pipette = ?");
        for (bool finished = false; !finished;) {
            // Caps the number of runs, so a check that never reaches an evaluated status ends the
            // test instead of looping.
            ASSERT_LT(runs, 400) << "the check never finished";
            // Stored count before the run starts; the helper must resume at the position after it.
            const int before = Count(c.f.db(), stored, {pipette});
            QProcess helper;
            // Every run ten minutes after the last: the killed run's claim has run out.
            helper.start(QStringLiteral(VOLUMETRA_BUILD_DIR "/tests/check_crash_helper"),
                         c.HelperArguments(pipette, -1)
                             << "--at" << FixtureDatabase::Now().addSecs(600 * ++runs).toString(Qt::ISODate) << "--pace"
                             << "2");
            const QString at = NextLine(helper);
            ASSERT_TRUE(at.startsWith("at ")) << at.toStdString() << helper.readAllStandardError().toStdString();
            // Position from the stored count: for before = 17, v = 17/12 = 1, k = 17/4 % 3 = 1, m
            // = 17 % 4 = 1.
            const QString expected = QString("at %1 %2 %3").arg(before / (N * K)).arg(before / N % K).arg(before % N);
            resumed += at == expected ? 1 : 0;
            EXPECT_EQ(at, expected) << "run " << runs << " after " << before << " weighings";
            // Waits 0 to 40 ms, then kills the helper if it is still running, at any point,
            // including inside a save.
            helper.waitForFinished(std::uniform_int_distribution<int>(0, 40)(random));
            if (helper.state() != QProcess::NotRunning) {
                helper.kill();
                ++kills;
            }
            helper.waitForFinished(5000);
            // Each 'saved n' line replaces the previous one, so the last line decides; n counts
            // the weighings of this run.
            int reported = before;
            for (const QByteArray &line : helper.readAllStandardOutput().split('\n'))
                if (line.startsWith("saved "))
                    reported = before + line.mid(6).toInt();
            const int now = Count(c.f.db(), stored, {pipette});
            // A weighing reported as saved but absent from the database counts as lost.
            lost += std::max(0, reported - now);
            // Killed after its last weighing but before it said so, the check is finished all the same.
            finished =
                Count(c.f.db(), "SELECT fk_check_status FROM pipette_check WHERE fk_pipette = ?", {pipette}) >= 3;
            EXPECT_LE(now, reported + 1) << "at most the weighing being saved at the kill is stored unreported";
        }
        const int check = Count(c.f.db(), "SELECT MAX(id) FROM pipette_check WHERE fk_pipette = ?", {pipette});
        EXPECT_GE(Count(c.f.db(), "SELECT fk_check_status FROM pipette_check WHERE id = ?", {check}), 3) << "evaluated";
        // Every run took up the same check; none started a second one.
        EXPECT_EQ(Count(c.f.db(), "SELECT count(*) FROM pipette_check WHERE fk_pipette = ?", {pipette}), 1);
        EXPECT_EQ(Count(c.f.db(), stored, {pipette}), N * K * V);
        // Counts checks in which CorruptedChannels finds any channel, given N measurements per
        // channel.
        corrupted += CorruptedChannels(c.f.db(), check, N) > 0 ? 1 : 0;
    }
    EXPECT_EQ(lost, 0);
    // Every run's first 'at' line matched the position derived from the stored count.
    EXPECT_EQ(resumed, runs);
    EXPECT_EQ(corrupted, 0);
    // At least 10 kills, so the random waits really did hit running helpers.
    EXPECT_GE(kills, 10);
    std::cout << "[ figures  ] core: kills " << kills << ", runs " << runs << ", weighings lost " << lost
              << ", resumed correctly " << resumed << " of " << runs << ", corrupted checks " << corrupted << std::endl;
}

// The instructions show 1000 µl without a grouping mark, unlike the grid's '1,000.000000'.
TEST(CheckRun, InstructionsNameTheVolumeWithoutThousandsSeparator) {
    CheckFixture c;
    const int method = c.f.AddMethod("Litre", 3, {{1000, 1, 1}});
    c.Begin(c.f.AddPipetteWithMethod("P-1000", method, 1));
    EXPECT_TRUE(c.run->Instructions(false).startsWith("Pipette 1000 \u00b5l with channel 1 (measurement 1)"))
        << c.run->Instructions(false).toStdString();
}

// The status depends on the method's decision rule: 0 for simple acceptance, 1 for guard-banded.
// Each channel result stores U, its degrees of freedom, its coverage factor and the budget inputs.
TEST(CheckRun, EachChannelResultKeepsItsUncertaintyAndTheMethodsRuleDecides) {
    const struct {
        int rule;
        QVariant readability, calibration, evaporation, thermometer, barometer, hygrometer;
        std::initializer_list<double> volumes;
        int status;
    } cases[] = {
        // Simple acceptance: 0.9 % against 1 % passes whatever the uncertainty.
        {0, 0.01, 0.02, 0.05, 0.2, 2.0, 5.0, {100.9, 100.8, 101.0}, 3},
        // Guard-banded with the balance defaults (0.1 mg, 0.1 mg): 0.9 % + about 0.25 % fails.
        {1, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), {100.9, 100.8, 101.0}, 4},
        // Guard-banded with a fine balance and a smaller error: 0.2 % + about 0.3 % passes.
        {1, 0.01, 0.01, QVariant(), QVariant(), QVariant(), QVariant(), {100.2, 100.1, 100.3}, 3},
    };
    for (const auto &t : cases) {
        CheckFixture c;
        // Every case uses a test volume of 100 µl, an accuracy limit of 1.0 % and a precision
        // limit of 1.5 %.
        const int method = c.f.AddMethod("N3", 3, {{100, 1.0, 1.5}});
        Sql::Exec(c.f.db(), "UPDATE method SET decision_rule = ?", {t.rule});
        const int pipette = c.f.AddPipetteWithMethod("P1", method, 1, 30);
        // A null column leaves the balance without that figure, so the run has to use a default.
        Sql::Exec(c.f.db(),
                  "UPDATE balance SET readability_mg = ?, calibration_uncertainty_mg = ?, evaporation_mg = ?, "
                  "thermometer_uncertainty_c = ?, barometer_uncertainty_hpa = ?, hygrometer_uncertainty_rh = ?",
                  {t.readability, t.calibration, t.evaporation, t.thermometer, t.barometer, t.hygrometer});
        // A balance without readability is not fit for 100 ul; the operator goes on.
        TestMessageService::instance().answers = {true};
        c.Begin(pipette);
        c.Weigh(t.volumes);
        EXPECT_EQ(Count(c.f.db(), "SELECT fk_check_status FROM pipette_check"), t.status) << "rule " << t.rule;

        // Rebuilds the budget independently from the same inputs, using for nulls the defaults the
        // run is expected to use: 0.1 mg, 0.1 mg, 0, 0.5 °C, 10 hPa and 10 %rh.
        UncertaintyInputs in;
        in.volumes = t.volumes;
        double sum = 0;
        for (double v : t.volumes)
            sum += v;
        in.meanMass = sum / 3; // factor 1
        in.conversionFactor = 1.0;
        in.temperature = 20;
        in.pressure = 1013;
        in.humidity = 50;
        in.readability = t.readability.isNull() ? 0.1 : t.readability.toDouble();
        in.calibration = t.calibration.isNull() ? 0.1 : t.calibration.toDouble();
        in.evaporation = t.evaporation.isNull() ? 0.0 : t.evaporation.toDouble();
        in.temperatureHalfWidth = t.thermometer.isNull() ? 0.5 : t.thermometer.toDouble();
        in.pressureHalfWidth = t.barometer.isNull() ? 10.0 : t.barometer.toDouble();
        in.humidityHalfWidth = t.hygrometer.isNull() ? 10.0 : t.hygrometer.toDouble();
        const MeasurementUncertainty budget = MeasurementUncertainty::Evaluate(in);
        const double expected = budget.expanded;
        const RecordSet stored = RecordSet::Load(c.f.db(), "SELECT * FROM channel_result");
        EXPECT_NEAR(stored.value(0, "uncertainty").toDouble(), expected, 1e-12);
        // Three weighings: few degrees of freedom, k above 2; stored with the inputs used.
        EXPECT_EQ(stored.value(0, "effective_dof").toDouble(), budget.effectiveDegreesOfFreedom);
        EXPECT_NEAR(stored.value(0, "coverage_factor").toDouble(), budget.coverageFactor, 1e-12);
        EXPECT_GT(budget.coverageFactor, 2.0);
        // The budget_ columns must hold the inputs after defaults, for example 0.1 for a null
        // readability.
        const double inputs[] = {in.readability,          in.calibration,       in.evaporation,
                                 in.temperatureHalfWidth, in.pressureHalfWidth, in.humidityHalfWidth};
        const char *columns[] = {"budget_readability_mg", "budget_calibration_mg", "budget_evaporation_mg",
                                 "budget_temperature_c",  "budget_pressure_hpa",   "budget_humidity_rh"};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(stored.value(0, columns[i]).toDouble(), inputs[i]) << columns[i];
        // Only the failing case is checked for its text: a mean of 100.9 is too high once the
        // guard band is added.
        if (t.status == 4) {
            EXPECT_EQ(c.run->ResultText().text,
                      "Failed accuracy (volume systematically too high). This can possibly be corrected by "
                      "calibrating the pipette.");
        }
        const RecordSet grid = c.run->ChannelResultRows();
        // The grid shows U with four decimals and k with two, in the current locale.
        EXPECT_EQ(grid.value(0, "channel_result_uncertainty").toString(),
                  QLocale().toString(expected, 'f', 4) + " (k = " + QLocale().toString(budget.coverageFactor, 'f', 2) +
                      ")");
    }
}

// Instantiates every CheckRunDb test for both database engines.
VOLUMETRA_ON_BOTH_ENGINES(CheckRunDb);
