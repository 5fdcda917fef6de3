// The application object. Its one addition: every error that escapes an event handler is shown
// with its text through the message service; the action stops and the program goes on.
#pragma once

#include <QApplication>

class VolumetraApplication : public QApplication {
public:
    VolumetraApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // The text shown for an escaped error.
    static QString ErrorText(const std::exception &error);
};
