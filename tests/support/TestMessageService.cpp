#include "TestMessageService.h"

void TestMessageService::ShowMessage(const QString &text) { texts << text; }

bool TestMessageService::AskYesCancel(const QString &question) {
    texts << QStringLiteral("question: ") + question;
    if (answers.isEmpty())
        return false;
    return answers.takeFirst();
}

bool TestMessageService::AskText(const QString &question, QString &text) {
    texts << QStringLiteral("ask: ") + question;
    if (textAnswers.isEmpty())
        return false;
    text = textAnswers.takeFirst();
    return true;
}

void TestMessageService::ShowError(const QString &text) { texts << QStringLiteral("error: ") + text; }

int TestMessageService::AskChoice(const QString &question, const QStringList &buttons, int defaultButton) {
    texts << QStringLiteral("choice: %1 [%2]").arg(question, buttons.join('|'));
    return choices.isEmpty() ? defaultButton : choices.takeFirst();
}

TestMessageService &TestMessageService::instance() {
    static TestMessageService service;
    return service;
}
