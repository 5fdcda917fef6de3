/*
 * Drives the main pipette window against a fixture database on each engine the test base provides.
 * The tests check the grid and its colours, the detail labels, the filter, the actions wired from
 * outside, the administrator password prompt, the geometry and department kept in the settings
 * file, switching departments, and keyboard and wheel input. Every window shares the fixture's
 * Globals, whose install directory and settings file point into the fixture's directory. A test
 * changes Globals before constructing a window. Dialogs that a step opens are answered by
 * callbacks registered with WhenModal before that step, and messages to the user are collected by
 * TestMessageService.
 */
#include "EngineTest.h"
#include "FixtureDatabase.h"
#include "ModalHelper.h"
#include "Screenshot.h"
#include "TestMessageService.h"
#include "base/Globals.h"
#include "base/Util.h"
#include "db/DbDate.h"
#include "db/PasswordStore.h"
#include "db/Sql.h"
#include "main/AdminPasswordForm.h"
#include "main/DepartmentAuthForm.h"
#include "main/DepartmentSelectionForm.h"
#include "main/MainForm.h"
#include "main/PipetteFilterModel.h"
#include "main/PipetteOverviewModel.h"
#include "widgets/WheelToArrowKeys.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>
#include "base/VolumetraError.h"
#include <QDir>
#include <gtest/gtest.h>

namespace {
class MainFormTest : public EngineTest {
protected:
    // The fixture's database, which also provides the directory used as the install directory.
    FixtureDatabase f;
    // Passed by reference to every window. Tests change DataReadOnly and the settings file names
    // before constructing the window they check.
    Globals globals;

    MainFormTest() {
        // The trailing slash lets the file names below be built by plain concatenation.
        globals.InstallDir = f.installDir() + "/";
        globals.ConfigFileName = globals.InstallDir + "config.txt";
        globals.ProgramVersion = "1.0.0";
        // The first test expects this text as the window title.
        globals.ProgramTitle = "Volumetra 1.0.0";
    }

    // FormActivate is called directly after show, so the data are loaded before the caller checks
    // anything. The returned pointer closes and destroys the window when the test ends.
    std::unique_ptr<TMainFm> Open() {
        auto window = std::make_unique<TMainFm>(f.dp(), globals);
        window->show();
        window->FormActivate();
        return window;
    }

