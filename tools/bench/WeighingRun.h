// The weighing loop of the weighing benchmarks: one weighing after another on a check of the
// pipette, from the received text to the refreshed grids of the check window; a finished check is
// followed by a new one outside the timing.
#pragma once

#include "check/CheckSetup.h"
#include "db/dpDataModule.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <memory>

namespace WeighingRun {
struct Target {
    Tdp *dp = nullptr;
    int department = 0, pipette = 0, admin = 0, tip = 0, balance = 0;
    QString configFile;
};

// The first active pipette of the department, its administrator (password "bench"), a tip and a
// balance.
Target Prepare(Tdp &dp, int department, const QString &configFile);
// Starts a new check of the target's pipette, or continues the one in progress.
std::unique_ptr<CheckSetup> StartCheck(const Target &target);
// Why the last step was refused, when the run's messages are QuietMessages.
QString LastMessage();
void Weigh(benchmark::State &state, const Target &target);
} // namespace WeighingRun
