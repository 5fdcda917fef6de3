// Windows that fit the screen they open on: at most as large as its free area (a 1280 x 720
// laptop included), at least their minimum size, centred on it. The screen a window belongs to is
// its parent's, so a dialog opens where the main window is.
#pragma once

#include <QObject>
#include <QRect>

class QScreen;
class QWidget;

namespace WindowFit {
// Room kept for the window frame and title bar that the window manager adds.
constexpr int FrameWidth = 16;
constexpr int FrameHeight = 40;

// The geometry of a window that would like `preferred` and needs `minimum`, on a screen whose free
// area is `available`: shrunk to fit (never below the minimum), centred.
QRect Fitted(const QSize &preferred, const QSize &minimum, const QRect &available);
QScreen *ScreenOf(const QWidget *window);
// Resizes the window to `preferred`, or less where its screen is smaller, and centres it there.
void FitAndCentre(QWidget *window, const QSize &preferred);
// Keeps a window whose size and position came from elsewhere (the settings file) on its screen:
// shrunk where it is larger, moved where it sticks out.
void KeepOnScreen(QWidget *window);

// Installed on the application: every dialog is fitted to its screen and centred each time it opens.
class Filter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
} // namespace WindowFit