    // Looks the widget up by object name. A missing one is reported with its name, and the null
    // pointer is returned.
    template <typename T> T *Child(QWidget *window, const char *name) {
        T *child = window->findChild<T *>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // An unreadable or missing file gives an empty string, so the contains() checks fail instead
    // of throwing.
    QString ConfigText() {
        QFile file(globals.ConfigFileName);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

    // Renders the grid's viewport and samples the Channels cell 2 pixels inside its right edge, at
    // its vertical centre, so the colour comes from the drawn row.
    QColor CellColour(QTableView *grid, int row) {
        const QImage image = grid->viewport()->grab().toImage();
        const QRect cell = grid->visualRect(grid->model()->index(row, PipetteOverviewModel::Channels));
        return image.pixelColor(cell.right() - 2, cell.center().y());
    }
};
} // namespace

// Instantiates each TEST_P below with the engine parameters of EngineTest.
VOLUMETRA_ON_BOTH_ENGINES(MainFormTest);

// Four pipettes: one checked 30 days ago and valid for 90 days, one due in 3 days, one never
// checked and one inactive. Only the three active ones are listed at first.
TEST_P(MainFormTest, ShowsTheDepartmentsPipettesInTheirColours) {
    const QDate today = FixtureDatabase::Now().date();
    const QDateTime checked(today.addDays(-30), QTime(9, 0));
    f.AddCheck(f.AddPipette("SN-OK", today.addDays(90), true, -1, "INV-100"), 3, checked);
    const int soon = f.AddPipette("SN-SOON", today.addDays(3), true, -1, "INV-200");
    f.AddCheck(soon, 3, checked);
    // A volume of 1000 shows whether a thousands separator would be inserted.
    Sql::Exec(f.db(), "UPDATE pipette SET end_volume = 1000 WHERE id = ?", {soon});
    // This pipette gets no check and carries a manufacturer, which is read back once its row is
    // selected.
    f.AddPipette("SN-NEVER", today.addDays(60), true, -1, "INV-300", "Liquitek");
    f.AddPipette("SN-OLD", today.addDays(10), false);

    auto window = Open();
    EXPECT_EQ(window->windowTitle(), "Volumetra 1.0.0");
    EXPECT_EQ(Child<QLabel>(window.get(), "departmentLabel")->text(), "Laboratory");
    auto *grid = Child<QTableView>(window.get(), "pipettesGrid");
    // The inactive pipette is hidden while activeCheckBox is checked.
    ASSERT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(grid->model()->headerData(3, Qt::Horizontal).toString(), "Next check in");
    // Never checked: invalid and due now, whatever date it was given.
    EXPECT_EQ(grid->model()->index(0, PipetteOverviewModel::NameSerialNo).data().toString(), "SN-NEVER");
    EXPECT_EQ(Child<QLabel>(window.get(), "name_serial_noLabel")->text(), "SN-NEVER");
    EXPECT_EQ(Child<QLabel>(window.get(), "DueDaysDisplayLabel")->text(), "0 days");
    EXPECT_EQ(Child<QLabel>(window.get(), "DueDateLabel")->text(), QLocale().toString(today, QLocale::ShortFormat));

    // The second row selected is shown on the right; the rest keep their colours.
    grid->selectRow(1);
    // Selecting the second row (SN-SOON, due in 3 days) updates the labels on the right.
    EXPECT_EQ(Child<QLabel>(window.get(), "name_serial_noLabel")->text(), "SN-SOON");
    EXPECT_EQ(Child<QLabel>(window.get(), "DueDaysDisplayLabel")->text(), "3 days");
    // Volumes read like the format "0": no thousands separator.
    EXPECT_EQ(grid->model()->index(1, PipetteOverviewModel::Volume).data().toString(), "1000");
    EXPECT_EQ(Child<QLabel>(window.get(), "end_volumeLabel")->text(), "1000");
    EXPECT_EQ(window->SelectedPipetteId(),
              grid->model()->index(1, 0).data(PipetteOverviewModel::PipetteIdRole).toInt());
    // The resize and the event processing lay the cells out before CellColour grabs the viewport.
    // The resize must not lose the selection.
    window->resize(1400, 700);
    QApplication::processEvents();
    EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 1);
    // A selected row's colour is shifted from its status colour. The due-soon yellow (255, 255,
    // 153) shows as (218, 227, 162) while selected, and the never-checked red (255, 153, 153)
    // shows as (218, 144, 162).
    EXPECT_EQ(CellColour(grid, 0), QColor(255, 153, 153)); // never checked
    EXPECT_EQ(CellColour(grid, 1), QColor(218, 227, 162)); // due soon, selected
    EXPECT_EQ(CellColour(grid, 2), QColor(255, 255, 255)); // valid
    // Moving the selection to row 0 returns row 1 to plain yellow and gives row 0 the selected
    // red.
    grid->selectRow(0);
    EXPECT_EQ(CellColour(grid, 1), QColor(255, 255, 153));
    EXPECT_EQ(CellColour(grid, 0), QColor(218, 144, 162));
    EXPECT_EQ(Child<QLabel>(window.get(), "ManufacturerDisplayLabel")->text(), "Liquitek");
    SaveScreenshot(window.get(), "main-window");

