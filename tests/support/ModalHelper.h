// Acts on a modal window once it is open: polls from the event loop that the modal window runs.
#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>

template <typename Window> void WhenModal(std::function<void(Window *)> action, int attempts = 200) {
    QTimer::singleShot(10, [action, attempts] {
        if (auto *window = qobject_cast<Window *>(QApplication::activeModalWidget())) {
            action(window);
            return;
        }
        if (attempts > 0)
            WhenModal<Window>(action, attempts - 1);
    });
}
