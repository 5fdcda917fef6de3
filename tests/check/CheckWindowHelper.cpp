// Runs a check through the real set-up and check windows in a process of its own, its weighings
// coming from a balance on a serial port, for tests that kill it at any moment:
//   check_window_helper DATABASE INSTALLDIR PIPETTE DEPARTMENT OPERATOR TIP BALANCE yyyy-MM-ddTHH:mm:ss
// The balance row must name the port. Prints "at V K M" when the check window is open, "saved N"
// whenever the window shows N weighings, and "finished" (exit 0) at the end of the check.
#include "ModalHelper.h"
#include "TestMessageService.h"
#include "base/Clock.h"
#include "base/Globals.h"
#include "base/Services.h"
#include "check/CheckRun.h"
#include "check/PipetteCheckForm.h"
#include "check/PipetteCheckLoginForm.h"
#include "db/dpDataModule.h"
#include "widgets/RecordSetModel.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    Services::setMessages(&TestMessageService::instance());
    const QStringList a = QCoreApplication::arguments();
    if (a.size() != 9)
        return 2;
    FixedClock clock(QDateTime::fromString(a[8], Qt::ISODate));
    Services::setClock(&clock);
    auto say = [](const QString &line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    };
    Tdp dp(a[1]);
    Globals globals;
    globals.InstallDir = a[2] + '/';
    globals.ConfigFileName = globals.InstallDir + QStringLiteral("config.txt");
    TPipetteCheckFm checkForm(dp);
    TPipetteCheckLoginFm setup(dp, globals, nullptr, &checkForm);
    setup.FormShow(a[3].toInt(), a[4].toInt());
    if (!setup.setup()->session.Continuing) {
        setup.operatorCombo()->setCurrentIndex(setup.operatorCombo()->findData(a[5].toInt()));
        setup.tipsCombo()->setCurrentIndex(setup.tipsCombo()->findData(a[6].toInt()));
        setup.balanceCombo()->setCurrentIndex(setup.balanceCombo()->findData(a[7].toInt()));
        emit setup.balanceCombo()->activated(setup.balanceCombo()->currentIndex());
    }
    setup.temperatureEdit()->setText(QStringLiteral("20"));
    setup.pressureEdit()->setText(QStringLiteral("1013"));
    setup.humidityEdit()->setText(QStringLiteral("50"));
    setup.passwordEdit()->setText(QStringLiteral("admin"));
    bool opened = false;
    WhenModal<TPipetteCheckFm>([&](TPipetteCheckFm *form) {
        opened = true;
        const CheckRun &run = *form->run();
        say(QStringLiteral("at %1 %2 %3").arg(run.v).arg(run.k).arg(run.m));
        QObject::connect(form->rawModel(), &QAbstractItemModel::modelReset, form, [form, say] {
            say(QStringLiteral("saved %1").arg(form->rawModel()->rowCount()));
            if (form->run() && form->run()->finished) {
                say(QStringLiteral("finished"));
                form->finishButton()->click();
            }
        });
    });
    setup.StartOrContinueCheckButtonClick();
    if (!opened) {
        say("refused: " + TestMessageService::instance().texts.join('|'));
        return 5;
    }
    return 0;
}
