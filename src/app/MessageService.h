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
    // A question answered with one line of text (an audit trail comment, say), with OK and Cancel;
    // false for Cancel, otherwise the text as typed. A service that cannot ask answers Cancel.
    virtual bool AskText(const QString &question, QString &text) {
        (void)question;
        (void)text;
        return false;
    }
    // An unexpected error: its text is shown, the action that raised it has stopped.
    virtual void ShowError(const QString &text) = 0;
};
