/*
 * Tests the four password dialogs against a FixtureDatabase. Each test drives a form through its
 * edit, combo and button accessors and reads what it reports from the texts the test message
 * service collects. The table-driven tests clear the texts, reset the form with FormShow, fill the
 * fields and click, then expect exactly one message and a given focused widget. Because each case
 * breaks one rule while the earlier ones pass, the tables fix the order of the checks. Passing
 * cases then check the database: the stored hash via PasswordStore::Matches, the audit trail, or
 * the chosen department.
 */
#include "FixtureDatabase.h"
#include "ModalHelper.h"
#include "Screenshot.h"
#include "TestMessageService.h"
#include "base/Util.h"
#include "db/PasswordStore.h"
#include "db/RecordSet.h"
#include "db/Sql.h"
#include "main/AdminPasswordForm.h"
#include "main/DepartmentAuthForm.h"
#include "main/DepartmentSelectionForm.h"
#include "main/PasswordChangeForm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

namespace {
// Messages collected by the test message service; every step clears this list first, so a
// comparison sees only the messages of the last click.
QStringList &Texts() { return TestMessageService::instance().texts; }
} // namespace

// A blank-only repetition is treated as missing and reported against the password field. Each case
// expects only the first failing check, so the order is: empty, too short, too long, mismatch.
TEST(AdminPasswordForm, ChecksInOrder) {
    FixtureDatabase f(false);
    TAdminPasswordFm form(f.dp());
    const struct {
        const char *password;
        const char *repetition;
        const char *message;
        const char *focus;
    } cases[] = {
        {"", "abc", "Please enter a password.", "passwordEdit"},
        {"abc", "  ", "Please enter a password.", "passwordEdit"},
        {"ab", "ab", "The password is too short. Minimum length: 3 characters.", "passwordEdit"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "The password is too long. Maximum length: 128",
         "passwordEdit"},
        {"abc", "abd", "The passwords do not match.", "repeatEdit"},
        {"abc ", "abc", "The passwords do not match.", "repeatEdit"}, // compared as typed
    };
    // The form is shown so that focusWidget reports the edit the form focused after a failed
    // check.
    form.show();
    for (const auto &c : cases) {
        Texts().clear();
        // FormShow runs before every case, so each attempt starts from the form's show-time state.
        form.FormShow();
        form.passwordEdit()->setText(c.password);
        form.repeatEdit()->setText(c.repetition);
        form.Button1Click();
        EXPECT_EQ(Texts(), QStringList{c.message}) << c.password << "/" << c.repetition;
        EXPECT_EQ(form.focusWidget() ? form.focusWidget()->objectName() : QString(), c.focus);
        // No rejected attempt may store anything, so the first operator's password stays empty
        // throughout the loop.
        EXPECT_EQ(f.dp().FirstOperatorPass(), "");
    }
    SaveScreenshot(&form, "admin-password-form");

    // Two characters and a blank pass the length rule as typed, and are stored trimmed.
    Texts().clear();
    form.passwordEdit()->setText("ab ");
    form.repeatEdit()->setText("ab ");
    form.Button1Click();
    EXPECT_TRUE(Texts().isEmpty());
    // Matches is checked against "ab", so the stored value has lost the trailing blank that
    // counted toward the minimum of 3.
    EXPECT_TRUE(PasswordStore::Matches("ab", f.dp().FirstOperatorPass()));
}

