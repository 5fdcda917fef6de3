/*
 * Runs the program's main window: a session area with the department, the version and an update
 * notice, a filtered grid of the current department's pipettes, and a detail panel for the
 * selected row. The action buttons start disabled with a not-set-up tooltip. setAction registers a
 * handler for a button, which enables it and sets its tooltip; the remote-support and About menu
 * items follow the same rule. Each time the window becomes active again, FormActivate makes sure
 * an administrator password exists, reads the stored department on the first run, reloads the
 * settings and refreshes the department, the grid and the details in that order. Window geometry
 * and the department are read from the config file when the window is created and written back
 * once on close.
 */
#include "MainForm.h"
#include "base/NumberText.h"

#include "AdminPasswordForm.h"
#include "DepartmentSelectionForm.h"
#include "PasswordChangeForm.h"
#include "PipetteFilterModel.h"
#include "PipetteOverview.h"
#include "PipetteOverviewModel.h"
#include "PipetteRowDelegate.h"
#include "base/Globals.h"
#include "base/MessageService.h"
#include "base/ProductPicture.h"
#include "base/Services.h"
#include "base/Util.h"
#include "base/VolumetraError.h"
#include "db/DbDate.h"
#include "db/RecordSet.h"
#include "db/Sql.h"
#include "db/dpDataModule.h"
#include "online/AboutForm.h"
#include "online/ProgramUpdateCheck.h"
#include "online/ProgramUpdateForm.h"
#include "online/RemoteSupportForm.h"
#include "widgets/FilterBar.h"
#include "widgets/GridColumns.h"
#include "widgets/GridParts.h"
#include "widgets/WindowFit.h"
#include "online/UserManual.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Each entry pairs a form label with a column name of the overview rows. The column name is used
// to look up the value, names the value label (plus "Label") and keys m_details.
const char *const kDetailFields[][2] = {
    {"Database ID:", "PipetteId"},
    {"Manufacturer:", "ManufacturerDisplay"},
    {"Name / serial number:", "name_serial_no"},
    {"Inventory number:", "inventory_no"},
    {"Checking method:", "method_name"},
    {"Operator:", "OperatorDisplay"},
    {"Laboratory:", "LabDisplay"},
    {"Checking interval [days]:", "check_interval_days"},
    {"Default SOP:", "SopDisplay"},
    {"Number of channels:", "channels"},
    {"Type:", "Pipette_typeDisplay"},
    {"Maximum volume:", "end_volume"},
    {"Notes:", "notes"},
    {"Purchase date:", "purchase_date"},
    {"Next check:", "DueDate"},
    {"Due in:", "DueDaysDisplay"},
};

// Bold label at 1.2 times the inherited point size; for example, a 10 pt font becomes 12 pt.
QLabel *Heading(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    label->setFont(font);
    return label;
}

// Why a button of the window is disabled before its window has been hooked in.
QString NotSetUpTip() { return QStringLiteral("Not available: this function is not set up in this installation."); }

// Notes longer than this many characters are cut in the panel, while their tooltip carries up to
// 4000 characters.
constexpr int kDetailNotesLength = 300;

// A null value gives an empty label. The two date columns use the locale's short date format, long
// notes are cut, and every other value goes through NumberText::Display.
QString DetailText(const QString &field, const QVariant &value) {
    if (value.isNull())
        return QString();
    if (field == QLatin1String("purchase_date") || field == QLatin1String("DueDate"))
        return QLocale().toString(DbDate::FromVariant(value).date(), QLocale::ShortFormat);
    // Long notes are cut in the panel (the whole text in the tooltip and the pipette's window), so
    // the panel's buttons stay in view.
    if (field == QLatin1String("notes") && value.toString().size() > kDetailNotesLength)
        return value.toString().left(kDetailNotesLength).trimmed() + QChar(0x2026);
    return NumberText::Display(value);
}
} // namespace

