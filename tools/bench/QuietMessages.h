// The messages of a benchmark run: notices are kept, not shown, so a run is not flooded with
// "Next channel"; errors are printed. The last notice tells why a step was refused.
#pragma once

#include "base/MessageService.h"

class QuietMessages : public MessageService {
public:
    void ShowMessage(const QString &text) override { m_last = text; }
    bool AskYesCancel(const QString &) override { return true; }
    void ShowError(const QString &text) override;
    const QString &lastMessage() const { return m_last; }

private:
    QString m_last;
};