// The cases show the order of the checks: operator, old password, new password, new equal to old,
// minimum and maximum length, repetition, mismatch, and the old password's correctness last. "
// old1" counts as equal to "old1", so the new password is trimmed before it is compared with the
// old one.
TEST(PasswordChangeForm, ChecksInOrderAndAuditsTheChange) {
    FixtureDatabase f;
    // Settings are loaded so the form has a minimum length; with nothing stored, the expected
    // message shows 3.
    f.dp().LoadSettings();
    // The operator id is kept so that its stored password and its audit row can be looked up
    // later.
    const int op = f.AddOperator("JD", "old1", f.departmentId());
    TPasswordChangeFm form(f.dp());
    form.show();
    const struct {
        bool chooseOperator;
        const char *oldPw, *newPw, *repeat;
        QStringList messages;
        const char *focus;
    } cases[] = {
        {false, "old1", "new1", "new1", {"Please select an operator."}, "operatorCombo"},
        {true, " ", "new1", "new1", {"Please enter the old password."}, "oldPasswordEdit"},
        {true, "old1", "", "new1", {"Please enter a new password."}, "newPasswordEdit"},
        {true, "old1", " old1", "old1", {"The new password must be different from the old one."}, "newPasswordEdit"},
        {true, "old1", "ne", "ne", {"The new password is too short. Minimum length: 3"}, "newPasswordEdit"},
        {true,
         "old1",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         {"The new password is too long. Maximum length: 128"},
         "newPasswordEdit"},
        {true, "old1", "new1", "", {"Please repeat the new password."}, "repeatEdit"},
        {true, "old1", "new1", "new2", {"The passwords do not match."}, "repeatEdit"},
        {true, "wrong", "new1", "new1", {"The old password is incorrect."}, "oldPasswordEdit"},
        {true, "123456789", "new1", "new1", {"The old password is incorrect."}, "oldPasswordEdit"},
    };
    for (const auto &c : cases) {
        Texts().clear();
        // FormShow gets the department id, and the operator JD added to that department is then
        // found in the combo by its initials.
        form.FormShow(f.departmentId());
        // Without a choice the combo stays as FormShow left it, and the form reports that no
        // operator is selected.
        if (c.chooseOperator)
            form.operatorCombo()->setCurrentIndex(form.operatorCombo()->findText("JD"));
        form.oldPasswordEdit()->setText(c.oldPw);
        form.newPasswordEdit()->setText(c.newPw);
        form.repeatEdit()->setText(c.repeat);
        form.OkButtonClick();
        EXPECT_EQ(Texts(), c.messages) << c.oldPw << "/" << c.newPw << "/" << c.repeat;
        EXPECT_EQ(form.focusWidget() ? form.focusWidget()->objectName() : QString(), c.focus);
    }
    // After every rejected case the operator still has the old password.
    EXPECT_TRUE(
        PasswordStore::Matches("old1", Sql::Scalar(f.db(), "SELECT Pass FROM operator WHERE id = ?", {op}).toString()));
    SaveScreenshot(&form, "password-change");

    // A trailing blank on the new password only: both are trimmed, so they match.
    Texts().clear();
    form.FormShow(f.departmentId());
    form.operatorCombo()->setCurrentIndex(form.operatorCombo()->findText("JD"));
    form.oldPasswordEdit()->setText("old1");
    form.newPasswordEdit()->setText("new1 ");
    form.repeatEdit()->setText("new1");
    form.OkButtonClick();
    EXPECT_EQ(Texts(), QStringList{"The password has been changed."});
    EXPECT_TRUE(
        PasswordStore::Matches("new1", Sql::Scalar(f.db(), "SELECT Pass FROM operator WHERE id = ?", {op}).toString()));
    // Exactly one audit row exists, written by the single successful change: category "V", the
    // operator id, the field name, asterisks in place of both passwords, and the operator's
    // initials.
    const RecordSet audit = RecordSet::Load(f.db(), "SELECT * FROM audit_trail");
    ASSERT_EQ(audit.rowCount(), 1);
    EXPECT_EQ(audit.value(0, "Kat").toString(), "V");
    EXPECT_EQ(audit.value(0, "RefNr").toInt(), op);
    EXPECT_EQ(audit.value(0, "field_name").toString(), "Password");
    EXPECT_EQ(audit.value(0, "OldVal").toString(), "*****");
    EXPECT_EQ(audit.value(0, "NewVal").toString(), "******");
    EXPECT_EQ(audit.value(0, "TrialText").toString(), "Password changed by operator.");
    EXPECT_EQ(audit.value(0, "Vis").toString(), "JD");
}

// The preference is written before LoadSettings so the loaded settings carry 6; the five-character
// "abcde" then fails.
TEST(PasswordChangeForm, MinimumLengthComesFromThePreferences) {
    FixtureDatabase f;
    f.dp().WriteConfigInteger("min.password.length", 6);
    f.dp().LoadSettings();
    f.AddOperator("JD", "old1", f.departmentId());
    TPasswordChangeFm form(f.dp());
    form.FormShow(f.departmentId());
    form.operatorCombo()->setCurrentIndex(form.operatorCombo()->findText("JD"));
    form.oldPasswordEdit()->setText("old1");
    form.newPasswordEdit()->setText("abcde");
    form.repeatEdit()->setText("abcde");
    form.OkButtonClick();
    EXPECT_EQ(Texts(), QStringList{"The new password is too short. Minimum length: 6"});
}

