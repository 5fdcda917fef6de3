#include "DataDirForm.h"

#include "Startup.h"

#include "widgets/DialogParts.h"
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TDataDirFm::TDataDirFm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("dataDirForm"));
    setWindowTitle(QStringLiteral("Data directory configuration"));
    auto *layout = new QVBoxLayout(this);
    DialogParts::AddHeading(layout, QStringLiteral("Data directory configuration"), this, 1.3);
    auto *explanation = new QLabel(QStringLiteral("The configured data directory does not exist or does not contain a "
                                                  "Volumetra database. Please specify a different data directory."),
                                   this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    layout->addWidget(new QLabel(
        QStringLiteral("The default data directory on Windows XP and earlier is: C:\\Program Files\\Volumetra\\data"),
        this));
    layout->addWidget(new QLabel(
        QStringLiteral("The default data directory on Windows Vista and later is: C:\\ProgramData\\Volumetra\\data"),
        this));
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Data directory"), this));
    m_dataDirEdit = new QLineEdit(this);
    m_dataDirEdit->setObjectName(QStringLiteral("dataDirEdit"));
    m_dataDirEdit->setMinimumWidth(360);
    row->addWidget(m_dataDirEdit, 1);
    auto *browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("browseButton"));
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, &TDataDirFm::BrowseButtonClick);
    row->addWidget(browse);
    layout->addLayout(row);
    layout->addWidget(new QLabel(QStringLiteral("Note that cancelling this dialog will close Volumetra."), this));
    DialogParts::AddButtons(layout, this, QStringLiteral("OK"), "okButton", &TDataDirFm::OkButtonClick);
}

std::optional<QString> TDataDirFm::Execute(const QString &dataDir) {
    m_dataDirEdit->setText(dataDir);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return m_dataDirEdit->text();
}

void TDataDirFm::BrowseButtonClick() {
    const QString dir =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Select data directory"), m_dataDirEdit->text());
    if (!dir.isEmpty())
        m_dataDirEdit->setText(dir);
}

void TDataDirFm::OkButtonClick() {
    m_dataDirEdit->setText(Startup::StripTrailingSeparator(m_dataDirEdit->text()));
    accept();
}
