#include "ProgramUpdateForm.h"

#include "widgets/DialogParts.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

TProgramUpdateFm::TProgramUpdateFm(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("programUpdateForm"));
    setWindowTitle(QStringLiteral("Program update"));
    auto *layout = new QVBoxLayout(this);
    DialogParts::AddHeading(layout, QStringLiteral("Program update"), this, 1.2);
    auto *versions = new QFormLayout;
    m_installedLabel = new QLabel(this);
    m_installedLabel->setObjectName(QStringLiteral("installedVersionLabel"));
    m_installedLabel->setTextFormat(Qt::PlainText);
    versions->addRow(QStringLiteral("Installed version:"), m_installedLabel);
    m_availableLabel = new QLabel(this);
    m_availableLabel->setObjectName(QStringLiteral("availableVersionLabel"));
    m_availableLabel->setTextFormat(Qt::PlainText);
    versions->addRow(QStringLiteral("Available version:"), m_availableLabel);
    layout->addLayout(versions);
    layout->addWidget(new QLabel(QStringLiteral("Close Volumetra and download the latest available version?"), this));
    DialogParts::AddButtons(layout, this, QStringLiteral("OK"), "okButton", &TProgramUpdateFm::OkButtonClick);
}

bool TProgramUpdateFm::Execute(const QString &installedVersion, const QString &availableVersion,
                               const QString &downloadUrl) {
    FormShow(installedVersion, availableVersion, downloadUrl);
    return exec() == QDialog::Accepted;
}

void TProgramUpdateFm::FormShow(const QString &installedVersion, const QString &availableVersion,
                                const QString &downloadUrl) {
    m_installedLabel->setText(installedVersion);
    m_availableLabel->setText(availableVersion);
    m_downloadUrl = downloadUrl;
}

void TProgramUpdateFm::OkButtonClick() {
    m_openUrl(QUrl(m_downloadUrl));
    accept();
}