    // Inactive pipettes appear, in red, once the box is cleared.
    Child<QCheckBox>(window.get(), "activeCheckBox")->click();
    // Clearing the box adds the inactive pipette: 3 rows become 4.
    EXPECT_EQ(grid->model()->rowCount(), 4);
    // The inactive row's position is not fixed by the sort, so it is found by its Status text.
    int inactive = -1;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (grid->model()->index(r, PipetteOverviewModel::Status).data().toString() == "Inactive")
            inactive = r;
    ASSERT_GE(inactive, 0);
    EXPECT_EQ(grid->model()->index(inactive, PipetteOverviewModel::NameSerialNo).data().toString(), "SN-OLD");
    EXPECT_EQ(grid->model()->index(inactive, 0).data(PipetteOverviewModel::RowKindRole).toInt(), 0);
    EXPECT_EQ(Child<QLabel>(window.get(), "name_serial_noLabel")->text(), "SN-NEVER") << "the selection is kept";
}

// The name is wrapped in HTML tags, and the notes run past 10000 characters. They check that
// stored text is shown literally and that the labels do not push the buttons out of view.
TEST_P(MainFormTest, StoredTextIsShownAsTypedAndLongNotesKeepTheButtonsInView) {
    const QDate today = FixtureDatabase::Now().date();
    const int pipette = f.AddPipette("<b>SN-1</b>", today.addDays(90));
    f.AddCheck(pipette, 3, QDateTime(today.addDays(-30), QTime(9, 0)));
    const QString notes = "<i>leaks</i> " + QString("checked by the workshop, ").repeated(400);
    ASSERT_GT(notes.size(), 10000);
    Sql::Exec(f.db(), "UPDATE pipette SET notes = ? WHERE id = ?", {notes, pipette});
    auto window = Open();
    window->resize(1280, 720);
    QApplication::processEvents();
    auto *name = Child<QLabel>(window.get(), "name_serial_noLabel");
    EXPECT_EQ(name->text(), "<b>SN-1</b>");
    // Plain text keeps the tags visible instead of rendering them as bold.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    auto *shown = Child<QLabel>(window.get(), "notesLabel");
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    EXPECT_TRUE(shown->text().startsWith("<i>leaks</i> checked by the workshop,"));
    // The notes are cut to at most 301 characters, and the cut is marked by a final ellipsis
    // character.
    EXPECT_LE(shown->text().size(), 301);
    EXPECT_TRUE(shown->text().endsWith(QChar(0x2026)));
    // Each button must still show some part of itself at 1280×720.
    for (const char *button : {"checkButton", "reportsButton", "statisticsButton"})
        EXPECT_FALSE(Child<QPushButton>(window.get(), button)->visibleRegion().isEmpty()) << button;
}

// Three pipettes, two of which contain "100": INV-100 and X100.
TEST_P(MainFormTest, FilterSurvivesReloading) {
    f.AddPipette("SN-A", QDate(2026, 5, 1), true, -1, "INV-100");
    f.AddPipette("SN-B", QDate(2026, 5, 2), true, -1, "INV-200");
    f.AddPipette("X100", QDate(2026, 5, 3), true, -1, "INV-300");
    auto window = Open();
    auto *grid = Child<QTableView>(window.get(), "pipettesGrid");
    auto *filter = Child<QLineEdit>(window.get(), "filterEdit");
    auto *clear = Child<QPushButton>(window.get(), "clearFilterButton");
    auto *label = Child<QLabel>(window.get(), "filterLabel");
    EXPECT_FALSE(clear->isEnabled());

    // The surrounding spaces are ignored, so " 100 " matches two rows.
    filter->setText(" 100 ");
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_TRUE(clear->isEnabled());
    // The label's background turns to (255, 223, 221) while a filter is active and back to white
    // once it is cleared.
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(255, 223, 221));
    // After the change SN-B's inventory number also contains "100", so the reload must show it
    // without the filter being typed again.
    Sql::Exec(f.db(), "UPDATE pipette SET inventory_no = 'INV-1000' WHERE name_serial_no = 'SN-B'");
    Child<QPushButton>(window.get(), "reloadButton")->click();
    EXPECT_EQ(grid->model()->rowCount(), 3) << "reloaded rows pass through the same filter";
    // Lower-case text still finds SN-B, and the only remaining row becomes the selection.
    filter->setText("sn_b");
    EXPECT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(Child<QLabel>(window.get(), "name_serial_noLabel")->text(), "SN-B");
    filter->setText("nothing like it");
    EXPECT_EQ(grid->model()->rowCount(), 0);
    // With no rows, no pipette is selected, which SelectedPipetteId reports as -1.
    EXPECT_EQ(window->SelectedPipetteId(), -1);
    clear->click();
    EXPECT_EQ(filter->text(), "");
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(Qt::white));
}

