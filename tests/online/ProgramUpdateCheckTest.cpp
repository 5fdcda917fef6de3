#include "online/ProgramUpdateCheck.h"
#include "FixtureDatabase.h"
#include "LocalHttpServer.h"
#include "TestMessageService.h"
#include "db/Sql.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
const QString kPath = QStringLiteral("/app/UpdateCheck");

class ProgramUpdateCheckTest : public testing::Test {
protected:
    FixtureDatabase f;
    LocalHttpServer server;

    void Answer(const QByteArray &body, int status = 200) {
        LocalHttpServer::Response response;
        response.status = status;
        response.body = body;
        server.setResponse(kPath, response);
    }

    // Runs the day's check with a fresh object, as a new start of the program does, and waits
    // for its request, if it sends one.
    std::unique_ptr<ProgramUpdateCheck> Check(const QString &installed, const QString &url = QString()) {
        auto check = std::make_unique<ProgramUpdateCheck>(f.dp());
        check->CheckForProgramUpdate(url.isNull() ? server.url(kPath) : url, installed);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !check->isRunning(); }, 5000));
        return check;
    }

    // What the settings table holds, read past the data module's snapshot.
    QVariant Stored(const QString &key) {
        return Sql::Scalar(f.db(), QStringLiteral("SELECT \"value\" FROM config WHERE \"key\" = ?"), {key});
    }
};
} // namespace

TEST(CompareVersions, ComparesEachPartAsANumber) {
    const struct {
        const char *first, *second;
        int sign;
    } cases[] = {
        {"1.4.10", "1.4.9", 1}, {"1.4.9", "1.5.0", -1}, {"1.5.0", "1.4.9", 1},  {"2.0.0", "1.99.99", 1},
        {"1.4.9", "1.4.9", 0},  {"0.0.0", "1.0.0", -1}, {"10.0.0", "9.9.9", 1}, {"1.10.0", "1.9.12", 1},
    };
    for (const auto &c : cases) {
        const int result = ProgramUpdateCheck::CompareVersions(c.first, c.second);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.first << " vs " << c.second;
    }
}

TEST(CompareVersions, OnlyThreeWholeNumbersAreAVersion) {
    for (const char *good : {"1.4.10", "0.0.0", "123456789.0.1"})
        EXPECT_TRUE(ProgramUpdateCheck::IsVersion(good)) << good;
    for (const char *bad : {"", "1.4", "1.4.x", "1.4.10.2", " 1.4.9", "-1.0.0", "1..9", "1.4.9b", "9999999999.0.0"})
        EXPECT_FALSE(ProgramUpdateCheck::IsVersion(bad)) << bad;
}

