#include "VolumetraApplication.h"

#include "base/Services.h"
#include "base/VolumetraError.h"

VolumetraApplication::VolumetraApplication(int &argc, char **argv) : QApplication(argc, argv) {}

QString VolumetraApplication::ErrorText(const std::exception &error) { return ::ErrorText(error); }

bool VolumetraApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        Services::handleError(error);
    }
    return false;
}
