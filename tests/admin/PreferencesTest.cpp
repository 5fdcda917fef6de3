/*
 * Exercises the preferences form: the order of its validation messages, the config keys and audit
 * entries a save writes, and the test email button, which starts an external mail helper and
 * reports its result. Screen logs the department administrator into a fixture database, shows the
 * form with a location filled in, and its Ok sets the audit comment, presses OK and returns the
 * first message shown. TestEmailScreen points the form at the helper in the build directory and at
 * an SMTP server on the loopback address. The helper process is inspected through /proc to check
 * what its arguments and environment hold.
 */
#include "EngineTest.h"
#include "FixtureDatabase.h"
#include "PseudoTerminal.h"
#include "Screenshot.h"
#include "SmtpTestServer.h"
#include "TestMessageService.h"
#include "admin/AdminLogin.h"
#include "admin/PreferencesForm.h"
#include "db/RecordSet.h"
#include "db/Sql.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Gives the message texts collected by the test message service; each action clears it first.
QStringList &Texts() { return TestMessageService::instance().texts; }

// The form is declared after the database and the login, so both exist when the form is built.
struct Screen {
    FixtureDatabase f;
    AdminLogin login;
    // The lambda yields the fixture department's id whenever the form asks for it.
    TPreferencesFm form{f.dp(), login, nullptr, [this] { return f.departmentId(); }};
    Screen() {
        login.LoadSession(f.db(), f.departmentId());
        form.FormShow();
        // A location is filled in so that validation goes past the first check, which the first
        // case breaks on purpose.
        form.locationEdit()->setText("Basel");
    }
    // The default comment "c" passes the comment check, so a result reflects the other fields.
    QString Ok(const QString &comment = "c") {
        form.commentEdit()->setText(comment);
        Texts().clear();
        form.OkButtonClick();
        return Texts().value(0);
    }
    // Reads one config value by key; the column names are quoted as SQL identifiers.
    QString Setting(const char *key) {
        return Sql::Scalar(f.db(), "SELECT \"value\" FROM config WHERE \"key\" = ?", {key}).toString();
    }
};
} // namespace

class PreferencesDb : public EngineTest {};

// Each case uses a fresh Screen, so a field broken by one case cannot cause the message of the
// next.
TEST_P(PreferencesDb, ChecksInOrder) {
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
             // The SMTP fields are checked only with reminders on, so each SMTP case switches them
             // on first.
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
             p.smtpEdit("usernameEdit")->setText("");
         },
         "Please enter the SMTP username."},
    };
    for (const auto &c : cases) {
        Screen s;
        // A password is set so that the blank username case is refused; RelayWithoutAccount shows
        // that a blank username and a blank password together are accepted.
        s.form.smtpEdit("passwordEdit")->setText("secret");
        c.change(s.form);
        EXPECT_EQ(s.Ok(), QString::fromUtf8(c.message)) << c.message;
    }
    // A logout delay of 0 is accepted, and a blank host passes because reminders are off. A
    // comment of one blank is refused as empty.
    Screen s;
    s.form.logoutCombo()->setCurrentText("0");
    s.form.smtpEdit("hostEdit")->setText("");
    EXPECT_EQ(s.Ok(" "), "Please enter an audit trail comment.") << "no SMTP checks while reminders are off";
    EXPECT_EQ(s.Ok(), "");
    EXPECT_EQ(s.Setting("admin.logout.delay"), "0");
}

