// The splash window shown while the program starts: 512 x 512, borderless, the product picture.
#pragma once

#include <QWidget>

class TSplashFm : public QWidget {
    Q_OBJECT
public:
    explicit TSplashFm(QWidget *parent = nullptr);
};
