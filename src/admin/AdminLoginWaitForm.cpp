#include "AdminLoginWaitForm.h"

#include "widgets/DialogParts.h"

TAdminLoginWaitFm::TAdminLoginWaitFm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("adminLoginWaitForm"));
    setWindowTitle(QStringLiteral("Too many incorrect login attempts"));
    auto *layout = new QVBoxLayout(this);
    DialogParts::AddHeading(layout, QStringLiteral("Too many incorrect login attempts"), this, 1.2);
    layout->addWidget(new QLabel(QStringLiteral("Please wait for 10 seconds..."), this));
    m_timer.setSingleShot(true);
    m_timer.setInterval(10000);
    connect(&m_timer, &QTimer::timeout, this, [this] { QDialog::done(QDialog::Accepted); });
}

void TAdminLoginWaitFm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    m_timer.start();
}
