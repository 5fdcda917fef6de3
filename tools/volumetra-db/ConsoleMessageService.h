// Messages of command-line tools go to standard error; questions are answered No.
#pragma once

#include "base/MessageService.h"

class ConsoleMessageService : public MessageService {
public:
    void ShowMessage(const QString &text) override;
    bool AskYesCancel(const QString &question) override;
    void ShowError(const QString &text) override;
};
