/*
 * Tests operator and department master data: the order of the operator form's checks, a minimum
 * password length read from configuration, audits that mask passwords, keeping a stored password
 * when the field is left empty, deletion rules with their confirmation and comment prompts, and
 * departments created together with their administrator, logo and cascaded deletion. Admin opens
 * the fixture, loads the session and the settings, and hands forms a callback for the active
 * department. TestMessageService records shown texts and also supplies replies: answers for yes/no
 * questions and textAnswers for text prompts, with those shown as "question: " and "ask: "
 * entries.
 */
#include "EngineTest.h"
#include "FixtureDatabase.h"
#include "Screenshot.h"
#include "TestMessageService.h"
#include "admin/AdminLogin.h"
#include "admin/DepartmentDetailForm.h"
#include "admin/MasterData.h"
#include "admin/MasterDataStore.h"
#include "admin/OperatorDetailForm.h"
#include "base/Util.h"
#include "db/PasswordStore.h"
#include "db/RecordSet.h"
#include "db/Sql.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {
QStringList &Texts() { return TestMessageService::instance().texts; }

struct Admin {
    FixtureDatabase f;
    AdminLogin login;
    Admin() {
        login.LoadSession(f.db(), f.departmentId());
        // Settings are read here and again after a configuration change, since forms take the
        // minimum password length from the loaded settings.
        f.dp().LoadSettings();
    }
    // The callback captures this, so the Admin must outlive every form or definition holding it.
    std::function<int()> department() {
        return [this] { return f.departmentId(); };
    }
};

// Returns the first message of the click, or an empty string when the save succeeded.
QString Ok(TOperatorDetailFm &form, const QString &comment = "c") {
    form.commentEdit()->setText(comment);
    Texts().clear();
    form.OkButtonClick();
    return Texts().value(0);
}
} // namespace

class OperatorsDb : public EngineTest {};

// Rows follow the form's check order: initials length, duplicate initials, name, password, repeat,
// minimum length 3, maximum 128, match. "ab" clashes with "AB" from another department, so the
// duplicate check ignores case and spans departments.
TEST_P(OperatorsDb, ChecksInOrder) {
    Admin a;
    const int other = a.f.AddDepartment("Other", "OT", "otpw");
    a.f.AddOperator("AB", "abpw", other);
    const struct {
        const char *initials, *name, *password, *repeat;
        const char *message;
    } cases[] = {
        {" ", "N", "pw1", "pw1", "The intials length must be between 1 and 5 characters."},
        {"ab", "N", "pw1", "pw1", "These initials already exist."},
        {"XY", " ", "pw1", "pw1", "Please enter a name."},
        {"XY", "N", "", "pw1", "Please enter a password."},
        {"XY", "N", "pw1", " ", "Please repeat the password."},
        {"XY", "N", "p1", "p1", "The password is too short. Minimum length: 3"},
        {"XY", "N", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "The password is too long. Maximum length: 128"},
        {"XY", "N", "pw1", "pw2", "The passwords do not match."},
    };
    for (const auto &c : cases) {
        // A fresh form per row keeps values from earlier rows from carrying over.
        TOperatorDetailFm form(a.f.dp(), a.login, a.department());
        form.FormShow(-1);
        form.visumEdit()->setText(c.initials);
        form.nameEdit()->setText(c.name);
        form.passwordEdit()->setText(c.password);
        form.repeatEdit()->setText(c.repeat);
        EXPECT_EQ(Ok(form), QString::fromUtf8(c.message)) << c.message;
    }
    // Six characters cannot be typed; stored data with them is refused all the same.
    const MasterDataDefinition def = MasterData::Operators(a.department(), [] { return -1; });
    EXPECT_EQ(def.check(a.f.db(), -1, {{"Visum", "ABCDEF"}, {"Name", "N"}}),
              "The intials length must be between 1 and 5 characters.");
    // Raising the configured minimum to 5 and reloading makes "abcd" too short.
    Sql::Exec(a.f.db(), "UPDATE config SET \"value\" = '5' WHERE \"key\" = 'min.password.length'");
    a.f.dp().LoadSettings();
    TOperatorDetailFm form(a.f.dp(), a.login, a.department());
    form.FormShow(-1);
    form.visumEdit()->setText("XY");
    form.nameEdit()->setText("X Y");
    form.passwordEdit()->setText("abcd");
    form.repeatEdit()->setText("abcd");
    EXPECT_EQ(Ok(form), "The password is too short. Minimum length: 5");
    // The password check runs before the comment check, so a blank comment still reports the
    // password.
    EXPECT_EQ(Ok(form, " "), "The password is too short. Minimum length: 5") << "the comment comes last";
    // The trailing space is trimmed before comparing, so these match and "abcde" is stored.
    form.passwordEdit()->setText("abcde ");
    form.repeatEdit()->setText("abcde");
    // The message asks for the comment: the operator types it next, where the cursor now is.
    form.show();
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    form.nameEdit()->setFocus();
    EXPECT_EQ(Ok(form, " "), "Please enter an audit trail comment.");
    // Focus changes go through the event loop, so the test waits up to one second for them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.commentEdit()->hasFocus(); }, 1000));
    EXPECT_EQ(Ok(form, "new colleague"), "");
    const int id = form.recordId();
    EXPECT_TRUE(PasswordStore::Matches(
        "abcde", Sql::Scalar(a.f.db(), "SELECT Pass FROM operator WHERE id = ?", {id}).toString()));
    EXPECT_EQ(Sql::Scalar(a.f.db(), "SELECT fk_department FROM operator WHERE id = ?", {id}).toInt(),
              a.f.departmentId());
    const RecordSet audit = RecordSet::Load(a.f.db(), "SELECT field_name, OldVal, NewVal FROM audit_trail ORDER BY id");
    QStringList fields;
    for (int r = 0; r < audit.rowCount(); ++r)
        fields << audit.value(r, 0).toString();
    EXPECT_EQ(fields, QStringList({"Active", "Initials", "Name", "Password"}));
    // The audit never shows the password: old and new values appear only as strings of stars.
    EXPECT_EQ(audit.value(3, 1).toString(), "*****");
    EXPECT_EQ(audit.value(3, 2).toString(), "******");
}

