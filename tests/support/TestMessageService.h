// The message service of the tests: records every text, answers questions from a queue.
#pragma once

#include "base/MessageService.h"

#include <QStringList>
#include <QVector>
#include <functional>

class TestMessageService : public MessageService {
public:
    void ShowMessage(const QString &text) override;
    bool AskYesCancel(const QString &question) override;
    bool AskText(const QString &question, QString &text) override;
    void ShowError(const QString &text) override;
    // Recorded as "choice: question [button|button]"; answered from choices, else the default.
    int AskChoice(const QString &question, const QStringList &buttons, int defaultButton) override;
    QVector<int> choices;

    // Everything shown, in order; errors are prefixed "error: ", questions "question: ".
    QStringList texts;
    // Answers to the next questions; an empty queue answers Cancel.
    QVector<bool> answers;
    // Typed answers to the next text questions; an empty queue answers Cancel.
    QStringList textAnswers;
    void clear() {
        texts.clear();
        answers.clear();
        choices.clear();
        textAnswers.clear();
    }

    // The installed instance (TestMain installs one for every test).
    static TestMessageService &instance();
};