TMainFm::TMainFm(Tdp &dp, Globals &globals, QWidget *parent)
    : QMainWindow(parent), m_dp(dp), m_globals(globals), m_model(new PipetteOverviewModel(this)),
      m_filter(new PipetteFilterModel(this)), m_departmentSelection(new TDepartmentSelectionFm(dp, this)),
      m_adminPassword(new TAdminPasswordFm(dp, this)), m_passwordChange(new TPasswordChangeFm(dp, this)),
      m_updateCheck(new ProgramUpdateCheck(dp, this)), m_programUpdate(new TProgramUpdateFm(this)),
      m_remoteSupport(new TRemoteSupportFm(globals, this)), m_about(new TAboutFm(globals, this)) {
    setObjectName(QStringLiteral("mainForm"));
    // The filter must sit over the model before BuildWindow, because the grid is built on the
    // filter.
    m_filter->setSourceModel(m_model);
    BuildWindow();
    FormCreate();
    setWindowTitle(m_globals.ProgramTitle);
    m_versionLabel->setText(m_globals.ProgramVersion);
    // When a background update check finishes, the version notice is refreshed; clicking its link
    // offers the update.
    connect(m_updateCheck, &ProgramUpdateCheck::finished, this, &TMainFm::UpdateVersionStatus);
    connect(m_versionStatusLabel, &QLabel::linkActivated, this, &TMainFm::VersionStatusLabelClick);
    // Registered through setAction like any other handler, which also enables the matching menu
    // item.
    setAction(Action::RemoteSupport, [this] { m_remoteSupport->Execute(); });
    setAction(Action::About, [this] { m_about->Execute(); });
}

TMainFm::~TMainFm() = default;

