/*
 * Stress-tests concurrent pipette checks by running the check helper executable as separate
 * processes, one per simulated workstation, each passed its own workstation name and a shared
 * start time. The first test lets twenty helpers weigh twenty pipettes while the test process
 * keeps reloading the pipette overview, then verifies stored weighings, check status and
 * corruption through SQL. The second test makes twenty helpers start the same pipette's check
 * behind a "ready" handshake and counts who started and who was refused. The macro at the end
 * instantiates both tests for each engine.
 */
#include "CheckFixture.h"
#include "EngineTest.h"
#include "main/PipetteOverview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <array>
#include <iostream>

namespace {
// Path of the helper executable, fixed at build time; every QProcess in both tests starts this
// same program.
const QString kHelper = QStringLiteral(VOLUMETRA_BUILD_DIR "/tests/check_crash_helper");

// Empty subclass so the tests can be parameterized with TEST_P over the engines the macro at the
// end supplies.
class ConcurrencyDb : public EngineTest {};
} // namespace

// Twenty workstations, each a process with its own connection, weigh checks of twenty pipettes at
// the same time while a twenty-first reloads the overview: every weighing is stored once, every
// check is finished and evaluated, nobody waits forever and the overview never fails.
TEST_P(ConcurrencyDb, TwentyWorkstationsWeighWhileAnotherReloadsTheOverview) {
    CheckFixture c;
    // The method has two volume levels, so each check stores N * channels * 2 = 4 * 2 * 2 = 16
    // weighings, and twenty workstations give 320 in all.
    const int N = 4, channels = 2, workstations = 20;
    const int method = c.f.AddMethod("N4V2", N, {{100, 5, 5}, {200, 5, 5}});
    std::array<int, workstations> pipettes{};
    for (int w = 0; w < workstations; ++w)
        pipettes[w] = c.f.AddPipetteWithMethod(QString("W%1").arg(w), method, channels);

    std::array<QProcess, workstations> helpers;
    // Every helper gets a distinct workstation name, LAB-0 to LAB-19, and the same start time,
    // taken from FixtureDatabase::Now().
    for (int w = 0; w < workstations; ++w)
        helpers[w].start(kHelper, c.HelperArguments(pipettes[w], -1)
                                      << "--workstation" << QString("LAB-%1").arg(w) << "--at"
                                      << FixtureDatabase::Now().toString(Qt::ISODate));
    int reloads = 0;
    QElapsedTimer timer;
    timer.start();
    // True while any helper process has not yet reached NotRunning.
    auto running = [&] {
        for (QProcess &helper : helpers)
            if (helper.state() != QProcess::NotRunning)
                return true;
        return false;
    };
    // Reloads go on until every helper has exited or 240 s have passed; helpers still running
    // after that are handled by the 60 s wait below.
    while (running() && timer.elapsed() < 240000) {
        const RecordSet overview = PipetteOverview::Load(c.f.db(), c.f.departmentId(), true);
        EXPECT_GE(overview.rowCount(), workstations);
        ++reloads;
        // A zero timeout lets each QProcess notice an exit without blocking the reload loop;
        // processEvents then delivers the state changes that running() reads.
        for (QProcess &helper : helpers)
            helper.waitForFinished(0);
        QCoreApplication::processEvents();
    }
    int finished = 0;
    for (QProcess &helper : helpers) {
        // The short-circuit means only helpers still running are waited for, for at most 60 s
        // each.
        EXPECT_TRUE(helper.state() == QProcess::NotRunning || helper.waitForFinished(60000)) << "a workstation hangs";
        const QString output = QString::fromLocal8Bit(helper.readAllStandardOutput());
        finished += output.contains("finished") ? 1 : 0;
        EXPECT_EQ(helper.exitCode(), 0) << output.toStdString() << helper.readAllStandardError().toStdString();
    }
    EXPECT_EQ(finished, workstations);
    for (int w = 0; w < workstations; ++w) {
        // MAX(id) selects the newest check of this workstation's pipette.
        const int check =
            Sql::Scalar(c.f.db(), "SELECT MAX(id) FROM pipette_check WHERE fk_pipette = ?", {pipettes[w]}).toInt();
        EXPECT_GE(Sql::Scalar(c.f.db(), "SELECT fk_check_status FROM pipette_check WHERE id = ?", {check}).toInt(), 3);
        // One raw_data row per weighing, reached through the check's channel results: 16 for this
        // method.
        EXPECT_EQ(Sql::Scalar(c.f.db(),
                              "SELECT count(*) FROM raw_data r JOIN channel_result c ON c.id = r.fk_channel_result "
                              "WHERE c.fk_pipette_check = ?",
                              {check})
                      .toInt(),
                  N * channels * 2);
        EXPECT_EQ(CorruptedChannels(c.f.db(), check, N), 0);
    }
    const RecordSet overview = PipetteOverview::Load(c.f.db(), c.f.departmentId(), true);
    int checked = 0;
    // A row counts as checked when its LastCheckResult is not null.
    for (int r = 0; r < overview.rowCount(); ++r)
        checked += overview.value(r, "LastCheckResult").isNull() ? 0 : 1;
    EXPECT_GE(checked, workstations) << "the overview shows every new check";
    EXPECT_GT(reloads, 0);
    std::cout << "[ figures  ] " << workstations << " workstations, " << workstations * N * channels * 2
              << " weighings in " << timer.elapsed() << " ms, " << reloads << " overview reloads meanwhile"
              << std::endl;
}

