// Locks or unlocks an input: enabled and white, or disabled and grey.
#pragma once

#include <QWidget>

inline void SetControlEditable(bool editable, QWidget *control) {
    control->setEnabled(editable);
    control->setStyleSheet(editable ? QStringLiteral("background: rgb(255, 255, 255);")
                                    : QStringLiteral("background: rgb(238, 238, 238);"));
}