// A button stays disabled until setAction installs its callback. It is disabled again when the
// filter leaves no pipette selected.
TEST_P(MainFormTest, ActionsOfLaterWindowsStayDisabledUntilWired) {
    f.AddPipette("SN-A", QDate(2026, 5, 1));
    auto window = Open();
    auto *check = Child<QPushButton>(window.get(), "checkButton");
    EXPECT_FALSE(check->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(window.get(), "administrationButton")->isEnabled());
    int checked = -1;
    window->setAction(TMainFm::Action::Check, [&] { checked = window->SelectedPipetteId(); });
    EXPECT_TRUE(check->isEnabled());
    check->click();
    // The callback runs with the pipette that is selected at the moment of the click.
    EXPECT_EQ(checked, window->SelectedPipetteId());
    Child<QLineEdit>(window.get(), "filterEdit")->setText("no such pipette");
    EXPECT_FALSE(check->isEnabled());
}

TEST_P(MainFormTest, FirstStartAsksForTheAdministratorPassword) {
    // An empty password on the operator rows makes opening the window ask for the administrator
    // password.
    Sql::Exec(f.db(), "UPDATE operator SET Pass = ''");
    bool asked = false;
    // The handler is registered before Open because the dialog is shown modally while the window
    // opens.
    WhenModal<TAdminPasswordFm>([&](TAdminPasswordFm *form) {
        asked = true;
        SaveScreenshot(form, "admin-password");
        form->passwordEdit()->setText("secret");
        form->repeatEdit()->setText("secret");
        form->Button1Click();
    });
    auto window = Open();
    EXPECT_TRUE(asked);
    // The stored value is compared with PasswordStore::Matches rather than read back as text.
    EXPECT_TRUE(PasswordStore::Matches("secret", f.dp().FirstOperatorPass()));
    // Setting the first password writes nothing to the audit trail.
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM audit_trail").toInt(), 0);
}

// On a data directory that cannot be written, the unset password cannot be stored: the window says
// so once and shows the data, instead of asking again and again.
TEST_P(MainFormTest, AnUnsetPasswordOnAReadOnlyDataDirectoryIsNotAskedForEndlessly) {
    Sql::Exec(f.db(), "UPDATE operator SET Pass = ''");
    globals.DataReadOnly = true;
    int asked = 0;
    // Asked at all is the fault; it is refused twice and answered the third time, so that a loop ends.
    std::function<void(TAdminPasswordFm *)> answer = [&](TAdminPasswordFm *form) {
        // The first two prompts are rejected and the third is answered.
        if (++asked < 3) {
            WhenModal<TAdminPasswordFm>(answer);
            form->reject();
            return;
        }
        form->passwordEdit()->setText("secret");
        form->repeatEdit()->setText("secret");
        form->Button1Click();
    };
    WhenModal<TAdminPasswordFm>(answer);
    TestMessageService::instance().clear();
    auto window = Open();
    // A second activation must not show the message again: the list below holds exactly one text
    // after both.
    window->FormActivate();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(TestMessageService::instance().texts,
              QStringList{"The administrator password has not been set yet. It is asked for at the first start on a "
                          "workstation that can write to the data directory."});
    EXPECT_EQ(window->pipettesGrid()->model()->rowCount(), 0) << "the fixture holds no pipette";
}