void TMainFm::BuildWindow() {
    auto *fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    auto *exit = fileMenu->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    exit->setObjectName(QStringLiteral("exitMenuItem"));
    exit->setShortcut(QKeySequence::Quit);
    auto *helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    helpMenu->setToolTipsVisible(true); // a disabled item says why
    auto *manual = helpMenu->addAction(QStringLiteral("&User manual"), this, &TMainFm::UserManualMenuItemClick);
    manual->setObjectName(QStringLiteral("userManualMenuItem"));
    manual->setShortcut(QKeySequence::HelpContents);
    // Both items start disabled. setAction enables them once a handler exists, and the triggered
    // slots below call whatever handler is stored at that moment.
    auto *remote = helpMenu->addAction(QStringLiteral("&Remote support..."));
    remote->setEnabled(false);
    helpMenu->addSeparator();
    auto *about = helpMenu->addAction(QStringLiteral("&About Volumetra"));
    about->setEnabled(false);
    connect(remote, &QAction::triggered, this, [this] {
        if (m_actions[int(Action::RemoteSupport)])
            m_actions[int(Action::RemoteSupport)]();
    });
    connect(about, &QAction::triggered, this, [this] {
        if (m_actions[int(Action::About)])
            m_actions[int(Action::About)]();
    });
    remote->setObjectName(QStringLiteral("remoteSupportMenuItem"));
    about->setObjectName(QStringLiteral("aboutMenuItem"));

    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *outer = new QVBoxLayout(central);

    // Top area: product picture, department, version, the session buttons, the logo.
    auto *top = new QHBoxLayout;
    auto *picture = new QLabel(central);
    picture->setPixmap(ProductPicture::Draw(96));
    top->addWidget(picture);
    auto *info = new QGridLayout;
    info->addWidget(new QLabel(QStringLiteral("Department:"), central), 0, 0);
    m_departmentLabel = new QLabel(central);
    m_departmentLabel->setObjectName(QStringLiteral("departmentLabel"));
    QFont bold = m_departmentLabel->font();
    bold.setBold(true);
    m_departmentLabel->setFont(bold);
    info->addWidget(m_departmentLabel, 0, 1, 1, 2);
    info->addWidget(new QLabel(QStringLiteral("Program version:"), central), 1, 0);
    m_versionLabel = new QLabel(central);
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    info->addWidget(m_versionLabel, 1, 1);
    m_versionStatusLabel = new QLabel(central);
    m_versionStatusLabel->setObjectName(QStringLiteral("versionStatusLabel"));
    info->addWidget(m_versionStatusLabel, 1, 2);
    auto *sessionButtons = new QHBoxLayout;
    auto *switchButton = new QPushButton(QStringLiteral("&Switch department..."), central);
    switchButton->setObjectName(QStringLiteral("switchDepartmentButton"));
    connect(switchButton, &QPushButton::clicked, this, &TMainFm::SwitchDepartmentButtonClick);
    sessionButtons->addWidget(switchButton);
    auto *adminButton = new QPushButton(QStringLiteral("&Administration..."), central);
    adminButton->setObjectName(QStringLiteral("administrationButton"));
    // Kept by action index, so that the loop below disables and wires the button and setAction can
    // enable it later.
    m_buttons[int(Action::Administration)] = adminButton;
    sessionButtons->addWidget(adminButton);
    auto *passwordButton = new QPushButton(QStringLiteral("Change pass&word..."), central);
    passwordButton->setObjectName(QStringLiteral("changePasswordButton"));
    connect(passwordButton, &QPushButton::clicked, this, &TMainFm::ChangePasswordButtonClick);
    sessionButtons->addWidget(passwordButton);
    sessionButtons->addStretch();
    info->addLayout(sessionButtons, 2, 0, 1, 3);
    info->setColumnStretch(3, 1);
    top->addLayout(info, 1);
    m_logoLabel = new QLabel(central);
    m_logoLabel->setObjectName(QStringLiteral("logoLabel"));
    m_logoLabel->setFixedSize(100, 100);
    m_logoLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    top->addWidget(m_logoLabel);
    outer->addLayout(top);

    auto *middle = new QHBoxLayout;
    outer->addLayout(middle, 1);

    // The list of pipettes.
    auto *listColumn = new QVBoxLayout;
    listColumn->addWidget(Heading(QStringLiteral("Pipettes"), central));
    // The grid shows filter rows; a source row is reached only through mapToSource.
    m_grid = GridParts::NewGrid(m_filter, QStringLiteral("pipettesGrid"), central, false);
    m_grid->setItemDelegate(new PipetteRowDelegate(m_grid));
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->setMinimumWidth(360);
    // Moving the current row refreshes the detail panel.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { pipetteQueryAfterScroll(); });
    // Enter or a double-click on a pipette opens its check reports.
    connect(m_grid, &QAbstractItemView::activated, this, &TMainFm::OpenSelectedPipette);
    listColumn->addWidget(m_grid, 1);

    // Two rows, so that the filter field keeps room for its text on a narrow screen.
    m_filterBar = new FilterBar(QStringLiteral("Filter by manufacturer, name or &inventory number:"), central);
    m_filterEdit = m_filterBar->edit();
    connect(m_filterBar, &FilterBar::filterChanged, this, &TMainFm::FilterEditChange);
    // Typing a filter and pressing Enter opens the pipette found, as Enter in the grid does.
    connect(m_filterEdit, &QLineEdit::returnPressed, this, &TMainFm::OpenSelectedPipette);
    listColumn->addWidget(m_filterBar);
    auto *filterRow = new QHBoxLayout;
    auto *reload = new QPushButton(QStringLiteral("&Reload data"), central);
    reload->setObjectName(QStringLiteral("reloadButton"));
    connect(reload, &QPushButton::clicked, this, [this] {
        UpdatePipetteGrid();
        m_grid->setFocus();
    });
    filterRow->addWidget(reload);
    // The platform's refresh key works like clicking Reload.
    auto *refresh = new QShortcut(QKeySequence::Refresh, this);
    connect(refresh, &QShortcut::activated, reload, &QPushButton::click);
    m_activeCheckBox = new QCheckBox(QStringLiteral("Show only a&ctive pipettes"), central);
    m_activeCheckBox->setObjectName(QStringLiteral("activeCheckBox"));
    m_activeCheckBox->setChecked(true);
    // Reacts to clicked, not toggled, so only a user click reloads; setChecked from code does not.
    connect(m_activeCheckBox, &QCheckBox::clicked, this, [this] {
        UpdatePipetteGrid();
        m_grid->setFocus();
    });
    filterRow->addWidget(m_activeCheckBox);
    filterRow->addStretch();
    auto *print = new QPushButton(QStringLiteral("&Print..."), central);
    print->setObjectName(QStringLiteral("printButton"));
    m_buttons[int(Action::Print)] = print;
    filterRow->addWidget(print);
    auto *printShortcut = new QShortcut(QKeySequence::Print, this);
    // The print key acts only while the Print button is enabled.
    connect(printShortcut, &QShortcut::activated, print, [print] {
        if (print->isEnabled())
            print->click();
    });
    auto *excel = new QPushButton(QStringLiteral("E&xcel export"), central);
    excel->setObjectName(QStringLiteral("excelButton"));
    m_buttons[int(Action::Export)] = excel;
    filterRow->addWidget(excel);
    listColumn->addLayout(filterRow);
    auto *legend = new QLabel(
        QStringLiteral("Color code: Red: Invalid pipettes (the latest completed check failed or too much time passed "
                       "since the last successful check, or marked inactive). Yellow: Valid, but due soon for "
                       "checking."),
        central);
    legend->setWordWrap(true);
    listColumn->addWidget(legend);
    middle->addLayout(listColumn, 1);

    // The selected pipette.
    auto *detailColumn = new QVBoxLayout;
    detailColumn->addWidget(Heading(QStringLiteral("Selected pipette"), central));
    auto *details = new QFormLayout;
    // One selectable plain-text label per kDetailFields entry. UpdatePipetteDetails walks the
    // m_details map that is filled here, not the array.
    for (const auto &field : kDetailFields) {
        auto *value = new QLabel(central);
        value->setObjectName(QLatin1String(field[1]) + QStringLiteral("Label"));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Stored text is shown as typed, never read as markup.
        value->setTextFormat(Qt::PlainText);
        value->setWordWrap(true);
        value->setMinimumWidth(120);
        details->addRow(QString::fromUtf8(field[0]), value);
        m_details.insert(QLatin1String(field[1]), value);
    }
    detailColumn->addLayout(details);
    // These are the per-pipette buttons. UpdatePipetteDetails enables them only when a row is
    // selected and a handler exists.
    const struct {
        Action action;
        const char *text;
        const char *name;
    } pipetteButtons[] = {{Action::Check, "Check &now", "checkButton"},
                          {Action::Reports, "Check reports && &data", "reportsButton"},
                          {Action::History, "Check his&tory", "statisticsButton"}};
    for (const auto &b : pipetteButtons) {
        auto *button = new QPushButton(QString::fromUtf8(b.text), central);
        button->setObjectName(QLatin1String(b.name));
        m_buttons[int(b.action)] = button;
        detailColumn->addWidget(button);
    }
    detailColumn->addStretch();
    auto *detailWidget = new QWidget;
    detailWidget->setLayout(detailColumn);
    // On a low screen the details scroll instead of being cut.
    auto *detailScroll = new QScrollArea(central);
    detailScroll->setObjectName(QStringLiteral("detailScrollArea"));
    detailScroll->setWidget(detailWidget);
    detailScroll->setWidgetResizable(true);
    detailScroll->setFrameShape(QFrame::NoFrame);
    detailScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detailScroll->setFixedWidth(400);
    middle->addWidget(detailScroll);

    // Every filled button slot starts disabled with the not-set-up tooltip, and empty slots are
    // skipped. A click calls whatever m_actions holds at click time, so a later setAction needs no
    // new connection.
    for (int i = 0; i < 8; ++i) {
        if (!m_buttons[i])
            continue;
        m_buttons[i]->setEnabled(false);
        m_buttons[i]->setToolTip(NotSetUpTip());
        connect(m_buttons[i], &QPushButton::clicked, this, [this, i] {
            if (m_actions[i])
                m_actions[i]();
        });
    }
}

