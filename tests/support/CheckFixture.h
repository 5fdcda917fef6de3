// A check prepared through the set-up as an operator would, ready to be weighed.
#pragma once

#include "FixtureDatabase.h"
#include "TestMessageService.h"
#include "check/CheckRun.h"
#include "check/CheckSetup.h"
#include "db/RecordSet.h"
#include "db/Sql.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

// The next line a helper process prints, without its line end; empty when none came in time.
inline QString NextLine(QProcess &process, int timeoutMs = 10000) {
    while (!process.canReadLine())
        if (!process.waitForReadyRead(timeoutMs))
            return QString();
    return QString::fromLocal8Bit(process.readLine()).trimmed();
}

// The weighings of every channel of the check numbered 1, 2, 3 ... without gap or repetition,
// and no channel with more weighings than the method has.
inline int CorruptedChannels(const QSqlDatabase &db, int checkId, int n) {
    const RecordSet rows = RecordSet::Load(db,
                                           "SELECT c.id, r.measurement_no FROM channel_result c LEFT JOIN raw_data r "
                                           "ON r.fk_channel_result = c.id WHERE c.fk_pipette_check = ? "
                                           "ORDER BY c.id, r.measurement_no",
                                           {checkId});
    int corrupted = 0, channel = -1, expected = 1;
    bool bad = false;
    for (int r = 0; r <= rows.rowCount(); ++r) {
        const int id = r < rows.rowCount() ? rows.value(r, 0).toInt() : -2;
        if (id != channel) {
            corrupted += bad ? 1 : 0;
            channel = id;
            expected = 1;
            bad = false;
        }
        if (r == rows.rowCount() || rows.value(r, 1).isNull())
            continue;
        bad = bad || rows.value(r, 1).toInt() != expected++ || expected > n + 1;
    }
    const int channels =
        Sql::Scalar(db, "SELECT count(*) FROM channel_result WHERE fk_pipette_check = ?", {checkId}).toInt();
    const int distinct =
        Sql::Scalar(db,
                    "SELECT count(*) FROM (SELECT DISTINCT test_volume_no, channel FROM channel_result WHERE "
                    "fk_pipette_check = ?) AS positions",
                    {checkId})
            .toInt();
    return corrupted + (channels - distinct);
}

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

    // The arguments of check_crash_helper for the pipette, with the fixture's master data; -1
    // weighs until the check is finished.
    QStringList HelperArguments(int pipetteId, int weighings) {
        return {f.fileName(),
                config.fileName(),
                QString::number(pipetteId),
                QString::number(f.departmentId()),
                QString::number(f.adminId()),
                QString::number(f.tipId()),
                QString::number(f.balanceId()),
                weighings < 0 ? QStringLiteral("all") : QString::number(weighings)};
    }

    void Weigh(std::initializer_list<double> masses) {
        for (double mass : masses)
            ASSERT_TRUE(run->SaveMeasurement(QString::number(mass, 'f', 10) + " mg"))
                << TestMessageService::instance().texts.join('|').toStdString();
    }
};
