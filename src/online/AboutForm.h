// "About Volumetra": the product, its maker, and the data directory in use.
#pragma once

#include "UrlOpener.h"

#include <QDialog>

class QLabel;
struct Globals;

class TAboutFm : public QDialog {
    Q_OBJECT
public:
    static constexpr const char *MakerName = "The Volumetra project";
    static constexpr const char *MakerWebSite = "https://volumetra.example.org/";
    static constexpr const char *MakerEmail = "contact@volumetra.example.org";

    explicit TAboutFm(const Globals &globals, QWidget *parent = nullptr);

    void Execute();
    // Rebuilds the texts from the global values.
    void FormShow();

    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }
    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *webSiteLabel() const { return m_webSiteLabel; }
    QLabel *emailLabel() const { return m_emailLabel; }
    QLabel *dataDirLabel() const { return m_dataDirLabel; }

private:
    const Globals &m_globals;
    UrlOpener m_openUrl = DesktopUrlOpener();
    QLabel *m_titleLabel;
    QLabel *m_webSiteLabel;
    QLabel *m_emailLabel;
    QLabel *m_dataDirLabel;
};