TEST(ParseResponse, TakesTheValuesAfterTheFirstEqualsSignOfLinesThatStartWithTheKeys) {
    const struct {
        const char *body;
        const char *version; // nullptr: not found
        const char *url;
    } cases[] = {
        {"latest.version=1.5.0\ndownload.url=http://h/app/Download?version=latest\n", "1.5.0",
         "http://h/app/Download?version=latest"},
        {"latest.version  =   2.0.1  \r\ndownload.url = https://h/get \r\n", "2.0.1", "https://h/get"},
        {"product = Volumetra\n latest.version = 3.0.0\nx download.url = http://h/\n", nullptr, nullptr},
        {"latest.versions = 4.0.0\n", "4.0.0", nullptr}, // a prefix match, as the key is read
        {"latest.version = 1.5\ndownload.url = http://h/\n", nullptr, "http://h/"},
        {"latest.version = 1.5.0-beta\n", nullptr, nullptr},
        {"latest.version\ndownload.url\n", nullptr, nullptr},
        {"download.url = file:///bin/sh\n", nullptr, nullptr},
        {"download.url = javascript:alert(1)\n", nullptr, nullptr},
        {"latest.version = 1.5.0\nlatest.version = 1.6.0\n", "1.6.0", nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        const auto answer = ProgramUpdateCheck::ParseResponse(c.body);
        EXPECT_EQ(answer.latestVersion.value_or("<none>"), c.version ? c.version : "<none>") << c.body;
        EXPECT_EQ(answer.downloadUrl.value_or("<none>"), c.url ? c.url : "<none>") << c.body;
    }
}

TEST_F(ProgramUpdateCheckTest, FirstCheckOfTheDayStoresTheAnswer) {
    Answer("product = Volumetra\r\nlatest.version = 1.5.0\r\ndownload.url = " +
           server.url("/app/Download?version=latest").toLatin1() + "\r\n");
    auto check = Check("1.4.9");
    EXPECT_EQ(server.requests(kPath), 1);
    EXPECT_TRUE(check->updateAvailable());
    EXPECT_EQ(check->latestVersion(), "1.5.0");
    EXPECT_EQ(check->downloadUrl(), server.url("/app/Download?version=latest"));
    EXPECT_EQ(Stored("latest.available.version").toString(), "1.5.0");
    EXPECT_EQ(Stored("latest.available.version.url").toString(), server.url("/app/Download?version=latest"));
    EXPECT_EQ(Stored("last.update.check").toString(), "2026-03-10");
    EXPECT_TRUE(TestMessageService::instance().texts.isEmpty());
}

TEST_F(ProgramUpdateCheckTest, SecondStartOnTheSameDayAsksNothingAndUsesTheStoredAnswer) {
    Answer("latest.version = 1.5.0\n");
    Check("1.4.9");
    Answer("latest.version = 1.6.0\n");
    auto again = Check("1.4.9");
    EXPECT_EQ(server.requests(kPath), 1);
    EXPECT_TRUE(again->updateAvailable());
    EXPECT_EQ(again->latestVersion(), "1.5.0");

    // The next day asks again.
    f.clock().set(FixtureDatabase::Now().addDays(1));
    auto nextDay = Check("1.4.9");
    EXPECT_EQ(server.requests(kPath), 2);
    EXPECT_EQ(nextDay->latestVersion(), "1.6.0");
    EXPECT_EQ(Stored("last.update.check").toString(), "2026-03-11");
}

TEST_F(ProgramUpdateCheckTest, InstalledVersionDecidesNumerically) {
    Answer("latest.version = 1.4.9\n");
    EXPECT_FALSE(Check("1.4.10")->updateAvailable()) << "1.4.10 is newer than 1.4.9";
    EXPECT_TRUE(Check("1.4.8")->updateAvailable());
    EXPECT_FALSE(Check("1.4.9")->updateAvailable());
    EXPECT_FALSE(Check("")->updateAvailable()) << "without a version file nothing can be compared";
}

TEST_F(ProgramUpdateCheckTest, FailedRequestIsSwallowedAndNotRetriedThatDay) {
    f.dp().WriteConfigString("latest.available.version", "1.4.9");
    for (int status : {500, 404}) {
        f.dp().WriteConfigString("last.update.check", "2026-03-09");
        Answer("latest.version = 9.9.9\n", status);
        auto check = Check("1.4.9");
        EXPECT_FALSE(check->updateAvailable()) << status;
        EXPECT_EQ(Stored("latest.available.version").toString(), "1.4.9") << "an error page is not read";
        EXPECT_EQ(Stored("last.update.check").toString(), "2026-03-10");
    }
    EXPECT_EQ(server.requests(kPath), 2);

    // Nobody listening at all.
    f.dp().WriteConfigString("last.update.check", "2026-03-09");
    const QString nowhere = LocalHttpServer::UnusedUrl(kPath);
    Check("1.4.9", nowhere);
    EXPECT_EQ(Stored("last.update.check").toString(), "2026-03-10");

    // The same day, even with the service back, nothing is asked.
    Answer("latest.version = 1.5.0\n");
    auto later = Check("1.4.9");
    EXPECT_EQ(server.requests(kPath), 2);
    EXPECT_FALSE(later->updateAvailable());
    EXPECT_TRUE(TestMessageService::instance().texts.isEmpty())
        << TestMessageService::instance().texts.join('\n').toStdString();
}

TEST_F(ProgramUpdateCheckTest, MalformedLatestVersionIsIgnored) {
    f.dp().WriteConfigString("latest.available.version", "1.4.9");
    Answer("latest.version = 1.5\ndownload.url = http://127.0.0.1:1/app/Download?version=latest\n");
    auto check = Check("1.4.9");
    EXPECT_EQ(server.requests(kPath), 1);
    EXPECT_FALSE(check->updateAvailable());
    EXPECT_EQ(check->latestVersion(), "1.4.9");
    EXPECT_EQ(Stored("latest.available.version").toString(), "1.4.9");

    // A broken value in the settings table counts as no update either.
    f.dp().WriteConfigString("latest.available.version", "two");
    EXPECT_FALSE(Check("1.4.9")->updateAvailable());
}

TEST_F(ProgramUpdateCheckTest, DownloadAddressDefaultsToTheServicesOwnHost) {
    Answer("latest.version = 1.5.0\n");
    auto check = Check("1.4.9");
    EXPECT_TRUE(Stored("latest.available.version.url").isNull());
    EXPECT_EQ(check->downloadUrl(), server.url("/app/Download?version=latest"));
}

TEST_F(ProgramUpdateCheckTest, UnconfiguredAddressSendsNoRequest) {
    f.dp().WriteConfigString("latest.available.version", "9.9.9");
    auto check = std::make_unique<ProgramUpdateCheck>(f.dp());
    check->CheckForProgramUpdate("  ", "1.4.9");
    EXPECT_FALSE(check->isConfigured());
    EXPECT_FALSE(check->isRunning());
    EXPECT_FALSE(check->updateAvailable());
    EXPECT_TRUE(check->downloadUrl().isEmpty());
    EXPECT_TRUE(Stored("last.update.check").isNull()) << "the day is not used up by a check that never ran";
}

TEST_F(ProgramUpdateCheckTest, SilentServiceIsGivenUpAfterTwoSecondsWithoutBlocking) {
    f.dp().WriteConfigString("latest.available.version", "1.5.0");
    LocalHttpServer::Response silent;
    silent.silent = true;
    server.setResponse(kPath, silent);

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);

    ProgramUpdateCheck check(f.dp());
    bool finished = false;
    QObject::connect(&check, &ProgramUpdateCheck::finished, [&] { finished = true; });
    QElapsedTimer timer;
    timer.start();
    check.CheckForProgramUpdate(server.url(kPath), "1.4.9");
    EXPECT_LT(timer.elapsed(), 500) << "the call returns before the answer";
    EXPECT_TRUE(check.updateAvailable()) << "the stored answer holds meanwhile";
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 6000));
    const qint64 elapsed = timer.elapsed();
    EXPECT_GE(elapsed, 1900);
    EXPECT_LT(elapsed, 4000);
    EXPECT_GE(ticks, 20) << "events went on while the request waited";
    EXPECT_EQ(server.requests(kPath), 1);
    EXPECT_TRUE(check.updateAvailable());
    EXPECT_EQ(Stored("latest.available.version").toString(), "1.5.0");
    EXPECT_EQ(Stored("last.update.check").toString(), "2026-03-10");
    EXPECT_TRUE(TestMessageService::instance().texts.isEmpty());
}