TEST_P(OperatorsDb, AnEmptyPasswordKeepsTheStoredOne) {
    Admin a;
    const int op = a.f.AddOperator("JD", "jdpw", a.f.departmentId());
    TOperatorDetailFm form(a.f.dp(), a.login, a.department());
    form.FormShow(op);
    // An existing operator's password field starts empty; leaving it so keeps the stored hash, and
    // only the changed mobile number is audited.
    EXPECT_EQ(form.passwordEdit()->text(), "");
    form.telNoEdit()->setText("+41 79 000 00 00");
    EXPECT_EQ(Ok(form, "mobile"), "");
    EXPECT_TRUE(PasswordStore::Matches(
        "jdpw", Sql::Scalar(a.f.db(), "SELECT Pass FROM operator WHERE id = ?", {op}).toString()));
    const RecordSet audit = RecordSet::Load(a.f.db(), "SELECT field_name FROM audit_trail");
    ASSERT_EQ(audit.rowCount(), 1);
    EXPECT_EQ(audit.value(0, 0).toString(), "Mobile");
    SaveScreenshot(&form, "operator-detail");
}

TEST_P(OperatorsDb, DeletionRules) {
    Admin a;
    const MasterDataDefinition def = MasterData::Operators(a.department(), [&] { return a.login.session().admin_id; });
    Texts().clear();
    // The active department's administrator cannot be deleted, and the reason is shown.
    EXPECT_FALSE(MasterDataStore::Delete(a.f.db(), def, a.f.adminId(), a.login.session()));
    EXPECT_EQ(Texts(), QStringList{"It is not possible to delete the administrator of the active department."});
    const int checked = a.f.AddOperator("CK", "ckpw", a.f.departmentId());
    const int pipette = a.f.AddPipette("P1", QDate(2026, 6, 1));
    // A check row referring to the operator is enough to block the deletion.
    Sql::Exec(a.f.db(),
              "INSERT INTO pipette_check (fk_pipette, \"number\", \"timestamp\", fk_operator, fk_method, "
              "fk_balance, balance_connected, fk_env_sensor, fk_tip, fk_check_status) VALUES "
              "(?, 1, '2026-01-01 00:00:00.000', ?, ?, ?, 0, 0, ?, 2)",
              {pipette, checked, a.f.methodId(), a.f.balanceId(), a.f.tipId()});
    Texts().clear();
    EXPECT_FALSE(MasterDataStore::Delete(a.f.db(), def, checked, a.login.session()));
    EXPECT_EQ(Texts(), QStringList{"This operator cannot be deleted because of existing check data."});
    const int free = a.f.AddOperator("FR", "frpw", a.f.departmentId());
    // The deletion asks its audit comment: cancelled or blank, nothing goes.
    for (const QStringList &typed : {QStringList(), QStringList{"  "}}) {
        TestMessageService::instance().answers = {true};
        TestMessageService::instance().textAnswers = typed;
        Texts().clear();
        EXPECT_FALSE(MasterDataStore::Delete(a.f.db(), def, free, a.login.session()));
        EXPECT_EQ(Texts().value(1), "ask: Audit trail comment:");
        EXPECT_EQ(Texts().value(2), typed.isEmpty() ? "" : "Please enter an audit trail comment.");
        EXPECT_EQ(Sql::Scalar(a.f.db(), "SELECT count(*) FROM operator WHERE id = ?", {free}).toInt(), 1);
    }
    // Refused or cancelled deletions leave no audit rows.
    EXPECT_EQ(Sql::Scalar(a.f.db(), "SELECT count(*) FROM audit_trail").toInt(), 0);
    const QString name = Sql::Scalar(a.f.db(), "SELECT Name FROM operator WHERE id = ?", {free}).toString();
    TestMessageService::instance().answers = {true};
    TestMessageService::instance().textAnswers = {" left the company "};
    // A deletion is audited under category V as one "Record" entry: old value name and initials,
    // new value "(deleted)", comment trimmed.
    EXPECT_TRUE(MasterDataStore::Delete(a.f.db(), def, free, a.login.session()));
    EXPECT_EQ(Sql::Scalar(a.f.db(), "SELECT count(*) FROM operator WHERE id = ?", {free}).toInt(), 0);
    const RecordSet audit = RecordSet::Load(a.f.db(), "SELECT * FROM audit_trail");
    ASSERT_EQ(audit.rowCount(), 1);
    EXPECT_EQ(audit.value(0, "Kat").toString(), "V");
    EXPECT_EQ(audit.value(0, "RefNr").toInt(), free);
    EXPECT_EQ(audit.value(0, "field_name").toString(), "Record");
    EXPECT_EQ(audit.value(0, "OldVal").toString(), name + " (FR)");
    EXPECT_EQ(audit.value(0, "NewVal").toString(), "(deleted)");
    EXPECT_EQ(audit.value(0, "TrialText").toString(), "left the company");
    EXPECT_EQ(audit.value(0, "Vis").toString(), a.login.session().admin_initials);
}

