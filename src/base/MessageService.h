// Every message box of the program goes through here, so that tests can read the exact texts
// and answer the questions in advance.
#pragma once

#include <QString>
#include <QStringList>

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
    // A question with the given buttons, the default one first in the keyboard's reach; the
    // index of the button chosen, or -1 when the box was closed without a choice (Escape). Where
    // nobody can be asked (command-line tools) the default is the answer.
    virtual int AskChoice(const QString &question, const QStringList &buttons, int defaultButton) {
        Q_UNUSED(question);
        Q_UNUSED(buttons);
        return defaultButton;
    }
};
