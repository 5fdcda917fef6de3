// Every message box of the program goes through here, so that tests can read the exact texts
// and answer the questions in advance.
#pragma once

#include <QString>

class MessageService {
public:
    virtual ~MessageService() = default;
    // A plain information box with an OK button.
    virtual void ShowMessage(const QString &text) = 0;
    // A question with the buttons Yes and Cancel; true only for Yes.
    virtual bool AskYesCancel(const QString &question) = 0;
    // An unexpected error: its text is shown, the action that raised it has stopped.
    virtual void ShowError(const QString &text) = 0;
};
