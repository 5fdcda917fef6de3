// A check prepared through the set-up as an operator would, ready to be weighed.
#pragma once

#include "FixtureDatabase.h"
#include "TestMessageService.h"
#include "check/CheckRun.h"
#include "check/CheckSetup.h"

#include <gtest/gtest.h>
#include <memory>

struct CheckFixture {
    FixtureDatabase f;
    ConfigFile config{f.installDir() + "/config.txt"};
    std::unique_ptr<CheckSetup> setup;
    std::unique_ptr<CheckRun> run;

    // Set-up with the fixture's operator, tips, SOP and balance; the environment 20 degC,
    // 1013 hPa, 50 %. A factor other than 0 replaces the computed one, for round volumes.
    void Begin(int pipetteId, double factor = 1.0) {
        setup = std::make_unique<CheckSetup>(f.db(), config);
        setup->FormShow(pipetteId, f.departmentId());
        if (!setup->session.Continuing) {
            setup->record.fk_operator = f.adminId();
            setup->record.fk_tip = f.tipId();
            setup->UpdateBalanceInfo(f.balanceId());
        }
        setup->UpdateConversionFactor("20", "1013", "50");
        ASSERT_TRUE(setup->StartOrContinueCheck("admin"))
            << TestMessageService::instance().texts.join('|').toStdString();
        if (factor != 0)
            setup->session.ConversionFactor = factor;
        run = std::make_unique<CheckRun>(f.db(), setup->session);
        run->Start();
    }

    void Weigh(std::initializer_list<double> masses) {
        for (double mass : masses)
            ASSERT_TRUE(run->SaveMeasurement(QString::number(mass, 'f', 10) + " mg"))
                << TestMessageService::instance().texts.join('|').toStdString();
    }
};
