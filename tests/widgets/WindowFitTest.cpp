#include "FixtureDatabase.h"
#include "ModalHelper.h"
#include "admin/AdminLogin.h"
#include "admin/AdministrationArea.h"
#include "admin/BalanceDetailForm.h"
#include "admin/PreferencesForm.h"
#include "base/Globals.h"
#include "check/PipetteCheckForm.h"
#include "check/PipetteCheckLoginForm.h"
#include "main/MainForm.h"
#include "reports/PipetteCheckReportsForm.h"
#include "widgets/WindowFit.h"

#include <QApplication>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <gtest/gtest.h>

TEST(WindowFit, FittedShrinksToTheScreenAndCentres) {
    const QRect laptop(0, 0, 1280, 720);
    const struct {
        QSize preferred, minimum;
        QRect expected;
    } cases[] = {
        {{800, 500}, {200, 100}, QRect(240, 110, 800, 500)}, // fits: centred as it is
        {{1500, 900}, {200, 100}, QRect(8, 20, 1264, 680)},  // too large: the free area less the frame
        {{1500, 900}, {1300, 200}, QRect(0, 20, 1300, 680)}, // minimum wider than the screen: left edge kept
        {{400, 300}, {600, 400}, QRect(340, 160, 600, 400)}, // never below the minimum
    };
    for (const auto &c : cases)
        EXPECT_EQ(WindowFit::Fitted(c.preferred, c.minimum, laptop), c.expected) << c.preferred.width();
    // On a second screen to the right, the window opens there.
    EXPECT_EQ(WindowFit::Fitted({800, 500}, {200, 100}, QRect(1280, 0, 1400, 900)), QRect(1580, 200, 800, 500));
}

// Every window the program creates can be used on a 1280 x 720 screen: its minimum size fits.
TEST(WindowFit, EveryWindowFitsALaptopScreenAtItsMinimumSize) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1280, 720));
    FixtureDatabase f;
    Globals globals;
    globals.InstallDir = f.installDir() + "/";
    globals.ConfigFileName = globals.InstallDir + "config.txt";
    TMainFm mainForm(f.dp(), globals);
    TPipetteCheckFm checkForm(f.dp(), &mainForm);
    TPipetteCheckLoginFm checkLoginForm(f.dp(), globals, nullptr, &checkForm, &mainForm);
    AdministrationArea administration(f.dp(), &mainForm);
    TPipetteCheckReportsFm reports(f.dp(), {}, &mainForm);
    const QSize room(1280 - WindowFit::FrameWidth, 720 - WindowFit::FrameHeight);
    int windows = 0;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMenu *>(w) || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup)
            continue;
        ++windows;
        QSize minimum = w->minimumSizeHint().expandedTo(w->minimumSize());
        if (w->layout())
            minimum = minimum.expandedTo(w->layout()->totalMinimumSize());
        EXPECT_LE(minimum.width(), room.width())
            << w->objectName().toStdString() << " " << w->metaObject()->className();
        EXPECT_LE(minimum.height(), room.height())
            << w->objectName().toStdString() << " " << w->metaObject()->className();
    }
    EXPECT_GT(windows, 20);
}

// The balance window and the preferences, filled as they open, fit a laptop screen too.
TEST(WindowFit, TheBalanceAndPreferencesWindowsFitALaptopScreen) {
    FixtureDatabase f;
    AdminLogin login;
    ASSERT_TRUE(login.LoadSession(f.db(), f.departmentId()));
    TBalanceDetailFm balance(f.dp(), login);
    balance.FormShow(f.balanceId());
    TPreferencesFm preferences(f.dp(), login, nullptr, [&] { return f.departmentId(); });
    preferences.FormShow();
    const QSize room(1280 - WindowFit::FrameWidth, 720 - WindowFit::FrameHeight);
    for (QWidget *w : {static_cast<QWidget *>(&balance), static_cast<QWidget *>(&preferences)}) {
        QSize minimum = w->minimumSizeHint().expandedTo(w->minimumSize());
        if (w->layout())
            minimum = minimum.expandedTo(w->layout()->totalMinimumSize());
        EXPECT_LE(minimum.width(), room.width()) << w->metaObject()->className();
        EXPECT_LE(minimum.height(), room.height()) << w->metaObject()->className();
    }
}

// Opened as the program opens it, the reports browser fits the screen and is centred on it.
TEST(WindowFit, ADialogOpensFittedAndCentred) {
    WindowFit::Filter filter;
    qApp->installEventFilter(&filter);
    FixtureDatabase f;
    const int pipette = f.AddPipette("P-FIT", QDate(2026, 6, 1));
    TPipetteCheckReportsFm reports(f.dp(), {});
    QRect opened;
    WhenModal<TPipetteCheckReportsFm>([&](TPipetteCheckReportsFm *w) {
        opened = w->geometry();
        w->reject();
    });
    reports.Execute(pipette);
    qApp->removeEventFilter(&filter);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(opened)) << opened.width() << "x" << opened.height();
    EXPECT_LE(std::abs(opened.center().x() - screen.center().x()), 2);
    EXPECT_LE(std::abs(opened.center().y() - screen.center().y()), 2);
}