QPushButton *TMainFm::actionButton(Action action) const { return m_buttons[int(action)]; }

// Stores or replaces the handler; an empty function unregisters it. The menu items are found by
// object name. The per-pipette buttons are left to UpdatePipetteDetails, because they also depend
// on a selected row. Every other button is enabled exactly while a handler is set.
void TMainFm::setAction(Action action, std::function<void()> handler) {
    m_actions[int(action)] = std::move(handler);
    if (action == Action::RemoteSupport || action == Action::About) {
        const char *name = action == Action::About ? "aboutMenuItem" : "remoteSupportMenuItem";
        if (auto *item = findChild<QAction *>(QLatin1String(name))) {
            item->setEnabled(bool(m_actions[int(action)]));
            // The tooltip of an enabled item is its text without the mnemonic ampersand: "&About
            // Volumetra" becomes "About Volumetra".
            item->setToolTip(m_actions[int(action)] ? item->text().remove('&') : NotSetUpTip());
        }
        return;
    }
    if (action == Action::Check || action == Action::Reports || action == Action::History)
        UpdatePipetteDetails();
    else {
        actionButton(action)->setEnabled(bool(m_actions[int(action)]));
        actionButton(action)->setToolTip(m_actions[int(action)] ? QString() : NotSetUpTip());
    }
}

