#include "WeighingRun.h"

#include "QuietMessages.h"
#include "base/Services.h"

#include "check/CheckGrids.h"
#include "check/CheckRun.h"
#include "check/CheckSetup.h"
#include "db/PasswordStore.h"
#include "db/Sql.h"

#include <QWidget>
#include <memory>

namespace WeighingRun {

QString LastMessage() {
    const auto *messages = dynamic_cast<const QuietMessages *>(&Services::messages());
    return messages ? messages->lastMessage() : QString();
}

std::unique_ptr<CheckSetup> StartCheck(const Target &t) {
    auto setup = std::make_unique<CheckSetup>(t.dp->connection(), ConfigFile(t.configFile));
    setup->FormShow(t.pipette, t.department);
    if (!setup->session.Continuing) {
        setup->record.fk_operator = t.admin;
        setup->record.fk_tip = t.tip;
        setup->UpdateBalanceInfo(t.balance);
    }
    setup->UpdateConversionFactor("21.5", "965", "45");
    setup->StartOrContinueCheck("bench");
    return setup;
}

Target Prepare(Tdp &dp, int department, const QString &configFile) {
    Target t;
    t.dp = &dp;
    t.department = department;
    t.configFile = configFile;
    const QSqlDatabase db = dp.connection();
    t.admin = Sql::Scalar(db, "SELECT fk_admin FROM department WHERE id = ?", {department}).toInt();
    PasswordStore::Store(db, t.admin, "bench");
    t.pipette =
        Sql::Scalar(db, "SELECT MIN(id) FROM pipette WHERE fk_department = ? AND active <> 0", {department}).toInt();
    t.tip = Sql::Scalar(db, "SELECT MIN(id) FROM tip").toInt();
    t.balance = Sql::Scalar(db, "SELECT MIN(id) FROM balance").toInt();
    return t;
}

void Weigh(benchmark::State &state, const Target &t) {
    // What the check window does with a weighing: store it, take its rows into the grids and
    // show the check's result so far.
    QWidget window;
    auto grids = std::make_unique<CheckGrids>(&window);
    std::unique_ptr<CheckSetup> setup = StartCheck(t);
    auto run = std::make_unique<CheckRun>(t.dp->connection(), setup->session);
    run->Start();
    grids->Load(*run);
    for (auto _ : state) {
        if (!run->SaveMeasurement(QStringLiteral("+     99.71 mg\r\n"), [&] { grids->ShowSaved(*run); })) {
            // A refused weighing stores nothing: its time says nothing about a weighing.
            state.SkipWithError(qPrintable(QStringLiteral("weighing refused: ") + LastMessage()));
            break;
        }
        benchmark::DoNotOptimize(run->ResultText());
        if (run->finished) {
            state.PauseTiming();
            run->ReleaseClaim();
            setup = StartCheck(t);
            run = std::make_unique<CheckRun>(t.dp->connection(), setup->session);
            run->Start();
            grids = std::make_unique<CheckGrids>(&window);
            grids->Load(*run);
            state.ResumeTiming();
        }
    }
    // As the check window does when it closes: the next run may continue this check.
    run->ReleaseClaim();
}

} // namespace WeighingRun
