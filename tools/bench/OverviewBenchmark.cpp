// The main window's overview refresh on a large database: the query and the grid model together,
// for a department of 2,000 pipettes. The database is made once in VOLUMETRA_BENCH_DB (default
// /tmp/volumetra-bench/Volumetra.db) and reused.
#include "ConsoleMessageService.h"
#include "LargeDatabase.h"
#include "app/Services.h"
#include "app/dpDataModule.h"
#include "db/Database.h"
#include "main/PipetteFilterModel.h"
#include "main/PipetteOverview.h"
#include "main/PipetteOverviewModel.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <memory>

namespace {
QString BenchFile() {
    const QString file = qEnvironmentVariable("VOLUMETRA_BENCH_DB");
    return file.isEmpty() ? QStringLiteral("/tmp/volumetra-bench/database/Volumetra.db") : file;
}

struct Setup {
    int department;
    std::unique_ptr<Tdp> dp;
};

Setup &Shared() {
    static Setup setup = [] {
        const int department = LargeDatabase::Ensure(BenchFile());
        return Setup{department, std::make_unique<Tdp>(BenchFile(), QStringLiteral("bench"))};
    }();
    return setup;
}

void OverviewRefresh(benchmark::State &state) {
    Setup &s = Shared();
    PipetteOverviewModel model;
    PipetteFilterModel filter;
    filter.setSourceModel(&model);
    for (auto _ : state) {
        model.setRows(PipetteOverview::Load(s.dp->connection(), s.department, true));
        benchmark::DoNotOptimize(filter.rowCount());
    }
    state.counters["rows"] = model.rowCount();
}
BENCHMARK(OverviewRefresh)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void OverviewFilter(benchmark::State &state) {
    Setup &s = Shared();
    PipetteOverviewModel model;
    PipetteFilterModel filter;
    filter.setSourceModel(&model);
    model.setRows(PipetteOverview::Load(s.dp->connection(), s.department, true));
    for (auto _ : state) {
        filter.setFilterText(QStringLiteral("01"));
        benchmark::DoNotOptimize(filter.rowCount());
        filter.setFilterText(QString());
    }
}
BENCHMARK(OverviewFilter)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ConsoleMessageService messages;
    Services::setMessages(&messages);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
