#include "EngineTest.h"
#include "FixtureDatabase.h"
#include "ModalHelper.h"
#include "Screenshot.h"
#include "TestMessageService.h"
#include "admin/AdminLoginForm.h"
#include "admin/AdminLoginWaitForm.h"
#include "admin/AdministrationArea.h"
#include "admin/AdministrationForm.h"
#include "admin/IdleMonitor.h"
#include "admin/MasterDataListForm.h"
#include "db/Sql.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
QStringList &Texts() { return TestMessageService::instance().texts; }

// Idle for as long as the test says.
class FakeIdle : public IdleMonitor {
public:
    qint64 idleMs = 0;
    qint64 IdleMilliseconds() const override { return idleMs; }
};
} // namespace

class AdminLoginDb : public EngineTest {};
VOLUMETRA_ON_BOTH_ENGINES(AdminLoginDb);

TEST_P(AdminLoginDb, CountsOnlyRealAttemptsAndLocksOutAfterThree) {
    FixtureDatabase f;
    AdminLogin login;
    TAdminLoginFm form(f.dp(), login);
    form.FormShow(f.departmentId());
    SaveScreenshot(&form, "admin-login");
    const struct {
        const char *password;
        int failuresAfter;
        const char *message;
    } attempts[] = {
        {"  ", 0, "Please enter a password."},
        // Longer than any password can be: refused without counting as an attempt.
        {"ppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppp", 0, "The password is incorrect."},
        {"wrong", 1, "The password is incorrect."},
        {"wrong2", 2, "The password is incorrect."},
    };
    for (const auto &a : attempts) {
        Texts().clear();
        form.passwordEdit()->setText(a.password);
        form.TryToLogin();
        EXPECT_EQ(Texts(), QStringList{a.message}) << a.password;
        EXPECT_EQ(login.failures(), a.failuresAfter) << a.password;
        EXPECT_FALSE(form.loggedIn());
    }
    // Closing and opening again keeps the count; the third failure makes the user wait.
    form.reject();
    form.FormShow(f.departmentId());
    bool waited = false;
    WhenModal<TAdminLoginWaitFm>([&](TAdminLoginWaitFm *wait) {
        waited = true;
        EXPECT_TRUE(wait->timer()->isActive());
        EXPECT_EQ(wait->timer()->interval(), 10000);
        wait->reject(); // no way out but the time
        EXPECT_TRUE(wait->isVisible());
        wait->timer()->setInterval(1);
        wait->timer()->start();
    });
    form.passwordEdit()->setText("wrong3");
    form.TryToLogin();
    EXPECT_TRUE(waited);
    EXPECT_EQ(login.failures(), 0);

    // Two failures, then the right password: in, and the count is back at 0.
    form.passwordEdit()->setText("x");
    form.TryToLogin();
    form.passwordEdit()->setText("y");
    form.TryToLogin();
    form.passwordEdit()->setText(" admin ");
    form.TryToLogin();
    EXPECT_TRUE(form.loggedIn());
    EXPECT_EQ(login.failures(), 0);
    EXPECT_EQ(login.session().admin_initials, "ADMIN");
}

TEST_P(AdminLoginDb, ADepartmentWithoutAdministratorCannotBeEntered) {
    FixtureDatabase f;
    AdminLogin login;
    EXPECT_FALSE(login.LoadSession(f.db(), 999));
    EXPECT_EQ(Texts(), QStringList{"No department administrator found for department 999"});
    Texts().clear();
    EXPECT_EQ(login.TryToLogin(""), AdminLogin::Outcome::Refused);
    EXPECT_EQ(login.TryToLogin("admin"), AdminLogin::Outcome::Refused);
}

TEST_P(AdminLoginDb, TheHubLogsOutAfterTheIdleTimeClosingEveryWindowButTheMain) {
    FixtureDatabase f;
    Sql::Exec(f.db(), "UPDATE config SET \"value\" = '0' WHERE \"key\" = 'admin.logout.delay'");
    f.dp().LoadSettings();
    QMainWindow main;
    main.show();
    FakeIdle idle;
    AdministrationArea area(f.dp(), &main, &idle);
    bool listOpened = false, hubClosed = false;
    WhenModal<TAdminLoginFm>([&](TAdminLoginFm *form) {
        form->passwordEdit()->setText("admin");
        form->TryToLogin();
    });
    WhenModal<TAdministrationFm>([&](TAdministrationFm *hub) {
        SaveScreenshot(hub, "administration");
        EXPECT_TRUE(hub->logoutTimer()->isActive());
        EXPECT_EQ(hub->logoutTimer()->interval(), 5000);
        for (const char *name :
             {"pipettesButton", "manufacturersButton", "tipsButton", "methodsButton", "sopsButton", "departmentsButton",
              "operatorsButton", "labsButton", "balancesButton", "preferencesButton", "auditTrailButton"})
            EXPECT_TRUE(hub->button(name)->isEnabled()) << name;
        WhenModal<TMasterDataListFm>([&](TMasterDataListFm *list) {
            listOpened = true;
            idle.idleMs = 1000; // one second idle with a delay of 0 minutes: time is up
            hub->logoutTimerTimer();
            EXPECT_FALSE(list->isVisible());
        });
        hub->button("labsButton")->click();
        hubClosed = !hub->isVisible();
    });
    area.Open(f.departmentId(), "Laboratory");
    EXPECT_TRUE(listOpened);
    EXPECT_TRUE(hubClosed);
    EXPECT_FALSE(area.hub()->isVisible());
    EXPECT_FALSE(area.hub()->logoutTimer()->isActive());
    EXPECT_TRUE(main.isVisible());
}

TEST_P(AdminLoginDb, NoLogoutWhileTheUserWorks) {
    FixtureDatabase f;
    f.dp().LoadSettings(); // 5 minutes in a new database
    QMainWindow main;
    FakeIdle idle;
    TAdministrationFm hub(f.dp(), idle, &main);
    hub.show();
    idle.idleMs = 299 * 1000;
    hub.logoutTimerTimer();
    EXPECT_TRUE(hub.isVisible());
    idle.idleMs = 300 * 1000;
    hub.logoutTimerTimer();
    EXPECT_FALSE(hub.isVisible());
}

TEST_P(AdminLoginDb, TheHubShowsTheDepartmentsNewName) {
    FixtureDatabase f;
    QMainWindow main;
    main.show();
    FakeIdle idle;
    AdministrationArea area(f.dp(), &main, &idle);
    QString shown;
    WhenModal<TAdminLoginFm>([&](TAdminLoginFm *form) {
        form->passwordEdit()->setText("admin");
        form->TryToLogin();
    });
    WhenModal<TAdministrationFm>([&](TAdministrationFm *hub) {
        WhenModal<TMasterDataListFm>([&](TMasterDataListFm *list) {
            // Saved from the department's detail screen.
            Sql::Exec(f.db(), "UPDATE department SET Deparment = 'Quality Lab' WHERE id = ?", {f.departmentId()});
            list->accept();
        });
        hub->button("departmentsButton")->click();
        shown = hub->findChild<QLabel *>("departmentLabel")->text();
        hub->accept();
    });
    area.Open(f.departmentId(), "Laboratory");
    EXPECT_EQ(shown, "Department: Quality Lab");
}