TEST_P(MainFormTest, GeometryAndDepartmentAreRememberedInTheSettingsFile) {
    // The available area of the primary screen, which every window geometry below must fit into.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    {
        // No stored geometry: centred on the screen, at the designed size or as much as fits.
        TMainFm first(f.dp(), globals);
        // Constructed without being shown, the window already fits the screen and is centred
        // horizontally to within one pixel.
        EXPECT_TRUE(screen.contains(first.geometry())) << screen.width() << "x" << screen.height();
        EXPECT_LE(std::abs(first.geometry().center().x() - screen.center().x()), 1);
    }
    auto window = Open();
    // A geometry inset from the screen's edges, which the saved width and height must reproduce.
    const QRect stored(screen.x() + 20, screen.y() + 30, screen.width() - 100, screen.height() - 120);
    window->setGeometry(stored);
    // Closing the window writes the settings file as "key = value" lines ending in CR LF.
    window->close();
    const QString text = ConfigText();
    EXPECT_TRUE(text.contains("main.window.maximized = false\r\n")) << text.toStdString();
    EXPECT_TRUE(
        text.contains(QString("main.window.w = %1\r\nmain.window.h = %2\r\n").arg(stored.width()).arg(stored.height())))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString("department.id = %1\r\n").arg(f.departmentId())));

    // The whole key is read: a longer key beside it changes nothing, and neither does a value
    // under another key that merely begins like one the window reads.
    globals.configFile().WriteConfigFileValue("main.window.maximized", "true");
    // "main.window.xtra" shares the prefix of the keys the window reads and must not disturb them.
    globals.configFile().WriteConfigFileValue("main.window.xtra", "keep me");
    TMainFm again(f.dp(), globals);
    // The size comes back from the stored width and height, and the stored maximized flag applies.
    EXPECT_EQ(again.size(), stored.size());
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
    globals.configFile().WriteConfigFileValue("main.window.maximized", "false");
    // "main.window.maximize" is a prefix of the real key. With the real key false, this entry must
    // be ignored.
    globals.configFile().WriteConfigFileValue("main.window.maximize", "true");
    {
        TMainFm notMaximized(f.dp(), globals);
        EXPECT_FALSE(notMaximized.windowState() & Qt::WindowMaximized);
    }
    // A value that is no number names the file and the line it came from.
    globals.configFile().WriteConfigFileValue("main.window.y", "abc");
    const int line = int(ConfigText().left(ConfigText().indexOf("main.window.y")).count('\n')) + 1;
    try {
        // Reading the bad value throws from the constructor. Reaching the next line means nothing
        // was thrown.
        TMainFm broken(f.dp(), globals);
        ADD_FAILURE() << "no error for main.window.y = abc";
    } catch (const VolumetraError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("'abc' is not a valid integer value. Correct or remove the setting "
                                                  "in %1, line %2 (main.window.y = abc).")
                                       .arg(QDir::toNativeSeparators(globals.ConfigFileName))
                                       .arg(line));
    }
    // The valid value is restored so that the windows constructed later can read their geometry.
    globals.configFile().WriteConfigFileValue("main.window.y", "30");

    // Geometry stored on a larger screen is brought back onto this one.
    globals.configFile().WriteConfigFileValue("main.window.maximized", "false");
    // The window's right edge lands 50 pixels from the screen's right edge and is 400 pixels wider
    // than the screen. The constructor must move and shrink it to fit.
    globals.configFile().WriteConfigFileValue("main.window.x", QString::number(screen.right() - 50));
    globals.configFile().WriteConfigFileValue("main.window.w", QString::number(screen.width() + 400));
    TMainFm larger(f.dp(), globals);
    EXPECT_TRUE(screen.contains(larger.geometry()));
}

// An installation owned by another user (here: a config.txt whose folder cannot take a file):
// the window closes normally, and the user's own file brings the geometry back next time.
TEST_P(MainFormTest, AnUnwritableSettingsFileRemembersForTheUser) {
    globals.ConfigFileName = globals.InstallDir + "read-only/config.txt";
    // A second settings file under the fixture's directory. It takes the values when the
    // installation's file cannot be written.
    globals.UserConfigFileName = f.installDir() + "/user/Volumetra/config.txt";
    auto window = Open();
    window->setGeometry(100, 60, 1000, 600);
    window->close();
    EXPECT_FALSE(QFileInfo::exists(globals.ConfigFileName));
    // The value read back is the user's, since the installation's file was never created.
    EXPECT_EQ(globals.configFile().ReadConfigFileValue("main.window.w", ""), "1000");
    EXPECT_EQ(globals.configFile().ReadConfigFileValue("department.id", ""), QString::number(f.departmentId()));
    TMainFm again(f.dp(), globals);
    EXPECT_EQ(again.size(), QSize(1000, 600));

    // Nowhere to write at all: closing still works, nothing is said.
    QFile notAFolder(f.installDir() + "/user-file");
    // A plain file where the user's settings folder would have to be created, so neither settings
    // file can be written.
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    globals.UserConfigFileName = notAFolder.fileName() + "/config.txt";
    TestMessageService::instance().clear();
    auto third = Open();
    third->close();
    // The failed writes show no message to the user.
    EXPECT_EQ(TestMessageService::instance().texts, QStringList());
}

