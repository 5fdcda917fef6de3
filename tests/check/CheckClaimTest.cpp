#include "CheckFixture.h"
#include "EngineTest.h"
#include "base/ProcessInstance.h"
#include "base/Services.h"
#include "check/CheckClaim.h"
#include "db/Database.h"
#include "db/DbDate.h"
#include "db/RecordSet.h"
#include "db/Sql.h"

#include <QCoreApplication>

#include <QProcess>
#include <iostream>

namespace {
QStringList &Texts() { return TestMessageService::instance().texts; }
const QString kHelper = QStringLiteral(VOLUMETRA_BUILD_DIR "/tests/check_crash_helper");

QString At(int seconds) { return FixtureDatabase::Now().addSecs(seconds).toString(Qt::ISODate); }

// The holder as the message names it: computer, user and program instance.
QString Holder(const char *workstation, qint64 pid) {
    return QString("%1 (user %2, program %3)").arg(workstation, ProcessInstance::UserName()).arg(pid);
}

QString InProgress(const QString &workstation, const char *since, const char *until) {
    return QStringLiteral("This check is in progress on %1 since %2.\nIt can be continued here when it is closed "
                          "there, or from %3 if Volumetra has ended there without closing it.")
        .arg(workstation, since, until);
}

} // namespace

class CheckClaimDb : public EngineTest {};

TEST_P(CheckClaimDb, ACheckWeighedOnOneWorkstationCannotBeContinuedOnAnother) {
    CheckFixture c;
    const int pipette = c.f.AddPipetteWithMethod("P1", c.f.AddMethod("N3", 3, {{100, 5, 5}}), 2);
    QProcess a;
    a.start(kHelper, c.HelperArguments(pipette, 4) << "--workstation"
                                                   << "LAB-A"
                                                   << "--at" << At(0));
    for (QString line; line != "saved";)
        ASSERT_FALSE((line = NextLine(a)).isEmpty()) << a.readAllStandardError().toStdString();

    // A minute later the other workstation opens the set-up of the same pipette.
    c.f.clock().set(FixtureDatabase::Now().addSecs(60));
    CheckSetup b(c.f.db(), c.config);
    b.workstation = "LAB-B";
    b.FormShow(pipette, c.f.departmentId());
    ASSERT_TRUE(b.session.Continuing);
    const QString text = InProgress(Holder("LAB-A", a.processId()), "3/10/26 2:30 PM", "3/10/26 2:32 PM");
    EXPECT_EQ(b.claimedElsewhere, text);
    b.UpdateConversionFactor("20", "1013", "50");
    Texts().clear();
    EXPECT_FALSE(b.StartOrContinueCheck("admin"));
    EXPECT_EQ(Texts(), QStringList{text});

    // Workstation A dies; its claim holds until the lease runs out, then B goes on where A stopped.
    a.kill();
    a.waitForFinished(5000);
    c.f.clock().set(FixtureDatabase::Now().addSecs(CheckClaim::LeaseSeconds - 1));
    EXPECT_FALSE(b.StartOrContinueCheck("admin"));
    c.f.clock().set(FixtureDatabase::Now().addSecs(CheckClaim::LeaseSeconds + 1));
    ASSERT_TRUE(b.StartOrContinueCheck("admin")) << Texts().join('|').toStdString();
    CheckRun run(c.f.db(), b.session);
    run.Start();
    EXPECT_EQ(run.k, 1);
    EXPECT_EQ(run.m, 1);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(run.SaveMeasurement("100 mg"));
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(CorruptedChannels(c.f.db(), b.session.CheckId, 3), 0);
    EXPECT_EQ(Sql::Scalar(c.f.db(), "SELECT count(*) FROM raw_data").toInt(), 6);
    EXPECT_TRUE(Sql::Scalar(c.f.db(), "SELECT claim_token FROM pipette_check").isNull()) << "a finished check is free";
}

