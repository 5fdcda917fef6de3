/*
 * Tests the method detail screen: the significance value computed for each volume slot, the order
 * in which inputs are checked, the emptying and auditing of slots dropped when fewer volumes are
 * chosen, the locking of a method that has checks, and filling a method from the ISO 8655 preset
 * dialog. MethodScreen holds a fixture database, a session and the form; Fill sets the name, the
 * two combos and the slot texts, and Ok writes the comment, clears the message log, presses OK and
 * returns the first message. Each test calls FormShow before Fill, because FormShow loads the
 * record or resets the form for a new one. Most tests run on each database engine; the ISO 8655
 * test runs once.
 */
#include "EngineTest.h"
#include "FixtureDatabase.h"
#include "Screenshot.h"
#include "TestMessageService.h"
#include "admin/AdminLogin.h"
#include "admin/Iso8655PresetForm.h"
#include "admin/MasterData.h"
#include "admin/MethodDetailForm.h"
#include "db/RecordSet.h"
#include "db/Sql.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// The shared message log; it is cleared inside Ok before each press.
QStringList &Texts() { return TestMessageService::instance().texts; }

struct MethodScreen {
    FixtureDatabase f;
    AdminLogin login;
    // This initializer uses f and login, which works only because they are declared above form and
    // are therefore constructed first.
    TMethodDetailFm form{f.dp(), login};
    MethodScreen() { login.LoadSession(f.db(), f.departmentId()); }

    void Fill(const QString &name, int measurements, int volumes, const QVector<QStringList> &slotValues) {
        form.nameEdit()->setText(name);
        form.measurementsCombo()->setCurrentText(QString::number(measurements));
        // The volumes combo is set before the slot texts, because it clears the slots it disables;
        // the reverse order could wipe values just written.
        form.volumesCombo()->setCurrentText(QString::number(volumes));
        for (int s = 0; s < slotValues.size(); ++s) {
            // value() returns an empty string for a missing entry, so a short list leaves that
            // field blank.
            form.volumeEdit(s)->setText(slotValues[s].value(0));
            form.accuracyEdit(s)->setText(slotValues[s].value(1));
            form.precisionEdit(s)->setText(slotValues[s].value(2));
        }
    }
    QString Ok(const QString &comment = "c") {
        form.commentEdit()->setText(comment);
        Texts().clear();
        form.OkButtonClick();
        return Texts().value(0);
    }
};
} // namespace

class MethodsDb : public EngineTest {};

TEST_P(MethodsDb, SignificanceWorkedValues) {
    const struct {
        int n;
        double a, p;
        double significance;
    } cases[] = {{10, 1, 0.5, 99.977}, {4, 2.5, 1.5, 93.391}, {3, 1, 1, 71.584}, {6, 1, 1, 92.269}};
    for (const auto &c : cases) {
        // Each row is n, accuracy, precision and the expected significance to three decimals, e.g.
        // n 3 with 1 and 1 gives 71.584.
        const auto s = MasterData::Significance(c.n, c.a, c.p, 100);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(QString::number(*s, 'f', 3), QString::number(c.significance, 'f', 3))
            << c.n << " " << c.a << " " << c.p;
    }
    // Precision that is empty, zero or not a number yields no value.
    EXPECT_FALSE(MasterData::Significance(3, 1, QVariant(), 100).has_value());
    EXPECT_FALSE(MasterData::Significance(3, 1, 0, 100).has_value());
    EXPECT_FALSE(MasterData::Significance(3, 1, "abc", 100).has_value());

    MethodScreen m;
    m.form.FormShow(-1);
    m.Fill("M", 3, 1, {{"100", "1", "1"}});
    // The label follows the slot's inputs, showing the same 71.584 as the {3, 1, 1} case above.
    EXPECT_EQ(m.form.significanceLabel(0)->text(), "71.584");
    m.form.precisionEdit(0)->clear();
    // Clearing precision turns the label back to "-" without pressing OK.
    EXPECT_EQ(m.form.significanceLabel(0)->text(), "-");
}