TEST_P(MainFormTest, AStoredDepartmentThatIsGoneFallsBackToTheFirst) {
    // No department with this id exists, so the window opens the first one.
    globals.configFile().WriteConfigFileValue("department.id", "999");
    auto window = Open();
    EXPECT_EQ(window->CurrentDepartmentId(), f.departmentId());
}

TEST_P(MainFormTest, SwitchingDepartmentNeedsAnOperatorsPassword) {
    // A second department with the operator password "mipw" and one pipette of its own.
    const int second = f.AddDepartment("Microbiology", "MI", "mipw");
    f.AddPipette("SN-MICRO", QDate(2026, 6, 1), true, second);
    // A 400×200 BMP stored as the second department's logo, used below to check how the label
    // scales it.
    QImage logo(400, 200, QImage::Format_RGB888);
    logo.fill(Qt::darkGreen);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "BMP");
    Sql::Exec(f.db(), "UPDATE department SET logo = ? WHERE id = ?", {bmp, second});

    auto window = Open();
    // The first department has no logo, so the label is hidden.
    EXPECT_TRUE(Child<QLabel>(window.get(), "logoLabel")->isHidden());
    // The password dialog opens from the selection dialog's OK. Its handler is therefore
    // registered inside the outer handler, before OkButtonClick.
    WhenModal<TDepartmentSelectionFm>([&](TDepartmentSelectionFm *selection) {
        QListWidget *list = selection->departmentList();
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->currentItem()->text(), "Laboratory");
        list->setCurrentItem(list->findItems("Microbiology", Qt::MatchExactly).first());
        WhenModal<TDepartmentAuthFm>([&](TDepartmentAuthFm *auth) {
            // The operator list starts on the chosen department's operator.
            EXPECT_EQ(auth->operatorCombo()->currentText(), "MI");
            SaveScreenshot(auth, "department-login");
            auth->passwordEdit()->setText("mipw");
            auth->OkButtonClick();
        });
        selection->OkButtonClick();
    });
    window->SwitchDepartmentButtonClick();
    EXPECT_EQ(window->CurrentDepartmentId(), second);
    EXPECT_EQ(window->CurrentDepartmentName(), "Microbiology");
    EXPECT_EQ(Child<QTableView>(window.get(), "pipettesGrid")->model()->rowCount(), 1);
    auto *logoLabel = Child<QLabel>(window.get(), "logoLabel");
    EXPECT_FALSE(logoLabel->isHidden());
    // The label shows the logo scaled to 100×50, keeping its 2:1 ratio. DepartmentLogo keeps the
    // stored 400×200 image.
    EXPECT_EQ(logoLabel->pixmap().size(), QSize(100, 50));
    EXPECT_EQ(window->DepartmentLogo().size(), QSize(400, 200));

    // Another activation keeps the switched department.
    window->FormActivate();
    // The reload on activation stays on the switched department rather than the one read at start.
    EXPECT_EQ(window->CurrentDepartmentId(), second);
    window->close();
    // Closing the window stores the switched department for the next start.
    EXPECT_TRUE(ConfigText().contains(QString("department.id = %1\r\n").arg(second)));
}

