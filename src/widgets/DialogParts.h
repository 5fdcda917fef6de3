// The parts every dialog of the program is made of: a bold heading, and a row of an OK-like
// default button with a Cancel button.
#pragma once

#include "base/MessageService.h"
#include "base/Services.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace DialogParts {

inline QLabel *AddHeading(QVBoxLayout *layout, const QString &text, QWidget *parent, double scale = 1.0) {
    auto *heading = new QLabel(text, parent);
    QFont font = heading->font();
    font.setBold(true);
    if (scale != 1.0)
        font.setPointSizeF(font.pointSizeF() * scale);
    heading->setFont(font);
    layout->addWidget(heading);
    return heading;
}

// The default button runs the slot; Cancel (and Escape) rejects the dialog.
template <typename Dialog, typename Slot>
QPushButton *AddButtons(QVBoxLayout *layout, Dialog *dialog, const QString &okText, const char *okName, Slot slot,
                        const QString &cancelText = QStringLiteral("Cancel")) {
    auto *buttons = new QDialogButtonBox(dialog);
    auto *ok = buttons->addButton(okText, QDialogButtonBox::AcceptRole);
    ok->setObjectName(QLatin1String(okName));
    ok->setDefault(true);
    auto *cancel = buttons->addButton(cancelText, QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QObject::connect(ok, &QPushButton::clicked, dialog, slot);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return ok;
}

// A save refused by its checks: the reason is said, and where it is the missing audit trail comment
// the cursor goes to the comment field, where the operator types next.
inline void ShowRefusal(const QString &refusal, QWidget *commentEdit) {
    Services::messages().ShowMessage(refusal);
    if (commentEdit && refusal == QLatin1String("Please enter an audit trail comment."))
        commentEdit->setFocus();
}

} // namespace DialogParts
