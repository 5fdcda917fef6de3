/*
 * Unit tests for the Util and NumberText helpers: blank checks and trimming, the confirmation
 * question, password encoding, date parsing, the export folder, bitmap resampling, logo scaling,
 * the error function and editable number text. Dialogs go through TestMessageService, whose queued
 * answers and recorded texts let tests check questions and messages without a user. Two tests
 * change process-wide state, the TMPDIR variable and the default QLocale, and set it back so later
 * tests see it unchanged.
 */
#include "TestMessageService.h"
#include "base/NumberText.h"
#include "base/Util.h"
#include "base/VolumetraError.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

TEST(Util, BlankAndTrim) {
    const struct {
        const char *text;
        bool blank;
        const char *trimmed;
    } cases[] = {{"", true, ""}, {"  ", true, ""}, {"\t", true, ""}, {" a ", false, "a"}, {"\r\n a b\t", false, "a b"}};
    for (const auto &c : cases) {
        EXPECT_EQ(Util::IsBlank(QString::fromUtf8(c.text)), c.blank) << c.text;
        EXPECT_EQ(Util::Trim(QString::fromUtf8(c.text)), QString::fromUtf8(c.trimmed)) << c.text;
    }
}

TEST(Util, ConfirmActionAsksTheOneQuestion) {
    auto &messages = TestMessageService::instance();
    // Answers are used one per question in order, so the first call gets true and the second
    // false.
    messages.answers = {true, false};
    EXPECT_TRUE(Util::ConfirmAction());
    EXPECT_FALSE(Util::ConfirmAction());
    EXPECT_EQ(messages.texts, QStringList({"question: Are you sure?", "question: Are you sure?"}));
}

TEST(Util, EncodePassword) {
    EXPECT_EQ(Util::EncodePassword("abc"), "103107111 55 45 83 85 79 69");
    // The result has a fixed length of 27 for any input from zero to eight characters.
    EXPECT_EQ(Util::EncodePassword("").size(), 27);
    const QString eight = Util::EncodePassword("abcdefgh");
    EXPECT_EQ(eight.size(), 27);
    EXPECT_TRUE(eight.endsWith(" 38"));
    // A trailing blank changes the result, so the input is not trimmed first.
    EXPECT_NE(Util::EncodePassword("abc"), Util::EncodePassword("abc "));
    EXPECT_TRUE(TestMessageService::instance().texts.isEmpty());

    // Nine characters is over the limit: an empty string comes back and one message is shown.
    EXPECT_EQ(Util::EncodePassword("abcdefghi"), QString());
    EXPECT_EQ(TestMessageService::instance().texts, QStringList{"Too many characters."});
}

TEST(Util, ParseIsoDate) {
    EXPECT_EQ(Util::ParseIsoDate("2013-07-15"), QDate(2013, 7, 15));
    // A slash is accepted as separator as well as a dash.
    EXPECT_EQ(Util::ParseIsoDate("2013/07/15"), QDate(2013, 7, 15));
    const struct {
        const char *text;
        const char *message;
    } errors[] = {{"2013-13-01", "Invalid argument to date encode"},
                  {"2013-02-30", "Invalid argument to date encode"},
                  {"abcd-07-15", "'abcd' is not a valid integer value"},
                  {"2013-07", "'' is not a valid integer value"}};
    for (const auto &e : errors) {
        try {
            Util::ParseIsoDate(QString::fromUtf8(e.text));
            // Reaching this line means nothing was thrown.
            ADD_FAILURE() << e.text << " parsed";
        } catch (const EConvertError &error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(e.message));
        }
    }
}

TEST(Util, ExportDirectoryIsCreatedBelowTheTemporaryDirectory) {
    QTemporaryDir tmp;
    // The old value is saved so it can be put back right after the call.
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    const QString dir = Util::GetExportDirectory();
    qputenv("TMPDIR", saved);
    EXPECT_EQ(dir, tmp.path() + "/volumetra");
    EXPECT_TRUE(QFileInfo(dir).isDir());
}

namespace {
// Greys are consumed row by row, so the list must hold exactly w times h values.
QImage Rgb(int w, int h, std::initializer_list<int> greys) {
    QImage image(w, h, QImage::Format_RGB888);
    auto it = greys.begin();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, ++it)
            image.setPixelColor(x, y, QColor(*it, *it, *it));
    return image;
}
} // namespace

