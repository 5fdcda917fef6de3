// Saves a picture of a window when VOLUMETRA_SCREENSHOTS names a folder, so it can be looked at.
#pragma once

#include <QDir>
#include <QWidget>

inline void SaveScreenshot(QWidget *widget, const QString &name) {
    const QString dir = qEnvironmentVariable("VOLUMETRA_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    widget->grab().save(dir + '/' + name + ".png");
}