TEST_P(MethodsDb, ChecksInOrder) {
    const struct {
        int volumes;
        QVector<QStringList> slotValues;
        const char *message;
    } cases[] = {
        {1, {{"", "1", "1"}}, "Please enter the test volume 1."},
        {1, {{"abc", "1", "1"}}, "Test volume 1: Not a decimal number."},
        {1, {{"0", "1", "1"}}, "Test volume 1 must be greater than 0."},
        {1, {{"100", "", "1"}}, "Please enter the accuracy 1."},
        {1, {{"100", "x", "1"}}, "Accuracy 1: Not a decimal number."},
        {1, {{"100", "0", "1"}}, "Accuracy 1 must be between 0 and 50 %."},
        {1, {{"100", "50.01", "1"}}, "Accuracy 1 must be between 0 and 50 %."},
        {1, {{"100", "50", ""}}, "Please enter the precision 1."},
        {1, {{"100", "50", "51"}}, "Precision 1 must be between 0 and 50 %."},
        {3, {{"100", "1", "1"}, {"200", "1", "1"}, {"", "1", "1"}}, "Please enter the test volume 3."},
        {2, {{"100", "1", "1"}, {"200", "1", "1"}}, nullptr},
    };
    // A fresh screen per case, so earlier saves cannot cause duplicate names.
    for (const auto &c : cases) {
        MethodScreen m;
        m.form.FormShow(-1);
        m.Fill("Method A", 10, c.volumes, c.slotValues);
        // A case without a message must save with no message at all.
        EXPECT_EQ(m.Ok(), c.message ? QString::fromUtf8(c.message) : QString()) << (c.message ? c.message : "saved");
    }
    MethodScreen m;
    m.form.FormShow(-1);
    // A new method starts active, with one volume and 4 measurements, and slot 2 disabled.
    EXPECT_TRUE(m.form.activeCheckBox()->isChecked());
    EXPECT_EQ(m.form.volumesCombo()->currentText(), "1");
    EXPECT_EQ(m.form.measurementsCombo()->currentText(), "4");
    EXPECT_FALSE(m.form.volumeEdit(1)->isEnabled());
    m.Fill(" ", 10, 1, {{"100", "1", "1"}});
    EXPECT_EQ(m.Ok(), "Please enter a name.");
    m.Fill("Method A", 10, 1, {{"100", "1", "1"}});
    EXPECT_EQ(m.Ok(" "), "Please enter an audit trail comment.");
    EXPECT_EQ(m.Ok(), "");
    // FormShow(-1) resets the form for a second, new method; its name differs from the saved one
    // only in case and is refused.
    m.form.FormShow(-1);
    m.Fill("method a", 10, 1, {{"100", "1", "1"}});
    EXPECT_EQ(m.Ok(), "This name already exists.");
}

TEST_P(MethodsDb, DroppedSlotsAreEmptiedAndAudited) {
    MethodScreen m;
    m.form.FormShow(-1);
    m.Fill("Three", 5, 3, {{"10", "3", "2"}, {"50", "1.5", "0.8"}, {"100", "0.8", "0.3"}});
    ASSERT_EQ(m.Ok("created"), "");
    const int id = m.form.recordId();
    // Status, name, two choices, nine slot values and the decision rule.
    EXPECT_EQ(Sql::Scalar(m.f.db(), "SELECT count(*) FROM audit_trail WHERE Kat = 'M'").toInt(), 1 + 1 + 2 + 9 + 1);
    SaveScreenshot(&m.form, "method-detail");

    m.form.FormShow(id);
    // Lowering to one volume empties and disables slots 2 and 3 at once.
    m.form.volumesCombo()->setCurrentText("1");
    EXPECT_EQ(m.form.volumeEdit(1)->text(), "");
    EXPECT_EQ(m.form.precisionEdit(2)->text(), "");
    EXPECT_FALSE(m.form.accuracyEdit(2)->isEnabled());
    // Only entries written after this id belong to the following save.
    const int before = Sql::Scalar(m.f.db(), "SELECT max(id) FROM audit_trail").toInt();
    ASSERT_EQ(m.Ok("one volume"), "");
    const RecordSet entries = RecordSet::Load(m.f.db(),
                                              "SELECT field_name, OldVal, NewVal FROM audit_trail WHERE id > ? "
                                              "ORDER BY id",
                                              {before});
    QStringList fields;
    for (int r = 0; r < entries.rowCount(); ++r)
        fields << entries.value(r, 0).toString();
    // The count change is logged first, then each emptied field in slot order.
    EXPECT_EQ(fields, QStringList({"No. of. test volumes", "Test volume 2", "Accuracy 2", "Precision 2",
                                   "Test volume 3", "Accuracy 3", "Precision 3"}));
    // Test volume 2 goes from "50" to an empty value.
    EXPECT_EQ(entries.value(1, 1).toString(), "50");
    EXPECT_EQ(entries.value(1, 2).toString(), "");
    // An emptied slot is stored as NULL, not as an empty string.
    EXPECT_TRUE(Sql::Scalar(m.f.db(), "SELECT volume_2 FROM method WHERE id = ?", {id}).isNull());
}