TEST_P(PreferencesDb, SavedKeysAndTheirAuditEntries) {
    Screen s;
    // The language and day settings change here, while the location was already changed by the
    // constructor. This makes three changed fields.
    s.form.languageCombo()->setCurrentText("German");
    s.form.dayCheckBox(2)->setChecked(true);
    s.form.smtpEdit("passwordEdit")->setText("n3w-pw");
    // The comment is stored trimmed, as the TrialText check below shows.
    ASSERT_EQ(s.Ok(" settings "), "");
    // The language is stored as its number in the combo's order, not as its name.
    EXPECT_EQ(s.Setting("report.language"), "2");
    EXPECT_EQ(s.Setting("location"), "Basel");
    EXPECT_EQ(s.Setting("sleeper.wed"), "true");
    // The password typed serves the test email only: it is stored nowhere and not audited.
    EXPECT_EQ(s.Setting("sleeper.password"), "");
    // Checks that no config value holds part of the typed password or its Base64 form.
    EXPECT_EQ(Sql::Scalar(s.f.db(), "SELECT count(*) FROM config WHERE \"value\" LIKE '%n3w%' OR \"value\" = ?",
                          {QString::fromLatin1(QByteArray("n3w-pw").toBase64())})
                  .toInt(),
              0);
    // After the save, the data provider's cached preferences report the new language.
    EXPECT_EQ(s.f.dp().CurrentPreferences().reportLanguage, 2);
    const RecordSet audit = RecordSet::Load(s.f.db(), "SELECT * FROM audit_trail ORDER BY id");
    QStringList fields;
    for (int r = 0; r < audit.rowCount(); ++r)
        fields << audit.value(r, "field_name").toString();
    // Only changed fields are audited, in this order, and the password gets no entry.
    EXPECT_EQ(fields, QStringList({"Location", "Report language", "Email on Wed"}));
    EXPECT_EQ(audit.value(1, "OldVal").toString(), "English");
    EXPECT_EQ(audit.value(1, "NewVal").toString(), "German");
    EXPECT_EQ(audit.value(2, "NewVal").toString(), "true");
    // Settings entries use category 'S' with RefNr -1, because they refer to no record.
    EXPECT_EQ(audit.value(0, "Kat").toString(), "S");
    EXPECT_EQ(audit.value(0, "RefNr").toInt(), -1);
    EXPECT_EQ(audit.value(0, "TrialText").toString(), "settings");

    // Opened again and saved unchanged: the comment is asked for, nothing is recorded.
    s.form.FormShow();
    EXPECT_EQ(s.form.languageCombo()->currentText(), "German");
    EXPECT_EQ(s.form.smtpEdit("passwordEdit")->text(), "");
    // The comment is required even when nothing changed, but the unchanged save adds no audit
    // entry.
    EXPECT_EQ(s.Ok(""), "Please enter an audit trail comment.");
    EXPECT_EQ(s.Ok("again"), "");
    EXPECT_EQ(Sql::Scalar(s.f.db(), "SELECT count(*) FROM audit_trail").toInt(), 3);
    SaveScreenshot(&s.form, "preferences");
}

// The button stays disabled until reminders are switched on, and the administrator has no email
// address yet.
TEST_P(PreferencesDb, TestEmail) {
    Screen s;
    EXPECT_EQ(s.form.adminEmailLabel()->text(), "<no email address configured>");
    EXPECT_FALSE(s.form.testEmailButton()->isEnabled());
    s.form.remindersCheckBox()->click();
    EXPECT_TRUE(s.form.testEmailButton()->isEnabled());
    Texts().clear();
    s.form.SendTestEmailButtonClick();
    EXPECT_EQ(Texts(),
              QStringList{"No email address is configured for the currently logged in department administrator."});

    // FormShow reloads the stored settings, which turns reminders off again, so the box is clicked
    // once more.
    Sql::Exec(s.f.db(), "UPDATE operator SET Email = 'admin@example.com' WHERE id = ?", {s.f.adminId()});
    s.form.FormShow();
    s.form.remindersCheckBox()->click();
    EXPECT_EQ(s.form.adminEmailLabel()->text(), "admin@example.com");
    // The test email applies the same username check as a save.
    s.form.smtpEdit("usernameEdit")->setText("");
    s.form.smtpEdit("passwordEdit")->setText("pw");
    Texts().clear();
    s.form.SendTestEmailButtonClick();
    EXPECT_EQ(Texts(), QStringList{"Please enter the SMTP username."});
    s.form.smtpEdit("usernameEdit")->setText("reminders@example.com");

    // The helper is missing from this install directory.
    QTemporaryDir install;
    // The helper's file name is appended to the install directory as is, so the directory needs
    // its trailing slash.
    s.form.setInstallDir(install.path() + "/");
    s.form.smtpEdit("passwordEdit")->setText("pw");
    Texts().clear();
    s.form.SendTestEmailButtonClick();
    ASSERT_EQ(Texts().size(), 1);
    EXPECT_TRUE(Texts()[0].startsWith("The e-mail helper could not be started: " + install.path() + "/volumetra-mail"))
        << Texts()[0].toStdString();
    // After the start failure the button is usable again.
    EXPECT_TRUE(s.form.testEmailButton()->isEnabled());
}

