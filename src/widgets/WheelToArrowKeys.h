// One notch of the mouse wheel over a list moves its selection by one row, as the arrow keys do,
// in every window of the program.
#pragma once

#include <QObject>

class WheelToArrowKeys : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
