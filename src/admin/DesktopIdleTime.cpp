/*
 * Asks the X11 screen-saver extension for the desktop's idle time when the program is built with
 * it and runs on the xcb platform. Every other case returns -1, meaning the time cannot be asked.
 */
#include "DesktopIdleTime.h"

#include <QGuiApplication>

#ifdef VOLUMETRA_HAVE_XSS
// X11's headers define names (KeyPress, None, ...) that clash with Qt's; they stay in this file.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#endif

qint64 DesktopIdleMilliseconds() {
#ifdef VOLUMETRA_HAVE_XSS
    // Only the xcb platform has an X display to ask; any other platform gives -1.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return -1;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return -1;
    int eventBase = 0, errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase))
        return -1;
    XScreenSaverInfo *info = XScreenSaverAllocInfo();
    qint64 idle = -1;
    // A failed allocation or query leaves idle at -1.
    if (info && XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
        idle = qint64(info->idle);
    XFree(info);
    return idle;
#else
    return -1;
#endif
}
