// A label that shows one address as a link; the window that owns it decides what a click opens.
#pragma once

#include <QLabel>

inline QLabel *NewLinkLabel(const QString &href, const QString &text, const char *name, QWidget *parent) {
    auto *label =
        new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(href.toHtmlEscaped(), text.toHtmlEscaped()), parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return label;
}
