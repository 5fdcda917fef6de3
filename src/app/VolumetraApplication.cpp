#include "VolumetraApplication.h"

#include "MessageService.h"
#include "Services.h"
#include "VolumetraError.h"

VolumetraApplication::VolumetraApplication(int &argc, char **argv) : QApplication(argc, argv) {}

QString VolumetraApplication::ErrorText(const std::exception &error) {
    if (const auto *own = dynamic_cast<const VolumetraError *>(&error))
        return own->message();
    return QString::fromLocal8Bit(error.what());
}

bool VolumetraApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        Services::messages().ShowError(ErrorText(error));
    }
    return false;
}
