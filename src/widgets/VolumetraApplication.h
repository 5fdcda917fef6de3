// The application object. Its additions: every error that escapes an event handler is shown
// with its text through the message service (the action stops and the program goes on), and a
// paste that a field cuts at its length is said, and labels show their text as plain text unless
// they were made for markup.
#pragma once

#include <QApplication>

class VolumetraApplication : public QApplication {
public:
    VolumetraApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // The text shown for an escaped error.
    static QString ErrorText(const std::exception &error);
    // Said when a paste into a field was cut at the field's length.
    static QString PasteCutText(qsizetype cut, int maxLength);
};
