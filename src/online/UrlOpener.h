// How the program hands an address to the desktop: a web page to the browser, a mailto: address to
// the mail program, a downloaded program to the platform's "open" action. Windows take it as a
// value so that tests can record what would have been opened instead of starting anything.
#pragma once

#include <QDesktopServices>
#include <QUrl>
#include <functional>

using UrlOpener = std::function<bool(const QUrl &url)>;

inline UrlOpener DesktopUrlOpener() {
    return [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}
