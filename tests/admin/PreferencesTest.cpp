#include "FixtureDatabase.h"
#include "Screenshot.h"
#include "TestMessageService.h"
#include "admin/AdminLogin.h"
#include "admin/PreferencesForm.h"
#include "db/RecordSet.h"
#include "db/Sql.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QStringList &Texts() { return TestMessageService::instance().texts; }

struct Screen {
    FixtureDatabase f;
    AdminLogin login;
    TPreferencesFm form{f.dp(), login, nullptr, [this] { return f.departmentId(); }};
    Screen() {
        login.LoadSession(f.db(), f.departmentId());
        form.FormShow();
        form.locationEdit()->setText("Basel");
    }
    QString Ok(const QString &comment = "c") {
        form.commentEdit()->setText(comment);
        Texts().clear();
        form.OkButtonClick();
        return Texts().value(0);
    }
    QString Setting(const char *key) {
        return Sql::Scalar(f.db(), "SELECT \"value\" FROM config WHERE \"key\" = ?", {key}).toString();
    }
};
} // namespace

TEST(Preferences, ChecksInOrder) {
    const struct {
        std::function<void(TPreferencesFm &)> change;
        const char *message;
    } cases[] = {
        {[](TPreferencesFm &p) { p.locationEdit()->setText(" "); }, "Please enter the location."},
        {[](TPreferencesFm &p) { p.minPasswordCombo()->setCurrentText(""); }, "Please enter the min. password length."},
        {[](TPreferencesFm &p) { p.minPasswordCombo()->setCurrentText("x"); }, "Invalid min. password length value."},
        {[](TPreferencesFm &p) { p.minPasswordCombo()->setCurrentText("9"); },
         "The min. password length must be between 3 and 8"},
        {[](TPreferencesFm &p) { p.logoutCombo()->setCurrentText(""); }, "Please enter the admin logout delay."},
        {[](TPreferencesFm &p) { p.logoutCombo()->setCurrentText("ten"); }, "Logout delay value: Not a number."},
        {[](TPreferencesFm &p) { p.logoutCombo()->setCurrentText("61"); },
         "The logout delay value must be between 0 and 60"},
        {[](TPreferencesFm &p) { p.reminderDaysEdit()->setText(""); }, "Please enter the reminder email days."},
        {[](TPreferencesFm &p) { p.reminderDaysEdit()->setText("7d"); }, "Invalid reminder email days value."},
        {[](TPreferencesFm &p) { p.reminderDaysEdit()->setText("91"); },
         "The reminder email days value must be between 1 and 90"},
        {[](TPreferencesFm &p) {
             p.remindersCheckBox()->setChecked(true);
             p.smtpEdit("hostEdit")->setText("");
         },
         "Please enter the SMTP host."},
        {[](TPreferencesFm &p) {
             p.remindersCheckBox()->setChecked(true);
             p.smtpEdit("portEdit")->setText("smtp");
         },
         "SMTP port value: Not a number."},
        {[](TPreferencesFm &p) {
             p.remindersCheckBox()->setChecked(true);
             p.smtpEdit("passwordEdit")->setText("");
         },
         "Please enter the SMTP password."},
    };
    for (const auto &c : cases) {
        Screen s;
        s.form.smtpEdit("passwordEdit")->setText("secret");
        c.change(s.form);
        EXPECT_EQ(s.Ok(), QString::fromUtf8(c.message)) << c.message;
    }
    Screen s;
    s.form.logoutCombo()->setCurrentText("0");
    s.form.smtpEdit("hostEdit")->setText("");
    EXPECT_EQ(s.Ok(" "), "Please enter an audit trail comment.") << "no SMTP checks while reminders are off";
    EXPECT_EQ(s.Ok(), "");
    EXPECT_EQ(s.Setting("admin.logout.delay"), "0");
}