// Without a stored x position, the window gets its designed size, fitted and centred on the
// screen. Otherwise all four geometry values are read, and a value that is not an integer throws
// EConvertError naming the setting and where it is stored.
void TMainFm::FormCreate() {
    const ConfigFile config = m_globals.configFile();
    if (config.ReadConfigFileValue(QStringLiteral("main.window.x"), QString()).isEmpty()) {
        WindowFit::FitAndCentre(this, DesignedSize);
        return;
    }
    auto integer = [&config](const char *key, const char *defaultValue) {
        const QString text = config.ReadConfigFileValue(QLatin1String(key), QLatin1String(defaultValue));
        bool ok = false;
        const int value = text.toInt(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value. Correct or remove the setting in "
                                               "%2.")
                                    .arg(text, config.Where(QLatin1String(key))));
        return value;
    };
    // Defaults apply per key. For example, if only x is stored, y is 50, w is 1024 and h is 768.
    const int x = integer("main.window.x", "50");
    const int y = integer("main.window.y", "50");
    const int w = integer("main.window.w", "1024");
    const int h = integer("main.window.h", "768");
    move(x, y);
    resize(w, h);
    // Stored on a larger screen, or with a screen that has since gone: brought back onto this one.
    WindowFit::KeepOnScreen(this);
    // Only the exact text "true" maximizes the window.
    if (config.ReadConfigFileValue(QStringLiteral("main.window.maximized"), QStringLiteral("false")) ==
        QLatin1String("true"))
        setWindowState(windowState() | Qt::WindowMaximized);
}

// The flag makes the settings get written only once, even if several close events arrive.
void TMainFm::FormDestroy() {
    if (m_destroyed)
        return;
    m_destroyed = true;
    // What cannot be remembered is only a convenience lost: the program still ends normally.
    const ConfigFile config = m_globals.configFile();
    config.RememberConfigFileValue(QStringLiteral("main.window.maximized"),
                                   isMaximized() ? QStringLiteral("true") : QStringLiteral("false"));
    // Position and size are stored only for a normal window. For a maximized or minimized one the
    // earlier stored values stay, so a later start restores the last normal geometry.
    if (!isMaximized() && !isMinimized()) {
        const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
        config.RememberConfigFileValue(QStringLiteral("main.window.x"), QString::number(g.x()));
        config.RememberConfigFileValue(QStringLiteral("main.window.y"), QString::number(g.y()));
        config.RememberConfigFileValue(QStringLiteral("main.window.w"), QString::number(g.width()));
        config.RememberConfigFileValue(QStringLiteral("main.window.h"), QString::number(g.height()));
    }
    // Read back at the first activation of the next start.
    config.RememberConfigFileValue(QStringLiteral("department.id"), QString::number(m_currentDepartmentId));
}

