// The message service of the running program: real message boxes over the active window.
#pragma once

#include "base/MessageService.h"

class QtMessageService : public MessageService {
public:
    void ShowMessage(const QString &text) override;
    bool AskYesCancel(const QString &question) override;
    bool AskText(const QString &question, QString &text) override;
    void ShowError(const QString &text) override;
    int AskChoice(const QString &question, const QStringList &buttons, int defaultButton) override;
};
