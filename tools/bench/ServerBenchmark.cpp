// The overview refresh and one weighing on a PostgreSQL server, each next to its bare baseline
// through libpq in the same process: the overview's statement run with PQexecParams and every value
// read, and one committed INSERT. The server is the one VOLUMETRA_BENCH_POSTGRESQL names (libpq's
// connection text; VOLUMETRA_TEST_POSTGRESQL otherwise). Its schema bench_server is filled once by
// copying a mid-sized SQLite database (10,000 pipettes, 50,000 checks, 200,000 weighings) made in
// /tmp/volumetra-bench-server, and reused afterwards.
#include "LargeDatabase.h"
#include "QuietMessages.h"
#include "WeighingRun.h"
#include "base/MessageService.h"
#include "base/Services.h"
#include "db/Database.h"
#include "db/DatabaseCopy.h"
#include "db/Sql.h"
#include "db/dpDataModule.h"
#include "main/PipetteFilterModel.h"
#include "main/PipetteOverview.h"
#include "main/PipetteOverviewModel.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <vector>

namespace {
// May return an empty text, in which case main stops before any benchmark runs.
QString ConnectionText() {
    const QString text = qEnvironmentVariable("VOLUMETRA_BENCH_POSTGRESQL");
    return text.isEmpty() ? qEnvironmentVariable("VOLUMETRA_TEST_POSTGRESQL") : text;
}

// State shared by every benchmark: the department id, the program's connection, a bare libpq
// connection, a config directory kept alive for the run, and the weighing target.
struct Bench {
    int department = 0;
    std::unique_ptr<Tdp> dp;
    PGconn *bare = nullptr;
    QTemporaryDir configDir;
    WeighingRun::Target target;
};

Bench &Shared() {
    // A function-local static, so the setup runs once, on the first benchmark that calls Shared.
    static Bench bench = [] {
        Bench b;
        // The program's connection points at the bench_server schema by appending it to the
        // connection text.
        const QString target = Database::ServerTarget(ConnectionText() + QStringLiteral(" schema=bench_server"));
        const QString file = QStringLiteral("/tmp/volumetra-bench-server/database/Volumetra.db");
        LargeDatabase::Size size;
        size.checksPerPipette = 5;
        size.weighingsPerCheck = 4;
        // Makes or reuses the local file that is copied to the server. A reused file keeps
        // whatever size it was made with.
        b.department = LargeDatabase::Ensure(file, size);
        try {
            // Any std::exception while opening the target is taken to mean the schema is not there
            // yet, and the copy then fills it.
            Tdp probe(target, QStringLiteral("probe"));
        } catch (const std::exception &) {
            std::fprintf(stderr, "Copying %s to the server...\n", qPrintable(file));
            DatabaseCopy::Copy(file, target);
        }
        b.dp = std::make_unique<Tdp>(target, QStringLiteral("bench"));
        // Prepares the weighing benchmark's target against the program connection, with its config
        // file in the temporary directory.
        b.target = WeighingRun::Prepare(*b.dp, b.department, b.configDir.filePath("config.txt"));

        // The bare connection uses the plain connection text without the schema, which is why the
        // search path is set below.
        b.bare = PQconnectdb(ConnectionText().toUtf8().constData());
        if (PQstatus(b.bare) != CONNECTION_OK) {
            std::fprintf(stderr, "%s\n", PQerrorMessage(b.bare));
            std::exit(1);
        }
        // The settings the program's session has, so the bare query computes the same columns.
        const QLocale locale;
        // The search path makes unqualified table names resolve in bench_server. volumetra.now
        // carries the current time, and false in set_config keeps it for the whole session rather
        // than one transaction.
        const QByteArray setup = QStringLiteral("SET search_path = bench_server, pg_catalog, public; "
                                                "SELECT set_config('volumetra.now', '%1', false)")
                                     .arg(QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss"))
                                     .toUtf8();
        // The result is discarded unchecked.
        PQclear(PQexec(b.bare, setup.constData()));
        return b;
    }();
    return bench;
}

// Uses the same model-and-filter pair as the window. Reading the filter's row count in each
// iteration makes it process the new rows.
void OverviewRefresh(benchmark::State &state) {
    Bench &b = Shared();
    PipetteOverviewModel model;
    PipetteFilterModel filter;
    filter.setSourceModel(&model);
    for (auto _ : state) {
        model.setRows(PipetteOverview::Load(b.dp->connection(), b.department, true));
        benchmark::DoNotOptimize(filter.rowCount());
    }
    state.counters["rows"] = model.rowCount();
}
BENCHMARK(OverviewRefresh)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BareOverviewQuery(benchmark::State &state) {
    Bench &b = Shared();
    // The program's statement with libpq's numbered parameters and the program's values as text.
    const QString text = PipetteOverview::Statement(true);
    // Rewrites the placeholders into libpq's numbering, e.g. a = ? AND b = ? becomes a = $1 AND b
    // = $2.
    QString numbered;
    int n = 0;
    for (const QChar ch : text)
        numbered += ch == '?' ? QStringLiteral("$%1").arg(++n) : QString(ch);
    const QByteArray statement = numbered.toUtf8();
    // The byte arrays stay alive in this list for the whole benchmark, so the pointers collected
    // below remain valid.
    QList<QByteArray> texts;
    for (const QVariant &value : PipetteOverview::Values(b.department))
        texts << value.toString().toUtf8();
    std::vector<const char *> values;
    for (const QByteArray &value : texts)
        values.push_back(value.constData());
    int rows = 0;
    for (auto _ : state) {
        // Passing no parameter types lets the server infer them. The final 0 asks for results as
        // text, matching the program's text values.
        PGresult *result = PQexecParams(b.bare, statement.constData(), int(values.size()), nullptr, values.data(),
                                        nullptr, nullptr, 0);
        // A failing query marks the benchmark as skipped and stops its loop.
        if (PQresultStatus(result) != PGRES_TUPLES_OK) {
            state.SkipWithError(PQresultErrorMessage(result));
            PQclear(result);
            break;
        }
        rows = PQntuples(result);
        const int columns = PQnfields(result);
        size_t bytes = 0;
        // Reads every value's length so each cell is actually fetched.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                bytes += std::strlen(PQgetvalue(result, r, c));
        benchmark::DoNotOptimize(bytes);
        PQclear(result);
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BareOverviewQuery)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void OneWeighing(benchmark::State &state) { WeighingRun::Weigh(state, Shared().target); }
// A fixed 200 iterations in 5 repetitions give mean aggregates, which the reporter uses for its
// ratios.
BENCHMARK(OneWeighing)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(5);

void BareCommittedInsert(benchmark::State &state) {
    Bench &b = Shared();
    // The newest channel result is the parent row of every inserted weighing.
    const QByteArray result = Sql::Scalar(b.dp->connection(), "SELECT MAX(id) FROM channel_result").toString().toUtf8();
    int attempt = 0;
    for (auto _ : state) {
        // Measurement 99 again and again: each a further attempt, as its key requires.
        const QByteArray number = QByteArray::number(++attempt);
        const char *values[] = {result.constData(), number.constData()};
        // Outside a transaction, each statement commits on its own, so every iteration is one
        // committed insert.
        PGresult *r = PQexecParams(b.bare,
                                   "INSERT INTO raw_data (fk_channel_result, measurement_no, attempt, \"timestamp\", "
                                   "mass_raw, mass_mg, temperature, pressure, humidity, conversion_factor, volume_ul) "
                                   "VALUES ($1, 99, $2, '2026-01-01 00:00:00.000', '+ 99.71 mg', 99.71, 21.5, 965, 45, "
                                   "1.0031, 100.02)",
                                   2, nullptr, values, nullptr, nullptr, 0);
        // A failure marks the benchmark as skipped, but the loop keeps running.
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            state.SkipWithError(PQresultErrorMessage(r));
        PQclear(r);
    }
    // After the loop, every row with measurement number 99 is deleted, so the next repetition
    // starts from the same state.
    PQclear(PQexec(b.bare, "DELETE FROM raw_data WHERE measurement_no = 99"));
}
BENCHMARK(BareCommittedInsert)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(5);

// The ratios the goals are about: refresh against the bare query, weighing against one insert.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Stores each function's adjusted real time, skipping failed runs and every aggregate other
    // than the mean. A later run of the same function overwrites an earlier one.
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred || (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean"))
                continue;
            times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // Prints a ratio only when both functions were recorded and the denominator is positive,
        // e.g. 30 ms against 20 ms prints 1.50 against goal 1.5.
        auto ratio = [&](const char *a, const char *b, double goal) {
            if (times.count(a) && times.count(b) && times[b] > 0)
                std::printf("%s / %s = %.2f (goal <= %.1f)\n", a, b, times[a] / times[b], goal);
        };
        ratio("OverviewRefresh", "BareOverviewQuery", 1.5);
        ratio("OneWeighing", "BareCommittedInsert", 3.0);
    }
    std::map<std::string, double> times;
};
} // namespace

int main(int argc, char **argv) {
    // The check window's grids are measured with the weighing; no screen is needed for them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QuietMessages messages;
    Services::setMessages(&messages);
    // Without a connection text, main prints a hint and returns 2 before any benchmark runs.
    if (ConnectionText().isEmpty()) {
        std::fprintf(stderr, "Set VOLUMETRA_BENCH_POSTGRESQL to libpq's connection text of a server "
                             "(scripts/postgres-test-server.sh start DIR prints one).\n");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    // The reporter is passed in so that its Finalize prints the ratios after all runs.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