bool TMainFm::event(QEvent *e) {
    // Activation runs once each time the window becomes active again: at start (from whichever of
    // the window manager's activation and the start-up timer comes first) and after another window
    // had the focus. A second activation notice without a deactivation between them is the same one.
    if (e->type() == QEvent::WindowDeactivate)
        m_activationDue = true;
    // m_activating stops a re-entry while FormActivate's own modal dialogs take the focus away and
    // give it back.
    if (e->type() == QEvent::WindowActivate && m_activationDue && !m_activating)
        FormActivate();
    return QMainWindow::event(e);
}

void TMainFm::showEvent(QShowEvent *e) {
    QMainWindow::showEvent(e);
    // Only shows caused by the program, not those the window system makes, refresh the title, the
    // version and the update check.
    if (!e->spontaneous())
        FormShow();
    // Where no window manager activates the window (a bare X server, a kiosk session), the first
    // activation still happens once the window is up.
    QTimer::singleShot(0, this, [this] {
        // Acts only before the first activation has run, so it never repeats one that the window
        // manager already caused.
        if (m_firstActivation && m_activationDue && !m_activating)
            FormActivate();
    });
}

void TMainFm::closeEvent(QCloseEvent *e) {
    FormDestroy();
    QMainWindow::closeEvent(e);
}

void TMainFm::FormShow() {
    setWindowTitle(m_globals.ProgramTitle);
    m_versionLabel->setText(m_globals.ProgramVersion);
    // The request runs in the background; the notice shows the stored answer until it ends.
    m_updateCheck->CheckForProgramUpdate(m_globals.UpdateCheckUrl, m_globals.ProgramVersion);
    // Shows the current answer at once; the finished signal updates the notice later.
    UpdateVersionStatus();
}

void TMainFm::UpdateVersionStatus() {
    QLabel *label = m_versionStatusLabel;
    if (m_updateCheck->updateAvailable()) {
        // The version text is HTML-escaped before it goes into the rich-text link.
        label->setTextFormat(Qt::RichText);
        label->setText(QStringLiteral("<a href=\"update\" style=\"color: #0000ff; text-decoration: underline;\">"
                                      "(new version available: %1)</a>")
                           .arg(m_updateCheck->latestVersion().toHtmlEscaped()));
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        label->setCursor(Qt::PointingHandCursor);
        return;
    }
    // Plain text again, with link interaction and the hand cursor removed, so nothing of an
    // earlier link state is left.
    label->setTextFormat(Qt::PlainText);
    label->setText(m_updateCheck->isConfigured() ? QStringLiteral("(up to date)")
                                                 : QStringLiteral("(update check not configured)"));
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->unsetCursor();
}

void TMainFm::VersionStatusLabelClick() {
    if (!m_updateCheck->updateAvailable())
        return;
    // When the update form's Execute returns true, the main window closes, and closeEvent then
    // saves the settings.
    if (m_programUpdate->Execute(m_globals.ProgramVersion, m_updateCheck->latestVersion(),
                                 m_updateCheck->downloadUrl()))
        close();
}

void TMainFm::UserManualMenuItemClick() {
    const QString index = UserManual::IndexFile(m_globals.InstallDir);
    if (!QFileInfo(index).isFile()) {
        Services::messages().ShowMessage(QStringLiteral("The user manual is not installed: %1")
                                             .arg(QDir::toNativeSeparators(index)));
        return;
    }
    // m_openUrl reports failure by returning false; the message then gives the file path to open
    // by hand.
    if (!m_openUrl(QUrl::fromLocalFile(index)))
        Services::messages().ShowMessage(
            QStringLiteral("The user manual could not be opened in a web browser. It is the file %1")
                .arg(QDir::toNativeSeparators(index)));
}

