// The idle time of the whole desktop, where the platform tells it.
#pragma once

#include <QtGlobal>

// Milliseconds since the last input to any application, or -1 where it cannot be asked.
qint64 DesktopIdleMilliseconds();