TEST_P(CheckClaimDb, AWorkstationWhoseLeaseRanOutSavesNothingMore) {
    CheckFixture c;
    const int pipette = c.f.AddPipetteWithMethod("P1", c.f.AddMethod("N3", 3, {{100, 5, 5}}), 2);
    c.Begin(pipette);
    c.Weigh({100});
    // The first workstation stood still (asleep, or cut off from the database) beyond its lease.
    c.f.clock().set(FixtureDatabase::Now().addSecs(CheckClaim::LeaseSeconds + 5));
    CheckSetup b(c.f.db(), c.config);
    b.workstation = "LAB-B";
    b.FormShow(pipette, c.f.departmentId());
    EXPECT_EQ(b.claimedElsewhere, "") << "a claim past its lease is nobody's";
    b.UpdateConversionFactor("20", "1013", "50");
    ASSERT_TRUE(b.StartOrContinueCheck("admin"));
    CheckRun other(c.f.db(), b.session);
    other.Start();
    EXPECT_EQ(other.m, 1);

    Texts().clear();
    EXPECT_FALSE(c.run->SaveMeasurement("100 mg"));
    EXPECT_EQ(Texts(), QStringList{InProgress(Holder("LAB-B", QCoreApplication::applicationPid()), "3/10/26 2:32 PM",
                                              "3/10/26 2:34 PM") +
                                   "\nNothing more is saved in this window; please close it."});
    EXPECT_TRUE(c.run->claimLost);
    EXPECT_FALSE(c.run->CanCancel());
    EXPECT_TRUE(c.run->CanContinueLater());
    EXPECT_FALSE(c.run->SaveMeasurement("100 mg"));
    EXPECT_TRUE(c.run->ContinueLater()) << "the window can close";
    c.run->ReleaseClaim();

    ASSERT_TRUE(other.SaveMeasurement("100 mg"));
    ASSERT_TRUE(other.SaveMeasurement("100 mg"));
    EXPECT_EQ(other.k, 1);
    EXPECT_EQ(CorruptedChannels(c.f.db(), b.session.CheckId, 3), 0);
    EXPECT_EQ(Sql::Scalar(c.f.db(), "SELECT count(*) FROM raw_data").toInt(), 3);

    // Closed there with "Continue this check later": free at once, no lease to wait for.
    ASSERT_TRUE(other.ContinueLater());
    c.Begin(pipette);
    EXPECT_EQ(c.run->k, 1);
    EXPECT_EQ(c.run->m, 0);
}

// Two workstations press "Continue check" for the same check at the same moment, again and again:
// exactly one of them weighs, and no check gets a weighing twice.
TEST_P(CheckClaimDb, OfTwoWorkstationsContinuingAtOnceOneGetsTheCheck) {
    CheckFixture c;
    const int method = c.f.AddMethod("N5", 5, {{100, 5, 5}});
    const int rounds = 12;
    int tried = 0, won = 0, corrupted = 0;
    for (int round = 0; round < rounds; ++round) {
        const int pipette = c.f.AddPipetteWithMethod(QString("R%1").arg(round), method, 1);
        c.Begin(pipette);
        ASSERT_TRUE(c.run->ContinueLater());
        const int check = c.setup->session.CheckId;
        QProcess helpers[2];
        for (int h = 0; h < 2; ++h) {
            helpers[h].start(kHelper, c.HelperArguments(pipette, 3)
                                          << "--workstation" << QString("LAB-%1").arg(h) << "--at" << At(0) << "--go");
            ASSERT_EQ(NextLine(helpers[h]), "ready") << helpers[h].readAllStandardError().toStdString();
        }
        for (QProcess &helper : helpers)
            helper.write("\n");
        int winners = 0;
        for (QProcess &helper : helpers) {
            ++tried;
            const QString first = NextLine(helper);
            if (first.startsWith("at ")) {
                ++winners;
                for (QString line; line != "saved";)
                    ASSERT_FALSE((line = NextLine(helper)).isEmpty());
            } else {
                EXPECT_TRUE(first.startsWith("refused: This check is in progress on LAB-")) << first.toStdString();
            }
        }
        for (QProcess &helper : helpers) {
            helper.kill();
            helper.waitForFinished(5000);
        }
        won += winners;
        EXPECT_EQ(winners, 1) << "round " << round;
        EXPECT_EQ(Sql::Scalar(c.f.db(),
                              "SELECT count(*) FROM raw_data r JOIN channel_result c ON c.id = r.fk_channel_result "
                              "WHERE c.fk_pipette_check = ?",
                              {check})
                      .toInt(),
                  3 * winners);
        corrupted += CorruptedChannels(c.f.db(), check, 5) > 0 ? 1 : 0;
    }
    EXPECT_EQ(won, rounds);
    EXPECT_EQ(corrupted, 0);
    std::cout << "[ figures  ] two-workstation claims tried " << tried << ", checks claimed " << won
              << ", corrupted checks " << corrupted << std::endl;
}

