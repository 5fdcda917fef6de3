/*
 * Reports idle time, preferring the desktop's and falling back to the time since the last key
 * press, click, mouse move or wheel event seen by this program.
 */
#include "IdleMonitor.h"

#include "DesktopIdleTime.h"

#include <QCoreApplication>
#include <QEvent>

IdleMonitor::IdleMonitor(QObject *parent) : QObject(parent) {
    m_sinceInput.start();
    // Filters events of the whole application, so input to any of its windows restarts the timer.
    QCoreApplication::instance()->installEventFilter(this);
}

qint64 IdleMonitor::IdleMilliseconds() const {
    const qint64 desktop = DesktopIdleMilliseconds();
    return desktop >= 0 ? desktop : m_sinceInput.elapsed();
}

bool IdleMonitor::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        m_sinceInput.restart();
        break;
    default:
        break;
    }
    // The filter only watches; handing every event on to the base class lets it through unchanged.
    return QObject::eventFilter(watched, event);
}
