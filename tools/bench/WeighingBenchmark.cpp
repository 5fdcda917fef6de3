// The cost of one weighing, from the received text to the refreshed grids of the check window,
// next to one bare durable insert into the same large database (see OverviewBenchmark.cpp for
// where the database lives).
#include "ConsoleMessageService.h"
#include "LargeDatabase.h"
#include "WeighingRun.h"
#include "app/Services.h"
#include "app/dpDataModule.h"
#include "db/Sql.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {
QString BenchFile() {
    const QString file = qEnvironmentVariable("VOLUMETRA_BENCH_DB");
    return file.isEmpty() ? QStringLiteral("/tmp/volumetra-bench/database/Volumetra.db") : file;
}

class SilentMessages : public MessageService {
public:
    void ShowMessage(const QString &) override {}
    bool AskYesCancel(const QString &) override { return true; }
    void ShowError(const QString &) override {}
};

struct Bench {
    std::unique_ptr<Tdp> dp;
    QTemporaryDir configDir;
    WeighingRun::Target target;
};

Bench &Shared() {
    static Bench bench = [] {
        Bench b;
        const int department = LargeDatabase::Ensure(BenchFile());
        b.dp = std::make_unique<Tdp>(BenchFile(), QStringLiteral("bench"));
        b.target = WeighingRun::Prepare(*b.dp, department, b.configDir.filePath("config.txt"));
        return b;
    }();
    return bench;
}

void OneWeighing(benchmark::State &state) { WeighingRun::Weigh(state, Shared().target); }
BENCHMARK(OneWeighing)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(5);

void BareDurableInsert(benchmark::State &state) {
    Bench &b = Shared();
    const QSqlDatabase db = b.dp->connection();
    const int result = Sql::Scalar(db, "SELECT MAX(id) FROM channel_result").toInt();
    for (auto _ : state)
        Sql::Exec(db,
                  "INSERT INTO raw_data (fk_channel_result, measurement_no, \"timestamp\", mass_raw, mass_mg, "
                  "temperature, pressure, humidity, conversion_factor, volume_ul) VALUES (?, 99, "
                  "'2026-01-01 00:00:00.000', '+ 99.71 mg', 99.71, 21.5, 965, 45, 1.0031, 100.02)",
                  {result});
    Sql::Exec(db, "DELETE FROM raw_data WHERE measurement_no = 99");
}
BENCHMARK(BareDurableInsert)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(5);
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    SilentMessages messages;
    Services::setMessages(&messages);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