// Two workstations open the set-up of the same pipette, both prepared for a new check, and start
// one after the other: the second is told who checks the pipette, its window then offers that
// check, and the pipette has one check, numbered once.
TEST_P(CheckClaimDb, TheSecondOfTwoWorkstationsStartingANewCheckIsToldWhoChecksThePipette) {
    CheckFixture c;
    const int pipette = c.f.AddPipetteWithMethod("P1", c.f.AddMethod("N3", 3, {{100, 5, 5}}), 1);
    c.f.AddCheck(pipette, 3, FixtureDatabase::Now().addDays(-100));
    CheckSetup a(c.f.db(), c.config), b(c.f.db(), c.config);
    a.workstation = "LAB-A";
    b.workstation = "LAB-B";
    for (CheckSetup *s : {&a, &b}) {
        s->FormShow(pipette, c.f.departmentId());
        ASSERT_FALSE(s->session.Continuing);
        EXPECT_EQ(s->record.number, 2);
        s->record.fk_operator = c.f.adminId();
        s->record.fk_tip = c.f.tipId();
        s->UpdateBalanceInfo(c.f.balanceId());
        s->UpdateConversionFactor("20", "1013", "50");
    }
    ASSERT_TRUE(a.StartOrContinueCheck("admin"));
    Texts().clear();
    EXPECT_FALSE(b.StartOrContinueCheck("admin"));
    EXPECT_TRUE(b.startedElsewhere);
    EXPECT_EQ(Texts(), QStringList{"A check of this pipette has been started on another workstation meanwhile.\n" +
                                   InProgress(Holder("LAB-A", QCoreApplication::applicationPid()), "3/10/26 2:30 PM",
                                              "3/10/26 2:32 PM")});
    EXPECT_EQ(Sql::Scalar(c.f.db(), "SELECT count(*) FROM pipette_check WHERE fk_pipette = ?", {pipette}).toInt(), 2);
    EXPECT_EQ(Sql::Scalar(c.f.db(), "SELECT count(DISTINCT \"number\") FROM pipette_check").toInt(), 2);

    // Prepared again, B's window offers A's check, which it may not take while A holds it.
    b.FormShow(pipette, c.f.departmentId());
    EXPECT_TRUE(b.session.Continuing);
    EXPECT_EQ(b.session.CheckId, a.session.CheckId);
    EXPECT_EQ(b.record.number, 2);
}

// Volumetra crashed (or was killed) on this computer in the middle of a check: started again on the
// same computer, it continues the check at once instead of waiting for the lease. A second instance
// running on the same computer is still refused, as another computer would be.
TEST_P(CheckClaimDb, AfterACrashTheSameComputerContinuesAtOnceButNotBesideARunningInstance) {
    CheckFixture c;
    const int pipette = c.f.AddPipetteWithMethod("P1", c.f.AddMethod("N3", 3, {{100, 5, 5}}), 1);
    const QString here = CheckClaim::ThisWorkstation();
    QProcess running;
    running.start(kHelper, c.HelperArguments(pipette, 1) << "--workstation" << here << "--at" << At(0));
    for (QString line; line != "saved";)
        ASSERT_FALSE((line = NextLine(running)).isEmpty()) << running.readAllStandardError().toStdString();

    CheckSetup again(c.f.db(), c.config);
    again.FormShow(pipette, c.f.departmentId());
    ASSERT_TRUE(again.session.Continuing);
    EXPECT_EQ(again.claimedElsewhere,
              InProgress(Holder(qPrintable(here), running.processId()), "3/10/26 2:30 PM", "3/10/26 2:32 PM"))
        << "another instance on this computer holds it";
    again.UpdateConversionFactor("20", "1013", "50");
    Texts().clear();
    EXPECT_FALSE(again.StartOrContinueCheck("admin"));

    running.kill();
    running.waitForFinished(5000);
    // The same minute: the lease has not run out, but its program is gone.
    again.FormShow(pipette, c.f.departmentId());
    EXPECT_EQ(again.claimedElsewhere, "");
    again.UpdateConversionFactor("20", "1013", "50");
    ASSERT_TRUE(again.StartOrContinueCheck("admin")) << Texts().join('|').toStdString();
    CheckRun run(c.f.db(), again.session);
    run.Start();
    EXPECT_EQ(run.m, 1) << "after the weighing stored before the crash";
    ASSERT_TRUE(run.SaveMeasurement("100 mg"));
    EXPECT_EQ(CorruptedChannels(c.f.db(), again.session.CheckId, 3), 0);

    // Another computer still waits for the lease of this one, whose program runs.
    CheckSetup other(c.f.db(), c.config);
    other.workstation = "LAB-B";
    other.FormShow(pipette, c.f.departmentId());
    EXPECT_NE(other.claimedElsewhere, "");
}