TEST_P(MethodsDb, AUsedMethodCanOnlyChangeItsStatus) {
    MethodScreen m;
    const int pipette = m.f.AddPipette("P1", QDate(2026, 6, 1));
    // After a check exists, the fixture's method keeps only its active flag editable.
    m.f.AddCheck(pipette, 3, QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
    m.form.FormShow(m.f.methodId());
    EXPECT_FALSE(m.form.nameEdit()->isEnabled());
    EXPECT_FALSE(m.form.measurementsCombo()->isEnabled());
    EXPECT_FALSE(m.form.volumeEdit(0)->isEnabled());
    EXPECT_TRUE(m.form.activeCheckBox()->isEnabled());
    m.form.activeCheckBox()->setChecked(false);
    // Changing only the status still demands a comment.
    EXPECT_EQ(m.Ok(""), "Please enter an audit trail comment.");
    EXPECT_EQ(m.Ok("retired"), "");
    EXPECT_EQ(Sql::Scalar(m.f.db(), "SELECT Active FROM method WHERE id = ?", {m.f.methodId()}).toInt(), 0);
}

// A plain TEST, so it runs once, not once per engine.
TEST(Methods, FromIso8655FillsAMethodForAPipetteInOneClick) {
    MethodScreen m;
    m.form.FormShow(-1);
    EXPECT_EQ(m.form.volumeEdit(0)->text(), "") << "a new method starts with empty slots";
    ASSERT_TRUE(m.form.fromIso8655Button()->isEnabled());
    // The preset dialog's refusals, then a 1000 ul variable 8-channel pipette whose range starts at
    // 200 ul: tested at 200 ul rather than 10 %.
    const struct {
        const char *nominal, *lower;
        const char *message;
    } entries[] = {{"", "", "Please enter the nominal volume."},
                   {"abc", "", "Nominal volume: Not a decimal number."},
                   {"20000", "", "ISO 8655-2 gives limits for nominal volumes from 1 to 10,000 \u00b5l."},
                   {"1000", "a fifth", "Lower volume limit: Not a decimal number."},
                   {"1000", "1000", "The lower volume limit must be greater than 0 and less than the nominal volume."},
                   {"1000", "200", nullptr}};
    constexpr int kEntries = int(std::size(entries));
    QStringList messages;
    bool accepted = false;
    // A zero-delay timer fires once the event loop runs, which first happens inside the preset
    // dialog's modal loop started by click(); the lambda then drives that dialog.
    QTimer::singleShot(0, [&] {
        auto *preset = qobject_cast<TIso8655PresetFm *>(QApplication::activeModalWidget());
        ASSERT_NE(preset, nullptr);
        preset->kindCombo()->setCurrentText("Variable volume");
        preset->channelsCombo()->setCurrentText("8");
        // Each refused OK leaves the dialog open, so every entry is tried on the same dialog until
        // the last one is accepted.
        for (const auto &e : entries) {
            Texts().clear();
            preset->nominalVolumeEdit()->setText(QString::fromUtf8(e.nominal));
            preset->lowerLimitEdit()->setText(QString::fromUtf8(e.lower));
            preset->OkButtonClick();
            messages << Texts().value(0);
        }
        // If the dialog is still open it is rejected, so that click() returns instead of waiting
        // forever.
        accepted = preset->result() == QDialog::Accepted;
        if (!accepted)
            preset->reject();
    });
    m.form.fromIso8655Button()->click();
    ASSERT_TRUE(accepted);
    for (int i = 0; i < kEntries; ++i)
        EXPECT_EQ(messages.value(i), entries[i].message ? QString::fromUtf8(entries[i].message) : QString());

    // The name is built from the nominal volume, the kind and the channel count.
    EXPECT_EQ(m.form.nameEdit()->text(), QString::fromUtf8("ISO 8655, 1000 \u00b5l, variable, 8 channels"));
    EXPECT_EQ(m.form.measurementsCombo()->currentText(), "10");
    EXPECT_EQ(m.form.volumesCombo()->currentText(), "3");
    EXPECT_EQ(m.form.channelsCombo()->currentText(), "8");
    // Three slots: 200 (the lower limit), 500 and 1000, each with the accuracy and precision the
    // preset wrote.
    const char *expected[3][3] = {{"200", "8", "3"}, {"500", "3.2", "1.2"}, {"1000", "1.6", "0.6"}};
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(m.form.volumeEdit(s)->text(), expected[s][0]);
        EXPECT_EQ(m.form.accuracyEdit(s)->text(), expected[s][1]);
        EXPECT_EQ(m.form.precisionEdit(s)->text(), expected[s][2]);
        EXPECT_NE(m.form.significanceLabel(s)->text(), "-");
    }
    // Only three volumes were chosen, so slot 4 stays disabled.
    EXPECT_FALSE(m.form.volumeEdit(3)->isEnabled());
    // The administrator may still change what the standard gave before saving.
    m.form.decisionRuleCombo()->setCurrentIndex(1);
    m.form.precisionEdit(2)->setText("0.5");
    ASSERT_EQ(m.Ok("ISO method"), "");
    const RecordSet row = RecordSet::Load(m.f.db(), "SELECT * FROM method WHERE id = ?", {m.form.recordId()});
    EXPECT_EQ(row.value(0, "no_of_measurements").toInt(), 10);
    EXPECT_DOUBLE_EQ(row.value(0, "accuracy_1").toDouble(), 8);
    EXPECT_EQ(row.value(0, "channels").toInt(), 8);
    EXPECT_DOUBLE_EQ(row.value(0, "precision_3").toDouble(), 0.5);
    EXPECT_EQ(row.value(0, "decision_rule").toInt(), 1);
    // The decision rule is audited by its index.
    EXPECT_EQ(Sql::Scalar(m.f.db(), "SELECT NewVal FROM audit_trail WHERE field_name = 'Decision rule'").toString(),
              "1");

    // A method in use keeps its rule and cannot be refilled.
    const int check =
        m.f.AddCheck(m.f.AddPipetteWithMethod("P", m.form.recordId(), 8), 3, QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    // Pointing the check at the new method is what puts that method in use.
    Sql::Exec(m.f.db(), "UPDATE pipette_check SET fk_method = ? WHERE id = ?", {m.form.recordId(), check});
    m.form.FormShow(m.form.recordId());
    // The preset button and the rule combo are disabled, and the saved rule is kept.
    EXPECT_FALSE(m.form.fromIso8655Button()->isEnabled());
    EXPECT_FALSE(m.form.decisionRuleCombo()->isEnabled());
    EXPECT_EQ(m.form.decisionRuleCombo()->currentIndex(), 1);
}

// Instantiates the MethodsDb tests once per engine.
VOLUMETRA_ON_BOTH_ENGINES(MethodsDb);