namespace {
// The screen with the helper of the build and the SMTP settings of a server on this machine.
struct TestEmailScreen : Screen {
    // The base Screen is built first. FormShow then reloads the form so that the administrator's
    // new email address is shown.
    explicit TestEmailScreen(int port, const QString &password) {
        Sql::Exec(f.db(), "UPDATE operator SET Email = 'admin@example.com' WHERE id = ?", {f.adminId()});
        form.setInstallDir(VOLUMETRA_BUILD_DIR "/");
        form.FormShow();
        form.remindersCheckBox()->click();
        form.smtpEdit("hostEdit")->setText("127.0.0.1");
        form.smtpEdit("portEdit")->setText(QString::number(port));
        form.smtpEdit("usernameEdit")->setText("reminders");
        form.smtpEdit("passwordEdit")->setText(password);
        form.smtpEdit("fromEdit")->setText("volumetra@example.com");
    }
    // Clicks "Send test email" and waits for the outcome.
    QString Send() {
        Texts().clear();
        form.testEmailButton()->click();
        EXPECT_FALSE(form.testEmailButton()->isEnabled());
        EXPECT_TRUE(WaitFor([] { return !Texts().isEmpty(); }, 30000));
        EXPECT_TRUE(form.testEmailButton()->isEnabled());
        return Texts().value(0);
    }
};

// Reads a Linux /proc entry of the given process and returns an empty array if it cannot be
// opened.
QByteArray ReadProcFile(qint64 pid, const char *name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

TEST_P(PreferencesDb, TestEmailThroughTheHelper) {
    SmtpTestServer server({"none", "reminders", "s3cret pw", {}});
    {
        TestEmailScreen s(server.port(), "s3cret pw");
        EXPECT_EQ(s.Send(), "The test email was sent to admin@example.com.");
        ASSERT_TRUE(server.WaitForMessages(1));
        EXPECT_EQ(server.Messages().at(0)["rcpt_tos"].toArray().at(0).toString(), "admin@example.com");
        // Exactly one authentication attempt is recorded, and it succeeded for the configured
        // user.
        EXPECT_EQ(server.AuthAttempts(), QStringList{"ok reminders"});
    }
    // A wrong password makes the server answer with status 535, which the helper's message passes
    // on.
    TestEmailScreen s(server.port(), "wrong");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^The test email could not be sent: Authentication at "
                                                  "127\\.0\\.0\\.1:%1 failed: 535 .*")
                                       .arg(server.port()))
                    .match(s.Send())
                    .hasMatch())
        << Texts().value(0).toStdString();
}

// The password reaches the helper on its standard input: neither its arguments nor its environment
// hold it, as another local user would read them from /proc.
TEST_P(PreferencesDb, TestEmailPasswordNotInTheHelpersArguments) {
    // A server that takes the connection and stays silent keeps the helper running.
    QTcpServer silent;
    // The helper connects and then waits for a greeting that never comes, which keeps it alive for
    // the /proc reads.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    TestEmailScreen s(silent.serverPort(), "Pa55-word");
    Texts().clear();
    s.form.testEmailButton()->click();
    // The form exposes the running helper process; after the helper ends it returns null.
    QProcess *helper = s.form.testEmailProcess();
    ASSERT_NE(helper, nullptr);
    // Once the connection arrives, the helper is running with its final arguments.
    ASSERT_TRUE(WaitFor([&] { return silent.hasPendingConnections() || silent.waitForNewConnection(10); }, 10000));
    // cmdline separates arguments with NUL bytes; mid(1, 11) skips the program name and takes the
    // 11 arguments from "test" to the user name.
    const QByteArray arguments = ReadProcFile(helper->processId(), "cmdline");
    EXPECT_EQ(arguments.split('\0').mid(1, 11).join(' '), "test --to admin@example.com --host 127.0.0.1 --port " +
                                                              QByteArray::number(silent.serverPort()) +
                                                              " --from volumetra@example.com --user reminders");
    EXPECT_TRUE(arguments.contains("--password-stdin"));
    EXPECT_FALSE(arguments.contains("Pa55-word"));
    EXPECT_FALSE(ReadProcFile(helper->processId(), "environ").contains("Pa55-word"));

    // The server hangs up: the failure is shown, and the button works again.
    QTcpSocket *connection = silent.nextPendingConnection();
    ASSERT_NE(connection, nullptr);
    // Aborting the connection makes the helper fail, which exercises the failure path and the
    // cleanup.
    connection->abort();
    ASSERT_TRUE(WaitFor([] { return !Texts().isEmpty(); }, 30000));
    EXPECT_TRUE(Texts()[0].startsWith(
        QStringLiteral("The test email could not be sent: Connection to 127.0.0.1:%1").arg(silent.serverPort())))
        << Texts()[0].toStdString();
    EXPECT_TRUE(s.form.testEmailButton()->isEnabled());
    // The finished helper is released, so no process remains attached to the form.
    EXPECT_EQ(s.form.testEmailProcess(), nullptr);
}

// An in-house relay takes mail without an account: user name and password both blank are accepted.
TEST_P(PreferencesDb, RelayWithoutAccount) {
    // A blank username with a blank password saves and stores an empty username.
    Screen s;
    s.form.remindersCheckBox()->setChecked(true);
    s.form.smtpEdit("usernameEdit")->setText("");
    s.form.smtpEdit("passwordEdit")->setText("");
    EXPECT_EQ(s.Ok(), "");
    EXPECT_EQ(s.Setting("sleeper.username"), "");
    // A password without a username is still refused.
    Screen t;
    t.form.remindersCheckBox()->setChecked(true);
    t.form.smtpEdit("usernameEdit")->setText("");
    t.form.smtpEdit("passwordEdit")->setText("pw");
    EXPECT_EQ(t.Ok(), "Please enter the SMTP username.");
}

// Instantiates the PreferencesDb suite for its engine parameters.
VOLUMETRA_ON_BOTH_ENGINES(PreferencesDb);
