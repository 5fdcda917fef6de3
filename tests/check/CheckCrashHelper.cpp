// Runs a check in a process of its own and stops in the middle of a channel, waiting to be killed:
//   check_crash_helper DATABASE CONFIG PIPETTE DEPARTMENT OPERATOR TIP BALANCE WEIGHINGS
#include "TestMessageService.h"
#include "app/ConfigFile.h"
#include "app/Services.h"
#include "app/dpDataModule.h"
#include "check/CheckRun.h"
#include "check/CheckSetup.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    Services::setMessages(&TestMessageService::instance());
    const QStringList a = QCoreApplication::arguments();
    if (a.size() != 9)
        return 2;
    Tdp dp(a[1]);
    CheckSetup setup(dp.connection(), ConfigFile(a[2]));
    setup.FormShow(a[3].toInt(), a[4].toInt());
    setup.record.fk_operator = a[5].toInt();
    setup.record.fk_tip = a[6].toInt();
    setup.UpdateBalanceInfo(a[7].toInt());
    setup.UpdateConversionFactor("20", "1013", "50");
    if (!setup.StartOrContinueCheck("admin"))
        return 3;
    CheckRun run(dp.connection(), setup.session);
    run.Start();
    for (int i = 0; i < a[8].toInt(); ++i)
        if (!run.SaveMeasurement(QString::number(100 + i * 0.01, 'f', 2)))
            return 4;
    std::printf("saved\n");
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}