// The department's own operator "MI" uses the department's password. "ELSE" belongs to the fixture
// department and must not be offered. The inactive "OLD" must still be accepted.
TEST(DepartmentAuthForm, AnyOperatorOfTheDepartmentMayAuthorise) {
    FixtureDatabase f;
    const int second = f.AddDepartment("Microbiology", "MI", "mipw");
    f.AddOperator("OLD", "oldpw", second, false);
    f.AddOperator("ELSE", "elsepw", f.departmentId());
    TDepartmentAuthFm form(f.dp());
    form.show();
    const struct {
        const char *operatorInitials; // nullptr: none chosen
        const char *password;
        const char *message; // nullptr: success
    } cases[] = {
        {nullptr, "mipw", "Please select an operator."},
        {"MI", "  ", "Please enter a password."},
        {"MI", "123456789", "The password is incorrect."},
        {"MI", "wrong", "The password is incorrect."},
        {"MI", " mipw ", nullptr},
        {"OLD", "oldpw", nullptr}, // inactive operators may log in too
    };
    for (const auto &c : cases) {
        Texts().clear();
        form.FormShow(second);
        // Two entries are "MI" and the inactive "OLD", so the inactive operator is listed too.
        EXPECT_EQ(form.operatorCombo()->count(), 2) << "only the department's operators are offered";
        EXPECT_EQ(form.operatorCombo()->currentText(), "MI") << "the administrator is preselected";
        // Index -1 clears the selection for the no-operator case.
        form.operatorCombo()->setCurrentIndex(c.operatorInitials ? form.operatorCombo()->findText(c.operatorInitials)
                                                                 : -1);
        form.passwordEdit()->setText(c.password);
        form.OkButtonClick();
        EXPECT_EQ(Texts(), c.message ? QStringList{c.message} : QStringList()) << c.password;
        // Success must be true exactly in the cases that produce no message. " mipw " succeeds
        // because the password is trimmed before it is checked.
        EXPECT_EQ(form.Success(), c.message == nullptr);
    }
}

// Only active departments are listed, and the current one is preselected. Choosing it again, or
// choosing none, gives a message. Any other department requires the authorisation dialog.
// ResultDepartment stays -1 until that dialog succeeds.
TEST(DepartmentSelectionForm, SwitchingRules) {
    FixtureDatabase f;
    const int second = f.AddDepartment("Microbiology", "MI", "mipw");
    const int inactive = f.AddDepartment("Closed", "CL", "clpw");
    // The department is switched off directly in the table so that the listing has to filter it
    // out.
    Sql::Exec(f.db(), "UPDATE department SET Active = 0 WHERE id = ?", {inactive});
    TDepartmentSelectionFm form(f.dp());
    form.FormShow(f.departmentId());
    QListWidget *list = form.departmentList();
    // The two entries are the fixture's "Laboratory" and "Microbiology"; "Closed" is left out.
    ASSERT_EQ(list->count(), 2) << "inactive departments are not offered";
    EXPECT_EQ(list->item(0)->text(), "Laboratory");
    EXPECT_EQ(list->currentItem()->text(), "Laboratory");
    SaveScreenshot(&form, "switch-department");

    form.OkButtonClick();
    EXPECT_EQ(Texts(), QStringList{"This is already the active department."});
    EXPECT_EQ(form.ResultDepartment(), -1);

    // Clearing the current item makes the click reach the no-selection check.
    list->setCurrentItem(nullptr);
    Texts().clear();
    form.OkButtonClick();
    EXPECT_EQ(Texts(), QStringList{"Please select a department."});

    // A cancelled login keeps the window open and switches nothing.
    list->setCurrentRow(1);
    // The handler is registered before the click because the authorisation dialog runs modally
    // inside OkButtonClick.
    WhenModal<TDepartmentAuthFm>([](TDepartmentAuthFm *auth) { auth->reject(); });
    form.OkButtonClick();
    EXPECT_EQ(form.ResultDepartment(), -1);

    // Only the password is set, since the dialog preselects the department's own operator "MI"
    // whose password is "mipw".
    WhenModal<TDepartmentAuthFm>([](TDepartmentAuthFm *auth) {
        auth->passwordEdit()->setText("mipw");
        auth->OkButtonClick();
    });
    form.OkButtonClick();
    EXPECT_EQ(form.ResultDepartment(), second);
}