TEST(Preferences, SavedKeysAndTheirAuditEntries) {
    Screen s;
    s.form.languageCombo()->setCurrentText("German");
    s.form.dayCheckBox(2)->setChecked(true);
    s.form.smtpEdit("passwordEdit")->setText("n3w-pw");
    ASSERT_EQ(s.Ok(" settings "), "");
    EXPECT_EQ(s.Setting("report.language"), "2");
    EXPECT_EQ(s.Setting("location"), "Basel");
    EXPECT_EQ(s.Setting("sleeper.wed"), "true");
    EXPECT_EQ(s.Setting("sleeper.password"), QString::fromLatin1(QByteArray("n3w-pw").toBase64()));
    EXPECT_EQ(s.f.dp().CurrentPreferences().reportLanguage, 2);
    const RecordSet audit = RecordSet::Load(s.f.db(), "SELECT * FROM audit_trail ORDER BY id");
    QStringList fields;
    for (int r = 0; r < audit.rowCount(); ++r)
        fields << audit.value(r, "field_name").toString();
    EXPECT_EQ(fields, QStringList({"Location", "Report language", "Email on Wed", "SMTP password"}));
    EXPECT_EQ(audit.value(1, "OldVal").toString(), "English");
    EXPECT_EQ(audit.value(1, "NewVal").toString(), "German");
    EXPECT_EQ(audit.value(2, "NewVal").toString(), "true");
    EXPECT_EQ(audit.value(3, "OldVal").toString(), "*****");
    EXPECT_EQ(audit.value(3, "NewVal").toString(), "******");
    EXPECT_EQ(audit.value(0, "Kat").toString(), "S");
    EXPECT_EQ(audit.value(0, "RefNr").toInt(), -1);
    EXPECT_EQ(audit.value(0, "TrialText").toString(), "settings");

    // Opened again and saved unchanged: the comment is asked for, nothing is recorded.
    s.form.FormShow();
    EXPECT_EQ(s.form.languageCombo()->currentText(), "German");
    EXPECT_EQ(s.form.smtpEdit("passwordEdit")->text(), "n3w-pw");
    EXPECT_EQ(s.Ok(""), "Please enter an audit trail comment.");
    EXPECT_EQ(s.Ok("again"), "");
    EXPECT_EQ(Sql::Scalar(s.f.db(), "SELECT count(*) FROM audit_trail").toInt(), 4);
    SaveScreenshot(&s.form, "preferences");
}

TEST(Preferences, TestEmail) {
    Screen s;
    EXPECT_EQ(s.form.adminEmailLabel()->text(), "<no email address configured>");
    EXPECT_FALSE(s.form.testEmailButton()->isEnabled());
    s.form.remindersCheckBox()->click();
    EXPECT_TRUE(s.form.testEmailButton()->isEnabled());
    Texts().clear();
    s.form.SendTestEmailButtonClick();
    EXPECT_EQ(Texts(),
              QStringList{"No email address is configured for the currently logged in department administrator."});

    Sql::Exec(s.f.db(), "UPDATE operator SET Email = 'admin@example.com' WHERE id = ?", {s.f.adminId()});
    s.form.FormShow();
    s.form.remindersCheckBox()->click();
    EXPECT_EQ(s.form.adminEmailLabel()->text(), "admin@example.com");
    s.form.smtpEdit("passwordEdit")->setText("");
    Texts().clear();
    s.form.SendTestEmailButtonClick();
    EXPECT_EQ(Texts(), QStringList{"Please enter the SMTP password."});

    // The helper's runtime is missing here: the platform's error text is shown.
    QTemporaryDir install;
    s.form.setInstallDir(install.path() + "/");
    s.form.smtpEdit("passwordEdit")->setText("pw");
    Texts().clear();
    s.form.SendTestEmailButtonClick();
    ASSERT_EQ(Texts().size(), 1);
    EXPECT_FALSE(Texts()[0].isEmpty());
    EXPECT_EQ(PreferencesStore::EmailTestArguments(s.form.CurrentInput(), "admin@example.com").join(' '),
              "-cp ./lib/volumetra.jar -Dhost=smtp.example.com -Dport=587 -Dusername=reminders@example.com "
              "-Dpassword=pw -Dfrom=reminders@example.com -Dto=admin@example.com "
              "com.lumenor.volumetra.client.EmailTest");
}