TEST_P(MainFormTest, OneWheelNotchMovesTheSelectionByOneRow) {
    for (const char *serial : {"SN-1", "SN-2", "SN-3"})
        f.AddPipette(serial, QDate(2026, 5, 1));
    auto window = Open();
    // The filter is installed for the whole application and turns wheel steps into arrow keys. It
    // is removed at the end so that other tests do not see it.
    WheelToArrowKeys wheel;
    qApp->installEventFilter(&wheel);
    auto *grid = Child<QTableView>(window.get(), "pipettesGrid");
    ASSERT_EQ(grid->currentIndex().row(), 0);
    // Sends one wheel event at point (5, 5) of the viewport. An angle delta of -120 is one step
    // down and +120 one step up.
    const auto notch = [grid](int delta) {
        QWheelEvent event(QPointF(5, 5), grid->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(grid->viewport(), &event);
    };
    notch(-120);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    notch(-120);
    notch(120);
    // One step down and one up leave the selection on row 1, and the labels follow it.
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(Child<QLabel>(window.get(), "name_serial_noLabel")->text(), "SN-2");
    qApp->removeEventFilter(&wheel);
}

TEST_P(MainFormTest, OneActivationAtStartAndTheKeyboardReachesThePipettes) {
    const QDate today = FixtureDatabase::Now().date();
    f.AddPipette("SN-1", today.addDays(10));
    f.AddPipette("SN-2", today.addDays(20));
    TMainFm window(f.dp(), globals);
    int loads = 0;
    // Each model reset counts as one load of the pipettes.
    QObject::connect(window.overviewModel(), &QAbstractItemModel::modelReset, [&] { ++loads; });
    window.show();
    QApplication::processEvents(); // the start-up activation
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&window, &activate); // the window manager's notice of the same start
    QApplication::processEvents();
    // The start-up activation and the window manager's event for the same start load the pipettes
    // once.
    EXPECT_EQ(loads, 1);
    // Back from another window: activated again.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&window, &deactivate);
    QApplication::sendEvent(&window, &activate);
    // The deactivation in between makes the next activation reload.
    EXPECT_EQ(loads, 2);

    // Not wired yet: the buttons say why they are disabled.
    auto *history = Child<QPushButton>(&window, "statisticsButton");
    EXPECT_FALSE(history->isEnabled());
    // A disabled button has a tooltip that gives the reason, and a wired one has none.
    EXPECT_FALSE(history->toolTip().isEmpty());

    int opened = -1;
    window.setAction(TMainFm::Action::Reports, [&] { opened = window.SelectedPipetteId(); });
    auto *reports = Child<QPushButton>(&window, "reportsButton");
    EXPECT_TRUE(reports->toolTip().isEmpty());
    QTableView *grid = window.pipettesGrid();
    grid->setFocus();
    // Return in the grid runs the Reports action for the current row, which is row 0 after
    // opening.
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(opened, grid->model()->index(0, 0).data(PipetteOverviewModel::PipetteIdRole).toInt());
    const QRect second = grid->visualRect(grid->model()->index(1, 1));
    // A double-click, as the mouse sends it: a click, then the second press.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(opened, grid->model()->index(1, 0).data(PipetteOverviewModel::PipetteIdRole).toInt());
    // A typed filter and Enter open the pipette found.
    opened = -1;
    // Typing "SN-2" leaves one row, and Return in the filter runs the action for it.
    QTest::keyClicks(window.findChild<QLineEdit *>("filterEdit"), "SN-2");
    QTest::keyClick(window.findChild<QLineEdit *>("filterEdit"), Qt::Key_Return);
    EXPECT_EQ(opened, grid->model()->index(0, 0).data(PipetteOverviewModel::PipetteIdRole).toInt());

    // The platform's keys: Refresh reloads, a mnemonic opens administration, Find goes to the filter.
    int administration = 0;
    window.setAction(TMainFm::Action::Administration, [&] { ++administration; });
    // The window must be the active one for its shortcuts to reach it.
    QApplication::setActiveWindow(&window);
    const int before = loads;
    QTest::keyClick(&window, Qt::Key_F5);
    EXPECT_EQ(loads, before + 1);
    QTest::keyClick(&window, Qt::Key_A, Qt::AltModifier);
    // The loop waits for the click for up to about one second, in 10 ms steps, and stops as soon
    // as it has arrived.
    for (int i = 0; i < 100 && administration == 0; ++i)
        QTest::qWait(10); // a mnemonic clicks its button as the mouse would, shown pressed a moment
    EXPECT_EQ(administration, 1);
    grid->setFocus();
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(window.findChild<QLineEdit *>("filterEdit")->hasFocus());

    // With no pipette in the list, the pipette's buttons say so.
    window.setAction(TMainFm::Action::Check, [] {});
    // Appended to "SN-2", the filter reads "SN-2-nothing", which matches no pipette and leaves
    // nothing selected.
    QTest::keyClicks(window.findChild<QLineEdit *>("filterEdit"), "-nothing");
    auto *check = Child<QPushButton>(&window, "checkButton");
    EXPECT_FALSE(check->isEnabled());
    EXPECT_EQ(check->toolTip(), "No pipette is selected.");
}

