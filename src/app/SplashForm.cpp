#include "SplashForm.h"

#include "base/ProductPicture.h"

#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TSplashFm::TSplashFm(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("splashForm"));
    setFixedSize(512, 512);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *picture = new QLabel(this);
    picture->setPixmap(ProductPicture::Draw(512));
    layout->addWidget(picture);
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}
