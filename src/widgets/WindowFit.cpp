#include "WindowFit.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace WindowFit {

QRect Fitted(const QSize &preferred, const QSize &minimum, const QRect &available) {
    const QSize room(std::max(available.width() - FrameWidth, 1), std::max(available.height() - FrameHeight, 1));
    QSize size = preferred.boundedTo(room).expandedTo(minimum);
    QRect rect(QPoint(0, 0), size);
    rect.moveCenter(available.center());
    // A window larger than the screen even at its minimum keeps its title bar reachable.
    if (rect.top() < available.top())
        rect.moveTop(available.top());
    if (rect.left() < available.left())
        rect.moveLeft(available.left());
    return rect;
}

QScreen *ScreenOf(const QWidget *window) {
    for (const QWidget *w = window; w; w = w->parentWidget()) {
        if (w != window && w->isVisible())
            return w->window()->screen();
    }
    if (window && window->screen())
        return window->screen();
    return QGuiApplication::primaryScreen();
}

namespace {
QSize MinimumOf(const QWidget *window) {
    QSize minimum = window->minimumSize();
    if (window->layout())
        minimum = minimum.expandedTo(window->layout()->totalMinimumSize());
    return minimum.expandedTo(window->minimumSizeHint());
}
} // namespace

void FitAndCentre(QWidget *window, const QSize &preferred) {
    const QScreen *screen = ScreenOf(window);
    if (!screen)
        return;
    const QRect rect = Fitted(preferred, MinimumOf(window), screen->availableGeometry());
    window->resize(rect.size());
    window->move(rect.topLeft());
}

void KeepOnScreen(QWidget *window) {
    const QScreen *screen = QGuiApplication::screenAt(window->geometry().center());
    if (!screen)
        screen = ScreenOf(window);
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    QRect rect = window->geometry();
    if (rect.width() > available.width() - FrameWidth || rect.height() > available.height() - FrameHeight) {
        FitAndCentre(window, rect.size());
        return;
    }
    if (rect.right() > available.right())
        rect.moveRight(available.right() - FrameWidth / 2);
    if (rect.bottom() > available.bottom())
        rect.moveBottom(available.bottom() - FrameWidth / 2);
    if (rect.left() < available.left())
        rect.moveLeft(available.left());
    if (rect.top() < available.top())
        rect.moveTop(available.top());
    window->move(rect.topLeft());
}

bool Filter::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Show) {
        auto *dialog = qobject_cast<QDialog *>(watched);
        // Message boxes and file dialogs place themselves; the program's own windows are fitted.
        if (dialog && dialog->isWindow() && dialog->inherits("QMessageBox") == false &&
            dialog->inherits("QFileDialog") == false)
            FitAndCentre(dialog, dialog->size());
    }
    return QObject::eventFilter(watched, event);
}

} // namespace WindowFit
