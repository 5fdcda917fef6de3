#include "AboutForm.h"

#include "LinkLabel.h"
#include "base/Globals.h"
#include "base/ProductPicture.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TAboutFm::TAboutFm(const Globals &globals, QWidget *parent) : QDialog(parent), m_globals(globals) {
    setObjectName(QStringLiteral("aboutForm"));
    setWindowTitle(QStringLiteral("About Volumetra"));
    auto *layout = new QVBoxLayout(this);
    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("productPictureLabel"));
    picture->setPixmap(ProductPicture::Draw(128));
    picture->setAlignment(Qt::AlignHCenter);
    layout->addWidget(picture);

    // Plain text: a title with "&" or "<" in it is shown as it is written.
    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setAlignment(Qt::AlignHCenter);
    QFont font = m_titleLabel->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.4);
    m_titleLabel->setFont(font);
    layout->addWidget(m_titleLabel);

    auto *maker = new QLabel(QLatin1String(MakerName), this);
    maker->setObjectName(QStringLiteral("makerLabel"));
    maker->setAlignment(Qt::AlignHCenter);
    layout->addWidget(maker);
    m_webSiteLabel = NewLinkLabel(QLatin1String(MakerWebSite), QLatin1String(MakerWebSite), "webSiteLabel", this);
    layout->addWidget(m_webSiteLabel);
    m_emailLabel = NewLinkLabel(QStringLiteral("mailto:") + QLatin1String(MakerEmail), QLatin1String(MakerEmail),
                                "emailLabel", this);
    layout->addWidget(m_emailLabel);
    for (QLabel *link : {m_webSiteLabel, m_emailLabel}) {
        link->setAlignment(Qt::AlignHCenter);
        connect(link, &QLabel::linkActivated, this, [this](const QString &href) { m_openUrl(QUrl(href)); });
    }

    m_dataDirLabel = new QLabel(this);
    m_dataDirLabel->setObjectName(QStringLiteral("dataDirLabel"));
    m_dataDirLabel->setTextFormat(Qt::PlainText);
    m_dataDirLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_dataDirLabel->setAlignment(Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(m_dataDirLabel);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void TAboutFm::Execute() {
    FormShow();
    exec();
}

void TAboutFm::FormShow() {
    m_titleLabel->setText(m_globals.ProgramTitle);
    m_dataDirLabel->setText(QStringLiteral("Data directory: ") + QDir::toNativeSeparators(m_globals.DataDir));
}