// A workstation whose clock runs three minutes fast: on the server, claims are decided and times
// stored by the server's clock, so it neither takes over a check another workstation is weighing
// nor writes times in the future. (A file has one computer's clock: nothing to correct there.)
TEST_P(CheckClaimDb, AWorkstationWhoseClockRunsFastKeepsToTheServersClock) {
    if (GetParam() == Engine::SQLite)
        GTEST_SKIP() << "the file's computer is the one clock";
    SystemClock real; // outlives the fixture, which still reads the clock when it ends
    CheckFixture c;
    const int method = c.f.AddMethod("N3", 3, {{100, 5, 5}});
    const int weighed = c.f.AddPipetteWithMethod("P1", method, 1);
    const int other = c.f.AddPipetteWithMethod("P2", method, 1);
    Services::setClock(&real);
    Database::MeasureServerClock(c.f.db());
    CheckSetup b(c.f.db(), c.config);
    b.workstation = "LAB-B";
    b.FormShow(weighed, c.f.departmentId());
    b.record.fk_operator = c.f.adminId();
    b.record.fk_tip = c.f.tipId();
    b.UpdateBalanceInfo(c.f.balanceId());
    b.UpdateConversionFactor("20", "1013", "50");
    ASSERT_TRUE(b.StartOrContinueCheck("admin"));

    QProcess fast;
    fast.start(kHelper, c.HelperArguments(weighed, 1) << "--workstation"
                                                      << "LAB-A"
                                                      << "--fast"
                                                      << "180");
    EXPECT_TRUE(NextLine(fast).startsWith("refused: This check is in progress on LAB-B"))
        << "a lease of two minutes is not over for a clock three minutes ahead";
    fast.waitForFinished(5000);

    QProcess starting;
    starting.start(kHelper, c.HelperArguments(other, 1) << "--workstation"
                                                        << "LAB-A"
                                                        << "--fast"
                                                        << "180");
    for (QString line; line != "saved";)
        ASSERT_FALSE((line = NextLine(starting)).isEmpty()) << starting.readAllStandardError().toStdString();
    starting.kill();
    starting.waitForFinished(5000);
    const QDateTime server =
        DbDate::FromVariant(Sql::Scalar(c.f.db(), "SELECT CAST(clock_timestamp() AS timestamp(3))"));
    for (const char *column : {"c.\"timestamp\"", "c.claim_until", "r.\"timestamp\""}) {
        const QDateTime stored = DbDate::FromVariant(
            Sql::Scalar(c.f.db(),
                        QString("SELECT %1 FROM pipette_check c JOIN channel_result cr ON cr.fk_pipette_check = c.id "
                                "JOIN raw_data r ON r.fk_channel_result = cr.id WHERE c.fk_pipette = ?")
                            .arg(column),
                        {other}));
        const qint64 ahead =
            server.secsTo(stored) - (QString(column) == "c.claim_until" ? CheckClaim::LeaseSeconds : 0);
        EXPECT_LT(std::abs(ahead), 30) << column << " is " << ahead << " s from the server's time";
    }
}

// The check says when it changed hands: from which workstation to which.
TEST_P(CheckClaimDb, TheCheckRecordsWhenItChangedHands) {
    CheckFixture c;
    const int pipette = c.f.AddPipetteWithMethod("P1", c.f.AddMethod("N3", 3, {{100, 5, 5}}), 2);
    c.Begin(pipette);
    c.Weigh({100});
    c.f.clock().set(FixtureDatabase::Now().addSecs(CheckClaim::LeaseSeconds + 5));
    CheckSetup b(c.f.db(), c.config);
    b.workstation = "LAB-B";
    b.FormShow(pipette, c.f.departmentId());
    b.UpdateConversionFactor("20", "1013", "50");
    ASSERT_TRUE(b.StartOrContinueCheck("admin"));
    const QString history =
        Sql::Scalar(c.f.db(), "SELECT claim_history FROM pipette_check WHERE id = ?", {b.session.CheckId}).toString();
    const QString run = QString("(user %1, program %2)").arg(ProcessInstance::UserName(), ProcessInstance::Current());
    EXPECT_EQ(history, QString("2026-03-10 14:32:05 from %1 %2 to LAB-B %2\n").arg(CheckClaim::ThisWorkstation(), run));
}

VOLUMETRA_ON_BOTH_ENGINES(CheckClaimDb);