// Twenty workstations have the set-up of the same pipette open and press "Start check now" at the
// same moment: one check is started and weighed, the nineteen others are told who is checking the
// pipette; the pipette has one check, numbered once, and nothing orphaned.
TEST_P(ConcurrencyDb, TwentyWorkstationsStartingTheSamePipettesCheckStartOneCheck) {
    CheckFixture c;
    const int N = 3, workstations = 20;
    const int pipette = c.f.AddPipetteWithMethod("SAME", c.f.AddMethod("N3", N, {{100, 5, 5}}), 1);
    std::array<QProcess, workstations> helpers;
    // Each weighs once and then stays (the check stays in progress): a later start would rightly
    // be a new check, not a duplicate.
    for (int w = 0; w < workstations; ++w)
        helpers[w].start(kHelper, c.HelperArguments(pipette, 1)
                                      << "--workstation" << QString("LAB-%1").arg(w) << "--at"
                                      << FixtureDatabase::Now().toString(Qt::ISODate) << "--go");
    // No helper is released until all twenty have printed "ready", so their starts fall as close
    // together as possible.
    for (QProcess &helper : helpers)
        ASSERT_EQ(NextLine(helper, 60000), "ready") << helper.readAllStandardError().toStdString();
    // A single newline releases each waiting helper.
    for (QProcess &helper : helpers)
        helper.write("\n");
    int started = 0, told = 0;
    const QString refusal = "refused: A check of this pipette has been started on another workstation meanwhile.";
    for (QProcess &helper : helpers) {
        // The helper that starts the check prints a line beginning "at " and then "saved 1"; a
        // refused helper prints the refusal and then names the workstation holding the check.
        const QString first = NextLine(helper, 60000);
        if (first.startsWith("at ")) {
            ++started;
            EXPECT_EQ(NextLine(helper, 60000), "saved 1");
        } else if (first == refusal && NextLine(helper).startsWith("This check is in progress on LAB-")) {
            ++told;
        } else {
            ADD_FAILURE() << first.toStdString() << helper.readAllStandardError().toStdString();
        }
    }
    // The helpers stay running with the check in progress, so they are killed rather than awaited.
    for (QProcess &helper : helpers) {
        helper.kill();
        helper.waitForFinished(5000);
    }
    const int checks =
        Sql::Scalar(c.f.db(), "SELECT count(*) FROM pipette_check WHERE fk_pipette = ?", {pipette}).toInt();
    const int numbers =
        Sql::Scalar(c.f.db(), "SELECT count(DISTINCT \"number\") FROM pipette_check WHERE fk_pipette = ?", {pipette})
            .toInt();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(told, workstations - 1);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(numbers, 1);
    // Counted across the whole table: only the one starting helper weighed, once.
    EXPECT_EQ(Sql::Scalar(c.f.db(), "SELECT count(*) FROM raw_data").toInt(), 1);
    const int check =
        Sql::Scalar(c.f.db(), "SELECT MAX(id) FROM pipette_check WHERE fk_pipette = ?", {pipette}).toInt();
    EXPECT_EQ(CorruptedChannels(c.f.db(), check, N), 0);
    // Checks minus distinct numbers gives duplicate numbers: one check with one number gives 0.
    std::cout << "[ figures  ] " << workstations << " simultaneous starts of one pipette's check: " << checks
              << " check(s) stored, " << checks - numbers << " duplicate number(s), " << told
              << " workstations told who checks it" << std::endl;
}

VOLUMETRA_ON_BOTH_ENGINES(ConcurrencyDb);
