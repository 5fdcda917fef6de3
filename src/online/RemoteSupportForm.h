// "Remote support": downloads the remote-support program from the address in config.txt and starts
// it, so that support staff can see the user's desktop.
#pragma once

#include "UrlOpener.h"

#include <QDialog>

class QLabel;
class QPushButton;
class RemoteSupportDownload;
struct Globals;

class TRemoteSupportFm : public QDialog {
    Q_OBJECT
public:
    static constexpr const char *QuickSupportWebSite = "https://www.teamviewer.com/";

    explicit TRemoteSupportFm(const Globals &globals, QWidget *parent = nullptr);

    void Execute();
    // Back to the idle state: buttons enabled, "Downloading..." hidden.
    void FormShow();
    void DownloadButtonClick();

    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }
    // How the downloaded program is started.
    void setProgramStarter(std::function<bool(const QString &fileName)> starter) {
        m_startProgram = std::move(starter);
    }
    RemoteSupportDownload *download() const { return m_download; }
    QPushButton *downloadButton() const { return m_downloadButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QLabel *downloadingLabel() const { return m_downloadingLabel; }

public slots:
    // While the download runs the window cannot be closed: Cancel is disabled, and Escape and the
    // close box wait for the download to end like it.
    void reject() override;

private:
    void DownloadFinished(const QString &error);
    void SetDownloading(bool downloading);

    const Globals &m_globals;
    UrlOpener m_openUrl = DesktopUrlOpener();
    std::function<bool(const QString &fileName)> m_startProgram;
    RemoteSupportDownload *m_download;
    QPushButton *m_downloadButton;
    QPushButton *m_cancelButton;
    QLabel *m_downloadingLabel;
};
