// Runs a check in a process of its own, as one workstation would, for tests that kill it or let
// two of them compete for the same check:
//   check_crash_helper DATABASE CONFIG PIPETTE DEPARTMENT OPERATOR TIP BALANCE WEIGHINGS
//                      [--workstation NAME] [--at yyyy-MM-ddTHH:mm:ss] [--fast SECONDS] [--go] [--pace MS]
// WEIGHINGS "all" weighs until the check is finished. --at fixes the clock, --fast lets the computer's
// clock run that far ahead, --go waits for a line on
// standard input before the check is claimed, --pace waits between weighings. It prints
// "at V K M" once the check runs, "saved N" after each stored weighing, then "saved" and waits to
// be killed ("finished" and exit 0 at the end of the check); "refused: TEXT" and exit 5 when the
// start is refused.
#include "TestMessageService.h"
#include "base/Clock.h"
#include "base/ConfigFile.h"
#include "base/Services.h"
#include "check/CheckRun.h"
#include "check/CheckSetup.h"
#include "db/dpDataModule.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <memory>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    Services::setMessages(&TestMessageService::instance());
    QCommandLineParser parser;
    parser.addOptions({{"workstation", "", "name", "helper"},
                       {"at", "", "time"},
                       {"fast", "", "seconds"},
                       {"go", ""},
                       {"pace", "", "ms", "0"}});
    parser.process(app);
    const QStringList a = parser.positionalArguments();
    if (a.size() != 8)
        return 2;
    std::unique_ptr<Clock> clock;
    if (parser.isSet("at"))
        clock = std::make_unique<FixedClock>(QDateTime::fromString(parser.value("at"), Qt::ISODate));
    else if (parser.isSet("fast"))
        clock = std::make_unique<SystemClock>(parser.value("fast").toLongLong() * 1000);
    if (clock)
        Services::setClock(clock.get());
    auto say = [](const QString &line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    };
    Tdp dp(a[0]);
    CheckSetup setup(dp.connection(), ConfigFile(a[1]));
    setup.workstation = parser.value("workstation");
    setup.FormShow(a[2].toInt(), a[3].toInt());
    if (!setup.session.Continuing) {
        setup.record.fk_operator = a[4].toInt();
        setup.record.fk_tip = a[5].toInt();
        setup.UpdateBalanceInfo(a[6].toInt());
    }
    setup.UpdateConversionFactor("20", "1013", "50");
    if (parser.isSet("go")) {
        say("ready");
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 6;
    }
    TestMessageService::instance().clear();
    if (!setup.StartOrContinueCheck("admin")) {
        say("refused: " + TestMessageService::instance().texts.join('|'));
        return 5;
    }
    CheckRun run(dp.connection(), setup.session);
    run.Start();
    say(QStringLiteral("at %1 %2 %3").arg(run.v).arg(run.k).arg(run.m));
    const int weighings = a[7] == QLatin1String("all") ? -1 : a[7].toInt();
    const int pace = parser.value("pace").toInt();
    for (int i = 0; (weighings < 0 || i < weighings) && !run.finished; ++i) {
        if (!run.SaveMeasurement(QString::number(100 + i * 0.01, 'f', 2)))
            return 4;
        say(QStringLiteral("saved %1").arg(i + 1));
        if (pace > 0)
            QThread::msleep(pace);
    }
    if (run.finished) {
        say("finished");
        return 0;
    }
    say("saved");
    for (;;)
        QThread::sleep(1);
}
