#include "RemoteSupportForm.h"

#include "LinkLabel.h"
#include "RemoteSupportDownload.h"
#include "base/Globals.h"
#include "base/MessageService.h"
#include "base/Services.h"
#include "base/Util.h"
#include "widgets/DialogParts.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TRemoteSupportFm::TRemoteSupportFm(const Globals &globals, QWidget *parent)
    : QDialog(parent), m_globals(globals), m_startProgram(&RemoteSupportDownload::StartProgram),
      m_download(new RemoteSupportDownload(this)) {
    setObjectName(QStringLiteral("remoteSupportForm"));
    setWindowTitle(QStringLiteral("Remote support"));
    auto *layout = new QVBoxLayout(this);
    DialogParts::AddHeading(layout, QStringLiteral("Remote support"), this, 1.2);

    auto *downloadRow = new QHBoxLayout;
    m_downloadButton = new QPushButton(QStringLiteral("Download and start TeamViewer QuickSupport"), this);
    m_downloadButton->setObjectName(QStringLiteral("downloadButton"));
    m_downloadButton->setDefault(true);
    connect(m_downloadButton, &QPushButton::clicked, this, &TRemoteSupportFm::DownloadButtonClick);
    downloadRow->addWidget(m_downloadButton);
    m_downloadingLabel = new QLabel(QStringLiteral("Downloading..."), this);
    m_downloadingLabel->setObjectName(QStringLiteral("downloadingLabel"));
    m_downloadingLabel->hide();
    downloadRow->addWidget(m_downloadingLabel);
    downloadRow->addStretch();
    layout->addLayout(downloadRow);

    auto *note = new QLabel(
        QStringLiteral("In case there are problems with the download, it can be found on the TeamViewer website:"),
        this);
    note->setWordWrap(true);
    layout->addWidget(note);
    const QString site = QLatin1String(QuickSupportWebSite);
    QLabel *link = NewLinkLabel(site, site, "webSiteLabel", this);
    connect(link, &QLabel::linkActivated, this, [this](const QString &href) { m_openUrl(QUrl(href)); });
    layout->addWidget(link);

    auto *buttons = new QDialogButtonBox(this);
    m_cancelButton = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(m_cancelButton, &QPushButton::clicked, this, &TRemoteSupportFm::reject);
    layout->addWidget(buttons);

    connect(m_download, &RemoteSupportDownload::finished, this, &TRemoteSupportFm::DownloadFinished);
}

void TRemoteSupportFm::Execute() {
    FormShow();
    exec();
}

void TRemoteSupportFm::FormShow() {
    SetDownloading(false);
    m_downloadButton->setToolTip(Util::IsBlank(m_globals.RemoteSupportUrl)
                                     ? QStringLiteral("No download address is set in config.txt (remote.support.url).")
                                     : QString());
}

void TRemoteSupportFm::DownloadButtonClick() {
    if (m_download->isRunning())
        return;
    const QString url = Util::Trim(m_globals.RemoteSupportUrl);
    if (url.isEmpty()) {
        Services::messages().ShowMessage(
            QStringLiteral("Remote support is not available: no download address is set in config.txt "
                           "(remote.support.url)."));
        return;
    }
    SetDownloading(true);
    m_download->Start(QUrl(url), RemoteSupportDownload::TargetFileName());
}

void TRemoteSupportFm::DownloadFinished(const QString &error) {
    SetDownloading(false);
    if (!error.isEmpty()) {
        Services::messages().ShowError(error);
        return;
    }
    // Whether the program then starts is the desktop's business; a failure there is not reported.
    m_startProgram(m_download->fileName());
    accept();
}

void TRemoteSupportFm::SetDownloading(bool downloading) {
    m_downloadButton->setEnabled(!downloading);
    m_cancelButton->setEnabled(!downloading);
    m_downloadingLabel->setVisible(downloading);
}

void TRemoteSupportFm::reject() {
    if (m_download->isRunning())
        return;
    QDialog::reject();
}