class DepartmentsDb : public EngineTest {};

TEST_P(DepartmentsDb, ANewDepartmentComesWithItsAdministrator) {
    Admin a;
    TDepartmentDetailFm form(a.f.dp(), a.login, a.department());
    // The operator is added before FormShow; "taken" then clashes with "TAKEN", so the
    // administrator's initials are checked ignoring case.
    a.f.AddOperator("TAKEN", "pw1", a.f.departmentId());
    form.FormShow(-1);
    EXPECT_TRUE(form.activeCheckBox()->isChecked());
    EXPECT_FALSE(form.administratorCombo()->isVisibleTo(&form));
    // One heading over both ways to name the administrator.
    int headings = 0;
    for (const QLabel *label : form.findChildren<QLabel *>())
        headings += label->text() == "Department administrator:" ? 1 : 0;
    EXPECT_EQ(headings, 1);
    form.nameEdit()->setText("Microbiology");
    form.adminInitialsEdit()->setText("taken");
    form.adminNameEdit()->setText("Mia Meier");
    form.adminPasswordEdit()->setText("mipw");
    form.adminRepeatEdit()->setText("mipw");
    form.commentEdit()->setText("new department");
    Texts().clear();
    form.OkButtonClick();
    EXPECT_EQ(Texts(), QStringList{"These administrator initials already exist."});
    EXPECT_EQ(Sql::Scalar(a.f.db(), "SELECT count(*) FROM department").toInt(), 1) << "nothing stored";

    QTemporaryDir dir;
    QImage logo(300, 120, QImage::Format_RGB32);
    logo.fill(Qt::darkCyan);
    logo.save(dir.filePath("logo.png"));
    // A logo with a transparent part: white there, as on paper, never black.
    QImage transparent(40, 20, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    transparent.setPixelColor(5, 5, Qt::red);
    transparent.save(dir.filePath("transparent.png"));
    ASSERT_TRUE(form.LoadLogo(dir.filePath("transparent.png")));
    EXPECT_EQ(form.logo().pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(form.logo().pixelColor(5, 5), QColor(Qt::red));
    ASSERT_TRUE(form.LoadLogo(dir.filePath("logo.png")));
    // A missing file returns false and keeps the previously loaded logo, which is why the stored
    // one is 300 by 120.
    EXPECT_FALSE(form.LoadLogo(dir.filePath("missing.png")));
    form.adminInitialsEdit()->setText("MM");
    Texts().clear();
    form.OkButtonClick();
    EXPECT_TRUE(Texts().isEmpty()) << Texts().join('|').toStdString();
    const int id = form.recordId();
    const RecordSet department = RecordSet::Load(a.f.db(),
                                                 "SELECT d.*, o.Visum, o.fk_department AS admin_department, "
                                                 "o.Pass FROM department d JOIN operator o ON o.id = d.fk_admin "
                                                 "WHERE d.id = ?",
                                                 {id});
    ASSERT_EQ(department.rowCount(), 1);
    EXPECT_EQ(department.value(0, "Visum").toString(), "MM");
    // The new administrator is moved into the new department.
    EXPECT_EQ(department.value(0, "admin_department").toInt(), id) << "the administrator moved into it";
    EXPECT_TRUE(PasswordStore::Matches("mipw", department.value(0, "Pass").toString()));
    // The logo is stored as BMP bytes at its loaded size.
    const QImage stored = QImage::fromData(department.value(0, "logo").toByteArray(), "BMP");
    EXPECT_EQ(stored.size(), QSize(300, 120));
    const RecordSet audit =
        RecordSet::Load(a.f.db(), "SELECT field_name, NewVal FROM audit_trail WHERE Kat = 'D' ORDER BY id");
    QStringList fields;
    for (int r = 0; r < audit.rowCount(); ++r)
        fields << audit.value(r, 0).toString();
    EXPECT_EQ(fields, QStringList({"Active", "Department name", "Administrator"}));
    // Its administrator is a new operator, audited as one.
    const RecordSet operatorAudit =
        RecordSet::Load(a.f.db(), "SELECT field_name, NewVal, RefNr FROM audit_trail WHERE Kat = 'V' ORDER BY id");
    QStringList operatorFields;
    for (int r = 0; r < operatorAudit.rowCount(); ++r)
        operatorFields << operatorAudit.value(r, 0).toString() + "=" + operatorAudit.value(r, 1).toString();
    EXPECT_EQ(operatorFields, QStringList({"Active=True", "Initials=MM", "Name=Mia Meier", "Password=******"}));
    // The administrator's own audit rows refer to the operator id stored in fk_admin.
    EXPECT_EQ(operatorAudit.value(0, 2).toInt(), department.value(0, "fk_admin").toInt());
    EXPECT_EQ(audit.value(2, 1).toString(), "Mia Meier (MM)") << "the administrator by name, not id";
    // For an existing department the administrator is chosen from the combo, which shows the
    // current one by name.
    form.FormShow(id);
    EXPECT_TRUE(form.administratorCombo()->isVisibleTo(&form));
    EXPECT_EQ(form.administratorCombo()->currentText(), "Mia Meier");
    SaveScreenshot(&form, "department-detail");
}

TEST_P(DepartmentsDb, DeletionSequence) {
    Admin a;
    Texts().clear();
    // The second id is the active department; deleting that one is refused outright.
    EXPECT_FALSE(MasterData::DeleteDepartment(a.f.db(), a.f.departmentId(), a.f.departmentId(), a.login.session()));
    EXPECT_EQ(Texts(),
              QStringList{"The currently active department cannot be deleted. Switch to another department first."});

    const int empty = a.f.AddDepartment("Empty", "EM", "empw");
    Texts().clear();
    TestMessageService::instance().answers = {true};
    TestMessageService::instance().textAnswers = {"closed"};
    EXPECT_TRUE(MasterData::DeleteDepartment(a.f.db(), empty, a.f.departmentId(), a.login.session()));
    // An empty department needs one confirmation and the audit comment.
    EXPECT_EQ(Texts(), QStringList({"question: Are you sure?", "ask: Audit trail comment:"}));

    const int withPipettes = a.f.AddDepartment("With pipettes", "WP", "wppw");
    a.f.AddOperator("W2", "w2pw", withPipettes);
    a.f.AddPipette("P-WP", QDate(2026, 6, 1), true, withPipettes);
    Texts().clear();
    TestMessageService::instance().answers = {false};
    // A department holding pipettes but no checks asks a sharper question; answering no deletes
    // nothing.
    EXPECT_FALSE(MasterData::DeleteDepartment(a.f.db(), withPipettes, a.f.departmentId(), a.login.session()));
    EXPECT_EQ(Texts(),
              QStringList{"question: The selected department contains pipettes but no check data, are you sure "
                          "you want to delete it?"});
    // Clearing the audit leaves only the rows of the next deletion.
    Sql::Exec(a.f.db(), "DELETE FROM audit_trail");
    TestMessageService::instance().answers = {true};
    TestMessageService::instance().textAnswers = {"merged"};
    const int pipetteId =
        Sql::Scalar(a.f.db(), "SELECT id FROM pipette WHERE fk_department = ?", {withPipettes}).toInt();
    // Rows come pipette first, then the two operators in either order (the department's
    // administrator and W2), and the department last, all under one comment.
    EXPECT_TRUE(MasterData::DeleteDepartment(a.f.db(), withPipettes, a.f.departmentId(), a.login.session()));
    // Every record that went is audited, with the one comment.
    const RecordSet audit =
        RecordSet::Load(a.f.db(), "SELECT Kat, RefNr, OldVal, TrialText FROM audit_trail ORDER BY id");
    QStringList gone;
    for (int r = 0; r < audit.rowCount(); ++r) {
        gone << audit.value(r, 0).toString() + ":" + audit.value(r, 2).toString();
        EXPECT_EQ(audit.value(r, 3).toString(), "merged");
    }
    EXPECT_EQ(gone.value(0), "P:P-WP");
    EXPECT_EQ(audit.value(0, 1).toInt(), pipetteId);
    EXPECT_EQ(gone.size(), 4) << gone.join('|').toStdString();
    EXPECT_EQ(gone.filter(QRegularExpression("^V:.*\\((WP|W2)\\)$")).size(), 2) << gone.join('|').toStdString();
    EXPECT_EQ(gone.value(3), "D:With pipettes");
    EXPECT_EQ(Sql::Scalar(a.f.db(), "SELECT count(*) FROM department").toInt(), 1);
    EXPECT_EQ(Sql::Scalar(a.f.db(), "SELECT count(*) FROM operator").toInt(), 1);
    EXPECT_EQ(Sql::Scalar(a.f.db(), "SELECT count(*) FROM pipette").toInt(), 0);

    const int withChecks = a.f.AddDepartment("With checks", "WC", "wcpw");
    a.f.AddCheck(a.f.AddPipette("P-WC", QDate(2026, 6, 1), true, withChecks), 3,
                 QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
    Texts().clear();
    // Check data blocks the deletion without asking anything.
    EXPECT_FALSE(MasterData::DeleteDepartment(a.f.db(), withChecks, a.f.departmentId(), a.login.session()));
    EXPECT_EQ(Texts(), QStringList{"This department contains pipette check data and cannot be deleted."});
}

VOLUMETRA_ON_BOTH_ENGINES(DepartmentsDb);

VOLUMETRA_ON_BOTH_ENGINES(OperatorsDb);
