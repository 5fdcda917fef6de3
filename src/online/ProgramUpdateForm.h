// "Program update": offers to close the program and open the download page of a newer version.
#pragma once

#include "UrlOpener.h"

#include <QDialog>

class QLabel;

class TProgramUpdateFm : public QDialog {
    Q_OBJECT
public:
    explicit TProgramUpdateFm(QWidget *parent = nullptr);

    // Shows the window; true when the user chose OK and the download page was handed to the
    // browser, so that the caller shuts the program down.
    bool Execute(const QString &installedVersion, const QString &availableVersion, const QString &downloadUrl);
    void FormShow(const QString &installedVersion, const QString &availableVersion, const QString &downloadUrl);
    void OkButtonClick();

    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }
    QLabel *installedVersionLabel() const { return m_installedLabel; }
    QLabel *availableVersionLabel() const { return m_availableLabel; }

private:
    UrlOpener m_openUrl = DesktopUrlOpener();
    QString m_downloadUrl;
    QLabel *m_installedLabel;
    QLabel *m_availableLabel;
};
