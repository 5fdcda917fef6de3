// The cost of one weighing, from the received text to the refreshed grids of the check window,
// next to one bare durable insert into the same large database (see OverviewBenchmark.cpp for
// where the database lives). The large check (12 channels, 4 test volumes, 20 weighings) shows
// whether the cost of a weighing grows with the weighings already stored: its first and its last
// weighing, each with the window's grid update, are printed with the bare insert of the same
// iteration and the ratio.
#include "ConsoleMessageService.h"
#include "LargeDatabase.h"
#include "QuietMessages.h"
#include "WeighingRun.h"
#include "base/Services.h"
#include "check/CheckGrids.h"
#include "check/CheckRun.h"
#include "check/CheckSetup.h"
#include "db/Sql.h"
#include "db/dpDataModule.h"
#include "widgets/RecordSetModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <memory>

namespace {
QString BenchFile() {
    const QString file = qEnvironmentVariable("VOLUMETRA_BENCH_DB");
    return file.isEmpty() ? QStringLiteral("/tmp/volumetra-bench/database/Volumetra.db") : file;
}

struct Bench {
    int department = 0;
    std::unique_ptr<Tdp> dp;
    QTemporaryDir configDir;
    WeighingRun::Target target;
    WeighingRun::Target large; // 12 channels, checked with 4 test volumes of 20 weighings
};

Bench &Shared() {
    static Bench bench = [] {
        Bench b;
        b.department = LargeDatabase::Ensure(BenchFile());
        b.dp = std::make_unique<Tdp>(BenchFile(), QStringLiteral("bench"));
        const QSqlDatabase db = b.dp->connection();
        b.target = WeighingRun::Prepare(*b.dp, b.department, b.configDir.filePath("config.txt"));
        int method = Sql::Scalar(db, "SELECT id FROM method WHERE Methodnam = 'Benchmark 4 x 20'").toInt();
        if (method == 0)
            method =
                Sql::Exec(db, "INSERT INTO method (Methodnam, Active, no_of_measurements, no_of_volumes, volume_1, "
                              "accuracy_1, precision_1, volume_2, accuracy_2, precision_2, volume_3, accuracy_3, "
                              "precision_3, volume_4, accuracy_4, precision_4) VALUES ('Benchmark 4 x 20', -1, 20, "
                              "4, 100, 2, 1, 100, 2, 1, 100, 2, 1, 100, 2, 1)")
                    .lastInsertId()
                    .toInt();
        b.large = b.target;
        b.large.pipette =
            Sql::Scalar(db, "SELECT MAX(id) FROM pipette WHERE fk_department = ? AND active <> 0", {b.department})
                .toInt();
        Sql::Exec(db, "UPDATE pipette SET fk_method = ?, channels = 12 WHERE id = ?", {method, b.large.pipette});
        return b;
    }();
    return bench;
}

void OneWeighing(benchmark::State &state) {
    Bench &b = Shared();
    WeighingRun::Weigh(state, b.target);
}
BENCHMARK(OneWeighing)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(5);

// One durable insert of a weighing row, as the check stores it, without anything around it.
double BareInsertMs(const QSqlDatabase &db, int resultId) {
    QElapsedTimer timer;
    timer.start();
    Sql::Exec(db,
              "INSERT INTO raw_data (fk_channel_result, measurement_no, \"timestamp\", mass_raw, mass_mg, "
              "temperature, pressure, humidity, conversion_factor, volume_ul) VALUES (?, 99, "
              "'2026-01-01 00:00:00.000', '+ 99.71 mg', 99.71, 21.5, 965, 45, 1.0031, 100.02)",
              {resultId});
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    Sql::Exec(db, "DELETE FROM raw_data WHERE measurement_no = 99");
    return ms;
}

// The first (0), the last (1) or the one before the last (3) weighing of the large check, stored
// and shown in the window's grids as the check window does: the grids loaded when the window
// opens, then updated. The last weighing also evaluates the whole check. For comparison (2), the
// last weighing with both grids loaded and measured whole again.
void LargeCheckWeighing(benchmark::State &state) {
    Bench &b = Shared();
    const QSqlDatabase db = b.dp->connection();
    const bool last = state.range(0) != 0;
    const bool reload = state.range(0) == 2;
    const int before = state.range(0) == 3 ? 2 : 1; // weighings left when the timed one comes
    QWidget window;
    double weighingMs = 0, insertMs = 0;
    for (auto _ : state) {
        std::unique_ptr<CheckSetup> setup = WeighingRun::StartCheck(b.large);
        auto run = std::make_unique<CheckRun>(db, setup->session);
        run->Start();
        const int total = run->N * run->K * run->V;
        if (last) {
            // Untimed: every weighing before the last, without waiting for the disk.
            Sql::Exec(db, "PRAGMA synchronous = OFF");
            for (int i = 0; i < total - before; ++i)
                if (!run->SaveMeasurement(QStringLiteral("+     99.71 mg\r\n")))
                    state.SkipWithError(qPrintable(QStringLiteral("weighing refused: ") + WeighingRun::LastMessage()));
            Sql::Exec(db, "PRAGMA synchronous = FULL");
            // One durable write puts what the weighings before wrote on the disk, so the timed
            // weighing waits for its own pages only.
            BareInsertMs(db, run->currentResultId);
        }
        CheckGrids grids(&window);
        grids.Load(*run);
        QElapsedTimer timer;
        timer.start();
        const bool stored = run->SaveMeasurement(QStringLiteral("+     99.71 mg\r\n"), [&] {
            if (reload)
                grids.Load(*run);
            else
                grids.ShowSaved(*run);
        });
        benchmark::DoNotOptimize(run->ResultText());
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!stored) {
            state.SkipWithError(qPrintable(QStringLiteral("weighing refused: ") + WeighingRun::LastMessage()));
            break;
        }
        state.SetIterationTime(ms / 1000);
        weighingMs += ms;
        insertMs += BareInsertMs(db, run->savedResultId);
        if (!run->finished)
            run->CancelCheck(QStringLiteral("benchmark"));
    }
    const double n = double(state.iterations());
    state.counters["weighing_ms"] = weighingMs / n;
    state.counters["bare_insert_ms"] = insertMs / n;
    state.counters["ratio"] = weighingMs / insertMs;
}
BENCHMARK(LargeCheckWeighing)
    ->ArgName("weighing")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BareDurableInsert(benchmark::State &state) {
    Bench &b = Shared();
    const QSqlDatabase db = b.dp->connection();
    const int result = Sql::Scalar(db, "SELECT MAX(id) FROM channel_result").toInt();
    int attempt = 0;
    // Measurement 99 of one channel again and again: each a further attempt, as its key requires.
    for (auto _ : state)
        Sql::Exec(db,
                  "INSERT INTO raw_data (fk_channel_result, measurement_no, attempt, \"timestamp\", mass_raw, "
                  "mass_mg, temperature, pressure, humidity, conversion_factor, volume_ul) VALUES (?, 99, ?, "
                  "'2026-01-01 00:00:00.000', '+ 99.71 mg', 99.71, 21.5, 965, 45, 1.0031, 100.02)",
                  {result, ++attempt});
    Sql::Exec(db, "DELETE FROM raw_data WHERE measurement_no = 99");
}
BENCHMARK(BareDurableInsert)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(5);
} // namespace

int main(int argc, char **argv) {
    // The grids are real widgets; nothing is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QuietMessages messages;
    Services::setMessages(&messages);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
