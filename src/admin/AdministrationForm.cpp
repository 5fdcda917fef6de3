#include "AdministrationForm.h"

#include "IdleMonitor.h"
#include "db/dpDataModule.h"
#include "widgets/DialogParts.h"

#include <QApplication>
#include <QGridLayout>

namespace {
const char *const kButtons[][2] = {
    {"&Pipettes", "pipettesButton"},
    {"Pipette &manufacturers", "manufacturersButton"},
    {"Pipette &tips", "tipsButton"},
    {"Pipette checking m&ethods", "methodsButton"},
    {"&Standard Operating Procedures (SOPs)", "sopsButton"},
    {"&Departments", "departmentsButton"},
    {"&Operators", "operatorsButton"},
    {"&Laboratories", "labsButton"},
    {"&Balances", "balancesButton"},
    {"P&references", "preferencesButton"},
    {"A&udit trail", "auditTrailButton"},
};
}

TAdministrationFm::TAdministrationFm(Tdp &dp, IdleMonitor &idle, QWidget *mainWindow, QWidget *parent)
    : QDialog(parent), m_dp(dp), m_idle(idle), m_mainWindow(mainWindow) {
    setObjectName(QStringLiteral("administrationForm"));
    setWindowTitle(QStringLiteral("Administration"));
    auto *layout = new QVBoxLayout(this);
    DialogParts::AddHeading(layout, QStringLiteral("Administration"), this, 1.3);
    m_departmentLabel = new QLabel(this);
    m_departmentLabel->setObjectName(QStringLiteral("departmentLabel"));
    layout->addWidget(m_departmentLabel);
    int group = 0;
    for (const auto &b : kButtons) {
        auto *button = new QPushButton(QString::fromUtf8(b[0]), this);
        button->setObjectName(QLatin1String(b[1]));
        button->setEnabled(false);
        button->setAutoDefault(false);
        const QString name = QLatin1String(b[1]);
        connect(button, &QPushButton::clicked, this, [this, name] {
            if (m_screens.value(name))
                m_screens.value(name)();
        });
        layout->addWidget(button);
        // Three groups: pipettes and their master data, people, places and settings.
        if (++group == 5 || group == 7)
            layout->addSpacing(12);
    }
    layout->addSpacing(12);
    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close);
    m_logoutTimer.setInterval(5000);
    connect(&m_logoutTimer, &QTimer::timeout, this, &TAdministrationFm::logoutTimerTimer);
    setMinimumWidth(360);
}

QPushButton *TAdministrationFm::button(const char *name) const { return findChild<QPushButton *>(QLatin1String(name)); }

void TAdministrationFm::setScreen(const char *buttonName, std::function<void()> open) {
    m_screens.insert(QLatin1String(buttonName), open);
    if (QPushButton *b = button(buttonName))
        b->setEnabled(bool(open));
}

void TAdministrationFm::ShowDepartment(const QString &departmentName) {
    m_departmentLabel->setText(QStringLiteral("Department: ") + departmentName);
}

void TAdministrationFm::Execute(const QString &departmentName) {
    ShowDepartment(departmentName);
    m_logoutTimer.start();
    exec();
}

bool TAdministrationFm::event(QEvent *e) {
    if (e->type() == QEvent::WindowActivate && isVisible())
        m_logoutTimer.start();
    return QDialog::event(e);
}

void TAdministrationFm::done(int result) {
    m_logoutTimer.stop();
    QDialog::done(result);
}

void TAdministrationFm::logoutTimerTimer() {
    const int delayMinutes = m_dp.CurrentPreferences().adminLogoutDelay;
    const qint64 idleSeconds = m_idle.IdleMilliseconds() / 1000;
    if (qint64(delayMinutes) * 60 > idleSeconds)
        return;
    // Every window but the main one closes, the innermost first (a window that refuses to close
    // does not hold the loop).
    for (int guard = 0; guard < 64; ++guard) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        if (modal == m_mainWindow)
            break;
        if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            if (dialog == this) {
                done(QDialog::Rejected);
                break;
            }
            dialog->done(QDialog::Rejected);
        } else {
            modal->close();
        }
        QCoreApplication::processEvents();
    }
    if (isVisible())
        done(QDialog::Rejected);
}
