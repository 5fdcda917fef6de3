#include "ConsoleMessageService.h"

#include <cstdio>

void ConsoleMessageService::ShowMessage(const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }

bool ConsoleMessageService::AskYesCancel(const QString &question) {
    std::fprintf(stderr, "%s (answered: Cancel)\n", qPrintable(question));
    return false;
}

void ConsoleMessageService::ShowError(const QString &text) { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