void TMainFm::FormActivate() {
    // m_activating covers the whole run and is cleared on both exits. m_activationDue is cleared
    // first, so only a later deactivation makes activation due again.
    m_activating = true;
    m_activationDue = false;
    try {
        if (m_globals.DataReadOnly) {
            // The password cannot be stored on a data directory that cannot be written: asking for
            // it would ask for ever. The data can still be looked at; it is set where it can be.
            if (Util::IsBlank(m_dp.FirstOperatorPass()) && !m_passwordUnsetShown) {
                m_passwordUnsetShown = true;
                Services::messages().ShowMessage(
                    QStringLiteral("The administrator password has not been set yet. It is asked for at the first "
                                   "start on a workstation that can write to the data directory."));
            }
        } else {
            // On writable data, the administrator password dialog repeats until FirstOperatorPass
            // is no longer blank.
            while (Util::IsBlank(m_dp.FirstOperatorPass()))
                m_adminPassword->Execute();
        }
        // The stored department is read only on the first activation; later activations keep the
        // department chosen in this session. A missing or non-numeric value gives -1, and
        // UpdateDepartmentInfo then falls back to the lowest department id.
        if (m_firstActivation) {
            m_firstActivation = false;
            bool ok = false;
            const int id = m_globals.configFile()
                               .ReadConfigFileValue(QStringLiteral("department.id"), QStringLiteral("-1"))
                               .toInt(&ok);
            m_currentDepartmentId = ok ? id : -1;
        }
        // The settings are loaded before the grid, because UpdatePipetteGrid reads the reminder
        // limit from the current preferences.
        m_dp.LoadSettings();
        UpdateDepartmentInfo();
        UpdatePipetteGrid();
        UpdatePipetteDetails();
        m_filterEdit->setFocus();
    } catch (...) {
        m_activating = false;
        throw;
    }
    m_activating = false;
}

void TMainFm::UpdateDepartmentInfo() {
    const QSqlDatabase db = m_dp.connection();
    // If the current id has no row (for example -1 on the first start), the department with the
    // lowest id is used and its id is adopted. With no departments at all, the name is cleared and
    // the id is kept.
    RecordSet department = RecordSet::Load(
        db, QStringLiteral("SELECT id, Deparment, logo FROM department WHERE id = ?"), {m_currentDepartmentId});
    if (department.isEmpty())
        department =
            RecordSet::Load(db, QStringLiteral("SELECT id, Deparment, logo FROM department ORDER BY id LIMIT 1"));
    if (department.isEmpty()) {
        m_currentDepartmentName.clear();
    } else {
        m_currentDepartmentId = department.value(0, 0).toInt();
        m_currentDepartmentName = department.value(0, 1).toString();
    }
    m_departmentLabel->setText(m_currentDepartmentName);
    const QByteArray logo = department.isEmpty() ? QByteArray() : department.value(0, 2).toByteArray();
    // A missing logo, or data that does not decode as an image, hides the logo label.
    m_departmentLogo = logo.isEmpty() ? QImage() : QImage::fromData(logo);
    if (m_departmentLogo.isNull()) {
        m_logoLabel->clear();
        m_logoLabel->hide();
        return;
    }
    m_logoLabel->setPixmap(QPixmap::fromImage(Util::ScaleLogoToBox(m_departmentLogo)));
    m_logoLabel->show();
}

