/*
 * Keeps each error as the last message and prints it to standard error, one line each.
 */
#include "QuietMessages.h"

#include <cstdio>

void QuietMessages::ShowError(const QString &text) {
    m_last = text;
    std::fprintf(stderr, "%s\n", qPrintable(text));
}
