// The product picture of the splash window and the main window, drawn rather than stored.
#pragma once

#include <QPixmap>

namespace ProductPicture {
QPixmap Draw(int size);
}
