// The main window's overview refresh on a large database (a department of 2,000 pipettes), timed
// as the user waits for it: "Reload data" clicked in the real main window, with the query, the
// grid model, the view's update and, where the rows change shape, the column sizing. Each figure is
// printed next to the bare query (the same statement stepped through SQLite directly, every column
// of every row read) measured in the same process, interleaved with it, and the ratio of the two.
// The database is made once in VOLUMETRA_BENCH_DB (default
// /tmp/volumetra-bench/database/Volumetra.db) and reused.
#include "ConsoleMessageService.h"
#include "LargeDatabase.h"
#include "base/Globals.h"
#include "base/Services.h"
#include "base/Util.h"
#include "db/DbDate.h"
#include "db/Sql.h"
#include "db/dpDataModule.h"
#include "main/MainForm.h"
#include "main/PipetteFilterModel.h"
#include "main/PipetteOverview.h"
#include "main/PipetteOverviewModel.h"
#include "widgets/GridColumns.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSqlDriver>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>

namespace {
QString BenchFile() {
    const QString file = qEnvironmentVariable("VOLUMETRA_BENCH_DB");
    return file.isEmpty() ? QStringLiteral("/tmp/volumetra-bench/database/Volumetra.db") : file;
}

struct Setup {
    int department = 0;
    std::unique_ptr<Tdp> dp;
    QTemporaryDir installDir;
    Globals globals;
    std::unique_ptr<TMainFm> window;
};

Setup &Shared() {
    static Setup setup;
    static bool made = false;
    if (!made) {
        made = true;
        setup.department = LargeDatabase::Ensure(BenchFile());
        setup.dp = std::make_unique<Tdp>(BenchFile(), QStringLiteral("bench"));
        const QSqlDatabase db = setup.dp->connection();
        // The first start's password question must not come up.
        Sql::Exec(
            db,
            "UPDATE operator SET Pass = ? WHERE id = (SELECT MIN(id) FROM operator) AND (Pass IS NULL OR Pass = '')",
            {Util::EncodePassword("bench")});
        setup.globals.InstallDir = setup.installDir.path() + '/';
        setup.globals.ConfigFileName = setup.globals.InstallDir + QStringLiteral("config.txt");
        setup.globals.configFile().WriteConfigFileValue(QStringLiteral("department.id"),
                                                        QString::number(setup.department));
        setup.window = std::make_unique<TMainFm>(*setup.dp, setup.globals);
        setup.window->show();
        setup.window->FormActivate();
        QApplication::processEvents();
    }
    return setup;
}

// The overview statement stepped through SQLite on the program's own connection (which has the
// functions it uses), every column of every row read as SQLite hands it out.
double BareQueryMs(const Setup &s) {
    const QVariant handle = s.dp->connection().driver()->handle();
    sqlite3 *db = *static_cast<sqlite3 *const *>(handle.data());
    const QByteArray text = PipetteOverview::Statement(true).toUtf8();
    const QVariantList values = PipetteOverview::Values(s.department);
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    const QByteArray now = values[0].toString().toUtf8();
    sqlite3_bind_text(statement, 1, now.constData(), int(now.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(statement, 2, values[1].toInt());
    qint64 bytes = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(statement);
        for (int c = 0; c < columns; ++c) {
            sqlite3_column_text(statement, c);
            bytes += sqlite3_column_bytes(statement, c);
        }
    }
    sqlite3_finalize(statement);
    benchmark::DoNotOptimize(bytes);
    return timer.nsecsElapsed() / 1e6;
}

void Report(benchmark::State &state, double userMs, double bareMs, int runs) {
    state.counters["user_ms"] = userMs / runs;
    state.counters["bare_query_ms"] = bareMs / runs;
    state.counters["ratio"] = userMs / bareMs;
    state.counters["rows"] = Shared().window->overviewModel()->rowCount();
}

// "Reload data": the query, the model, the selection kept, the grid back to its first column, the
// details and the repaint of what changed; with the argument 1 also the column sizing that a
// switch of department brings.
void OverviewReload(benchmark::State &state) {
    Setup &s = Shared();
    auto *reload = s.window->findChild<QPushButton *>(QStringLiteral("reloadButton"));
    const bool sizeColumns = state.range(0) != 0;
    double user = 0, bare = 0;
    int runs = 0;
    for (auto _ : state) {
        bare += BareQueryMs(s);
        QElapsedTimer timer;
        timer.start();
        reload->click();
        if (sizeColumns)
            GridColumns::FitToContents(s.window->pipettesGrid());
        QApplication::processEvents(); // the repaint of what changed
        const double ms = timer.nsecsElapsed() / 1e6;
        user += ms;
        state.SetIterationTime(ms / 1000);
        ++runs;
    }
    Report(state, user, bare, runs);
}
BENCHMARK(OverviewReload)
    ->ArgName("sizeColumns")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3.0);

// Where the time of a reload goes: the statement read into rows (and, for comparison, the same
// through Qt's generic SQL layer), the grid model taking them, and the window's own work.
void OverviewSteps(benchmark::State &state) {
    Setup &s = Shared();
    double bare = 0, load = 0, genericLoad = 0, model = 0, window = 0;
    int runs = 0;
    for (auto _ : state) {
        bare += BareQueryMs(s);
        QElapsedTimer timer;
        timer.start();
        RecordSet rows = PipetteOverview::Load(s.dp->connection(), s.department, true);
        load += timer.nsecsElapsed() / 1e6;
        timer.restart();
        RecordSet generic = RecordSet::Load(s.dp->connection(), PipetteOverview::Statement(true),
                                            PipetteOverview::Values(s.department));
        genericLoad += timer.nsecsElapsed() / 1e6;
        timer.restart();
        s.window->overviewModel()->setRows(std::move(rows));
        model += timer.nsecsElapsed() / 1e6;
        timer.restart();
        s.window->UpdatePipetteDetails();
        QApplication::processEvents(); // the repaint of what changed
        window += timer.nsecsElapsed() / 1e6;
        state.SetIterationTime((load + model + window) / 1000 / (runs + 1));
        ++runs;
    }
    state.counters["bare_query_ms"] = bare / runs;
    state.counters["load_ms"] = load / runs;
    state.counters["generic_load_ms"] = genericLoad / runs;
    state.counters["model_ms"] = model / runs;
    state.counters["window_ms"] = window / runs;
}
BENCHMARK(OverviewSteps)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void OverviewFilter(benchmark::State &state) {
    Setup &s = Shared();
    PipetteFilterModel *filter = s.window->filterModel();
    for (auto _ : state) {
        filter->setFilterText(QStringLiteral("01"));
        benchmark::DoNotOptimize(filter->rowCount());
        filter->setFilterText(QString());
    }
}
BENCHMARK(OverviewFilter)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ConsoleMessageService messages;
    Services::setMessages(&messages);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Shared().window.reset();
    return 0;
}
