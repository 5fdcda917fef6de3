// The cost of one weighing, from the received text to the refreshed grids of the check window,
// next to one bare durable insert into the same large database (see OverviewBenchmark.cpp for
// where the database lives).
#include "ConsoleMessageService.h"
#include "LargeDatabase.h"
#include "app/PasswordStore.h"
#include "app/RecordSetModel.h"
#include "app/Services.h"
#include "app/dpDataModule.h"
#include "check/CheckRun.h"
#include "check/CheckSetup.h"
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
    int department = 0;
    std::unique_ptr<Tdp> dp;
    QTemporaryDir configDir;
    int pipette = 0, admin = 0, tip = 0, balance = 0;
};

Bench &Shared() {
    static Bench bench = [] {
        Bench b;
        b.department = LargeDatabase::Ensure(BenchFile());
        b.dp = std::make_unique<Tdp>(BenchFile(), QStringLiteral("bench"));
        const QSqlDatabase db = b.dp->connection();
        b.admin = Sql::Scalar(db, "SELECT fk_admin FROM department WHERE id = ?", {b.department}).toInt();
        PasswordStore::Store(db, b.admin, "bench");
        b.pipette =
            Sql::Scalar(db, "SELECT MIN(id) FROM pipette WHERE fk_department = ? AND active <> 0", {b.department})
                .toInt();
        b.tip = Sql::Scalar(db, "SELECT MIN(id) FROM tip").toInt();
        b.balance = Sql::Scalar(db, "SELECT MIN(id) FROM balance").toInt();
        return b;
    }();
    return bench;
}

std::unique_ptr<CheckSetup> StartCheck(Bench &b) {
    auto setup = std::make_unique<CheckSetup>(b.dp->connection(), ConfigFile(b.configDir.filePath("config.txt")));
    setup->FormShow(b.pipette, b.department);
    if (!setup->session.Continuing) {
        setup->record.fk_operator = b.admin;
        setup->record.fk_tip = b.tip;
        setup->UpdateBalanceInfo(b.balance);
    }
    setup->UpdateConversionFactor("21.5", "965", "45");
    setup->StartOrContinueCheck("bench");
    return setup;
}

void OneWeighing(benchmark::State &state) {
    Bench &b = Shared();
    RecordSetModel results({{"Channel result", "channel_result_status_display", false}});
    RecordSetModel raw({{"Weighing", "mass_raw", false}});
    std::unique_ptr<CheckSetup> setup = StartCheck(b);
    auto run = std::make_unique<CheckRun>(b.dp->connection(), setup->session);
    run->Start();
    for (auto _ : state) {
        run->SaveMeasurement(QStringLiteral("+     99.71 mg\r\n"));
        results.setRows(run->ChannelResultRows());
        raw.setRows(run->RawDataRows());
        benchmark::DoNotOptimize(run->ResultText());
        if (run->finished) {
            state.PauseTiming();
            setup = StartCheck(b);
            run = std::make_unique<CheckRun>(b.dp->connection(), setup->session);
            run->Start();
            state.ResumeTiming();
        }
    }
}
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