void TMainFm::UpdatePipetteGrid() {
    // Remembered so that the same pipette can be selected again after the reload.
    const int previous = m_selectedPipetteId;
    m_model->setReminderLimit(m_dp.CurrentPreferences().reminderLimit);
    try {
        m_model->setRows(
            PipetteOverview::Load(m_dp.connection(), m_currentDepartmentId, m_activeCheckBox->isChecked()));
    } catch (...) {
        m_model->setRows(RecordSet());
        UpdatePipetteDetails();
        throw;
    }
    // The search runs in filter order. If the previous pipette is gone or filtered out, row 0 is
    // selected: an id at filter row 3 selects row 3 again, while -1 selects row 0.
    int row = 0;
    for (int r = 0; r < m_filter->rowCount(); ++r) {
        if (m_filter->index(r, 0).data(PipetteOverviewModel::PipetteIdRole).toInt() == previous) {
            row = r;
            break;
        }
    }
    if (m_filter->rowCount() > 0) {
        m_grid->setCurrentIndex(m_filter->index(row, 0));
        m_grid->selectRow(row);
    }
    // Sized at the first load and whenever the rows come from another department or selection;
    // a reload of the same list keeps the widths the user sees (and may have set).
    const QPair<int, bool> shape(m_currentDepartmentId, m_activeCheckBox->isChecked());
    if (!m_columnsSized || shape != m_sizedFor) {
        GridColumns::FitToContents(m_grid);
        m_columnsSized = true;
        m_sizedFor = shape;
    }
    GridColumns::ScrollHome(m_grid);
    UpdatePipetteDetails();
}

void TMainFm::pipetteQueryAfterScroll() { UpdatePipetteDetails(); }

void TMainFm::OpenSelectedPipette() {
    QPushButton *reports = actionButton(Action::Reports);
    if (reports->isEnabled())
        reports->click();
}

// m_selectedPipetteId follows the current grid row and is -1 when there is none; UpdatePipetteGrid
// relies on it to restore the selection.
void TMainFm::UpdatePipetteDetails() {
    const QModelIndex current = m_grid->currentIndex();
    const bool hasRow = m_filter->rowCount() > 0 && current.isValid();
    if (!hasRow) {
        m_selectedPipetteId = -1;
        for (QLabel *label : std::as_const(m_details))
            label->clear();
    } else {
        // Grid indexes belong to the filter model, so they are mapped to the model's own row
        // before the values are read.
        const int sourceRow = m_filter->mapToSource(current).row();
        const RecordSet &rows = m_model->rows();
        m_selectedPipetteId = rows.value(sourceRow, QStringLiteral("PipetteId")).toInt();
        for (auto it = m_details.constBegin(); it != m_details.constEnd(); ++it) {
            const QString text = DetailText(it.key(), rows.value(sourceRow, it.key()));
            it.value()->setText(text);
            // Notes get up to 4000 characters of the full text as their tooltip, and other fields
            // get their shown text. A tooltip is set only when that text is over 40 characters.
            const QString full = it.key() == QLatin1String("notes")
                                     ? rows.value(sourceRow, it.key()).toString().left(4000)
                                     : text;
            it.value()->setToolTip(full.size() > 40 ? full : QString());
        }
    }
    // A button is enabled only with both a handler and a row. Its tooltip names what is missing,
    // and a missing handler is named first.
    for (Action action : {Action::Check, Action::Reports, Action::History}) {
        QPushButton *button = actionButton(action);
        const bool wired = bool(m_actions[int(action)]);
        button->setEnabled(hasRow && wired);
        button->setToolTip(!wired ? NotSetUpTip() : !hasRow ? QStringLiteral("No pipette is selected.") : QString());
    }
}

void TMainFm::FilterEditChange(const QString &text) {
    m_filter->setFilterText(text);
    // If the current row was filtered out but rows remain, the first row becomes current.
    if (m_filter->rowCount() > 0 && !m_grid->currentIndex().isValid())
        m_grid->selectRow(0);
    UpdatePipetteDetails();
}

void TMainFm::SwitchDepartmentButtonClick() {
    const int chosen = m_departmentSelection->Execute(m_currentDepartmentId);
    // Only a real department that differs from the current one reloads the department info and the
    // grid; -1 means nothing was switched.
    if (chosen != -1 && chosen != m_currentDepartmentId) {
        m_currentDepartmentId = chosen;
        UpdateDepartmentInfo();
        UpdatePipetteGrid();
    }
}

void TMainFm::ChangePasswordButtonClick() { m_passwordChange->Execute(m_currentDepartmentId); }