TEST(Util, ResampleBitmap) {
    // Equal sizes: an exact copy.
    QImage source = Rgb(2, 2, {10, 20, 30, 40});
    QImage copy(2, 2, QImage::Format_RGB32);
    Util::ResampleBitmap(source, copy);
    EXPECT_EQ(copy, source);

    // 2 x 1 to 3 x 1, worked by hand in 16.16 fixed point: steps of 21845.
    QImage wider(3, 1, QImage::Format_RGB888);
    // Column x samples the source at x times 21845 over 65536, about zero, one third and two
    // thirds of the way from 0 to 255.
    Util::ResampleBitmap(Rgb(2, 1, {0, 255}), wider);
    EXPECT_EQ(qRed(wider.pixel(0, 0)), 0);
    EXPECT_EQ(qRed(wider.pixel(1, 0)), 84);
    EXPECT_EQ(qRed(wider.pixel(2, 0)), 170);

    // A source one pixel wide: every target column repeats it.
    QImage column(4, 3, QImage::Format_RGB888);
    Util::ResampleBitmap(Rgb(1, 3, {0, 100, 200}), column);
    // Columns 1 to 3 are compared against column 0 in each row.
    for (int y = 0; y < 3; ++y)
        for (int x = 1; x < 4; ++x)
            EXPECT_EQ(column.pixel(x, y), column.pixel(0, y));

    // Weights add up to 65537: white stays white and never overflows.
    QImage white(5, 5, QImage::Format_RGB888);
    white.fill(Qt::white);
    // Five to three and five to two do not divide evenly, so source pixels are split between
    // targets.
    QImage smaller(3, 2, QImage::Format_RGB888);
    Util::ResampleBitmap(white, smaller);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(QColor(smaller.pixel(x, y)), QColor(Qt::white));
}

TEST(Util, LogoScaling) {
    const struct {
        QSize logo;
        QSize report;
        QSize mainWindow;
    } cases[] = {{{200, 60}, {200, 60}, {100, 30}},
                 {{300, 120}, {150, 60}, {100, 40}},
                 {{400, 200}, {120, 60}, {100, 50}},
                 {{150, 300}, {30, 60}, {50, 100}}};
    // The report logo keeps its aspect at a height of 60; the main window logo keeps its aspect
    // inside a 100 by 100 box, e.g. 300 by 120 becomes 150 by 60 and 100 by 40.
    for (const auto &c : cases) {
        QImage logo(c.logo, QImage::Format_RGB888);
        logo.fill(Qt::blue);
        QImage report;
        Util::ScaleReportLogo(logo, report);
        EXPECT_EQ(report.size(), c.report);
        EXPECT_EQ(Util::ScaleLogoToBox(logo).size(), c.mainWindow);
    }
    QImage report(10, 10, QImage::Format_RGB888);
    // A null logo leaves the previously filled target null.
    Util::ScaleReportLogo(QImage(), report);
    EXPECT_TRUE(report.isNull());
}

TEST(Util, ErrorFunction) {
    EXPECT_EQ(Util::ErrorFunction(0), 0.0);
    const double values[][2] = {{0.5, 0.5204998778130465},
                                {1.0, 0.8427007929497149},
                                {std::sqrt(1.5), 0.9167354833364496},
                                {2.0, 0.9953222650189527}};
    for (const auto &v : values) {
        EXPECT_NEAR(Util::ErrorFunction(v[0]), v[1], 1e-15);
        // Odd symmetry is checked for exact equality, not within a tolerance.
        EXPECT_EQ(Util::ErrorFunction(-v[0]), -Util::ErrorFunction(v[0]));
    }
}

TEST(NumberText, OneRuleForEveryEditableNumberField) {
    const struct {
        const char *text;
        bool ok;
        double value;
    } cases[] = {
        {"99,71", true, 99.71},   {"1013,2", true, 1013.2}, {"1013.2", true, 1013.2}, {" 21.5 ", true, 21.5},
        {"1.000", true, 1.0},     {"12.", true, 12},        {",5", true, 0.5},        {"-3,25", true, -3.25},
        {"1.000,5", false, 0},    {"1,000.5", false, 0},    {"1 000", false, 0},      {"1e3", false, 0},
        {"", false, 0},           {"abc", false, 0},        {"12 mg", false, 0},      {"+", false, 0},
    };
    for (const auto &c : cases) {
        // The flag starts at the wrong answer so the test proves the function writes it.
        bool ok = !c.ok;
        EXPECT_EQ(NumberText::ParseEditable(QString::fromUtf8(c.text), &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    bool ok = false;
    // The Unicode minus sign is taken like a hyphen.
    EXPECT_EQ(NumberText::ParseEditable(QString(QChar(0x2212)) + "4,5", &ok), -4.5);
    EXPECT_EQ(NumberText::ParseEditableInt(" 42 ", &ok), 42);
    EXPECT_TRUE(ok);
    NumberText::ParseEditableInt("4,2", &ok);
    EXPECT_FALSE(ok);

    // Shown without grouping in any locale, so that it reads back as the same number.
    const QLocale before;
    // A German default locale gives a comma as decimal mark and would group thousands if grouping
    // were allowed.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(NumberText::Editable(1000.5), "1000,5");
    EXPECT_EQ(NumberText::Editable(0.00001), "0,00001");
    EXPECT_EQ(NumberText::ParseEditable(NumberText::Editable(1234567.25), &ok), 1234567.25);
    QLocale::setDefault(before);
}