TEST_P(MainFormTest, AReloadKeepsThePipetteAndReturnsToTheFirstColumn) {
    const QDate today = FixtureDatabase::Now().date();
    // Five pipettes due in 10 to 14 days, which therefore appear in the order SN-0 to SN-4.
    for (int i = 0; i < 5; ++i)
        f.AddPipette(QString("SN-%1").arg(i), today.addDays(10 + i), true, -1, QString("INV-%1").arg(i));
    // A 255-character inventory number does not widen its column past the cap.
    Sql::Exec(f.db(), "UPDATE pipette SET inventory_no = ? WHERE name_serial_no = 'SN-3'", {QString(255, 'X')});
    auto window = Open();
    QTableView *grid = window->pipettesGrid();
    // The 255-character value in row 3 must not widen its column beyond 320 pixels. The full text
    // is in the cell's tooltip instead.
    EXPECT_LE(grid->columnWidth(PipetteOverviewModel::InventoryNo), 320);
    EXPECT_EQ(grid->model()->index(3, PipetteOverviewModel::InventoryNo).data(Qt::ToolTipRole).toString(),
              QString(255, 'X'));
    grid->selectRow(3);
    // Scrolling to the far right checks that the reload scrolls back to the start. The assertion
    // makes sure there was something to scroll.
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    ASSERT_GT(grid->horizontalScrollBar()->value(), 0);
    Child<QPushButton>(window.get(), "reloadButton")->click();
    EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);
    // The reload keeps row 3 selected but moves the current cell to column 0.
    EXPECT_EQ(grid->currentIndex().row(), 3);
    EXPECT_EQ(grid->currentIndex().column(), 0);
    EXPECT_EQ(Child<QLabel>(window.get(), "name_serial_noLabel")->text(), "SN-3");
}

// Two workstations on one database: what the other one stores shows here at the next reload.
TEST_P(MainFormTest, AnotherWorkstationsChangesShowAtTheNextReload) {
    const QDate today = FixtureDatabase::Now().date();
    const int pipette = f.AddPipette("SN-SHARED", today.addDays(2), true, -1, "INV-1");
    // The last check lies 100 days back, and the next one is due in 2 days.
    f.AddCheck(pipette, 3, QDateTime(today.addDays(-100), QTime(9, 0)));
    auto window = Open();
    QTableView *grid = window->pipettesGrid();
    ASSERT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(Child<QLabel>(window.get(), "DueDaysDisplayLabel")->text(), "2 days");

    // A second connection to the same database file under another workstation name, whose changes
    // the window has not loaded.
    Tdp other(f.fileName(), "other-workstation");
    Sql::Exec(other.connection(), "UPDATE pipette SET next_check_date = ? WHERE id = ?",
              {DbDate::ToText(today.addDays(180)), pipette});
    Sql::Exec(other.connection(), "UPDATE pipette SET name_serial_no = 'SN-RENAMED' WHERE id = ?", {pipette});
    EXPECT_EQ(Child<QLabel>(window.get(), "name_serial_noLabel")->text(), "SN-SHARED") << "not before the reload";
    Child<QPushButton>(window.get(), "reloadButton")->click();
    ASSERT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(Child<QLabel>(window.get(), "name_serial_noLabel")->text(), "SN-RENAMED");
    // The due date moved from 2 to 180 days ahead, and the reload must show it for the same
    // selected pipette.
    EXPECT_EQ(Child<QLabel>(window.get(), "DueDaysDisplayLabel")->text(), "180 days");
    EXPECT_EQ(window->SelectedPipetteId(), pipette);
}
